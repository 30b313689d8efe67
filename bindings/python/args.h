// Argument extraction by a function's description, which matches its text signature.
//
// A description lists the parameters in signature order: the ones before `*` are positional
// or keyword (the first `positional_only` of them positional only), the ones after are keyword
// only; a parameter without a default is required. Extraction fills one borrowed reference per
// parameter (nullptr when omitted) and refuses wrong calls with TypeError in the interpreter's
// own wording ("f() missing 1 required positional argument: 'x'", "f() got an unexpected
// keyword argument 'y'", ...).
//
//   constexpr Param kParams[] = {{"value", true}, {"datatype", false}};
//   constexpr Signature kSig{"Literal", kParams, 1};
//   PyObject* values[2];
//   if (auto ok = extract_fastcall(kSig, args, nargs, kwnames, values); !ok) ...
//
// Converting an extracted value adds the note "while processing 'x'" to a conversion failure
// (`with_param_note`).
#ifndef KORVAN_BINDINGS_PYTHON_ARGS_H_
#define KORVAN_BINDINGS_PYTHON_ARGS_H_

#include <Python.h>

#include <span>
#include <string_view>

#include "bindings/python/py_error.h"

namespace korvan::py {

struct Param {
  const char* name;
  bool required;
};

struct Signature {
  // The name shown in messages, followed by "()": "parse", "NamedNode", "Store.add".
  const char* function;
  std::span<const Param> params;
  // How many leading parameters may be passed by position; the rest are keyword only.
  size_t positional;
  size_t positional_only = 0;
};

// Vectorcall form: `args[0..nargs)` positional, then one value per name of `kwnames`.
[[nodiscard]] PyResult<void> extract_fastcall(const Signature& signature, PyObject* const* args,
                                              Py_ssize_t nargs, PyObject* kwnames, PyObject** out);
// Tuple-and-dictionary form of constructors; `kwargs` may be nullptr.
[[nodiscard]] PyResult<void> extract_tuple_dict(const Signature& signature, PyObject* args,
                                                PyObject* kwargs, PyObject** out);

// Adds the note "while processing '<param>'" to a conversion failure.
PyErr with_param_note(PyErr error, std::string_view param);

// Common conversions of one extracted argument; failures carry the parameter's note.
// The text of a str (valid while the str lives).
[[nodiscard]] PyResult<std::string_view> arg_text(PyObject* value, std::string_view param);
// An optional str argument: `present` is false for None or an omitted argument.
struct OptionalText {
  bool present = false;
  std::string_view text;
};
[[nodiscard]] PyResult<OptionalText> arg_optional_text(PyObject* value, std::string_view param);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_ARGS_H_
