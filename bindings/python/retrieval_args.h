// Readers of single entries of the retrieval functions' producer and statistics arguments, and
// the errors that name an offending entry.
//
// `ctx` is the caller's text for the argument path being read and `key` the entry's name; the
// refusal texts come from rdf-core/retrieval_argument_errors.h. Errors are lazy (type and text)
// and raised by the calling frame.
//
//   PyResult<std::optional<std::string>> recall = read_fidelity_axis(value, "producers[0]",
//   "recall");
#ifndef KORVAN_BINDINGS_PYTHON_RETRIEVAL_ARGS_H_
#define KORVAN_BINDINGS_PYTHON_RETRIEVAL_ARGS_H_

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

#include "bindings/python/py_error.h"

namespace korvan::py {

// One value of a producer's `fidelity` mapping: nothing for None; the text of a str holding a
// character that is not white space. Any other value is a TypeError, a str of white space only a
// ValueError.
[[nodiscard]] PyResult<std::optional<std::string>> read_fidelity_axis(PyObject* value,
                                                                      std::string_view ctx,
                                                                      std::string_view key);

// The TypeError of an attestation axis that is neither a str nor None.
PyErr attestation_axis_type_error(std::string_view ctx, std::string_view key);

// An attestation position: the generation and the incompleteness, each absent or a text.
struct AttestationPosition {
  std::optional<std::string> generation;
  std::optional<std::string> incompleteness;
};

// Reads `value` as an attestation position: a sequence other than str or bytes with exactly two
// items, each None or a str. An item of another type is the TypeError
// "{ctx}: an attestation's `generation` must be a str or None" (or `incompleteness`); any other
// object is no attestation position (nothing, no error).
[[nodiscard]] PyResult<std::optional<AttestationPosition>> attestation_position_from_py(
    PyObject* value, std::string_view ctx);

// The TypeError of a `guard` that is not two non-negative integers.
PyErr guard_type_error(std::string_view ctx);

// The ValueError of a failed evaluation, given the evaluation error's display text.
PyErr context_eval_value_error(std::string_view ctx, std::string_view eval_display);

// The entry `key` of the `statistics` dictionary: nothing when absent, the text of a str;
// another value is a TypeError; a failing lookup passes its own exception on.
[[nodiscard]] PyResult<std::optional<std::string>> read_statistics_text(PyObject* statistics,
                                                                        std::string_view key);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_RETRIEVAL_ARGS_H_
