// Python errors as values.
//
// A body hands its failure to the calling frame as a `PyErr`: either an exception object that
// already exists (taken from the interpreter, or built by the body), or a lazy error made of an
// exception type and one message text, built only when the frame raises it. `PyResult<T>` is
// the result type of every body and helper that touches Python objects.
//
//   const std::string_view text = KORVAN_TRY(arg_text(obj));            // base/try.h
//   if (text.empty()) return std::unexpected(value_error("invalid IRI: an IRI must not be empty"));
#ifndef KORVAN_BINDINGS_PYTHON_PY_ERROR_H_
#define KORVAN_BINDINGS_PYTHON_PY_ERROR_H_

#include <Python.h>

#include <expected>
#include <string>
#include <string_view>

namespace korvan::py {

class PyErr {
 public:
  // A lazy error: `type` (an exception type, a new reference is taken) with one message text.
  static PyErr lazy(PyObject* type, std::string message);
  // An existing exception object; the reference is stolen.
  static PyErr from_object(PyObject* exception);
  // Takes the interpreter's current exception. With none set it is the SystemError "attempted
  // to fetch exception but none was set". A raised panic exception (a callback that hit an
  // internal failure) is resumed as the internal failure instead of becoming a value.
  static PyErr fetch();

  PyErr(PyErr&& other) noexcept;
  PyErr& operator=(PyErr&& other) noexcept;
  PyErr(const PyErr&) = delete;
  PyErr& operator=(const PyErr&) = delete;
  ~PyErr();

  // The exception object, building it first when the error is lazy. Returns a borrowed
  // reference, or nullptr with the building failure set as the current exception.
  PyObject* normalize();
  // Makes the error the interpreter's current exception and empties this value.
  void restore() &&;
  // Adds `note` to the exception (through its add_note method). Errors of add_note itself
  // replace the error.
  PyErr with_note(std::string_view note) &&;

 private:
  PyErr() = default;
  PyObject* type_ = nullptr;   // owned; lazy errors only
  PyObject* value_ = nullptr;  // owned; the exception object once built
  std::string message_;
};

template <class T>
using PyResult = std::expected<T, PyErr>;

// The error of a failed C-API call, as an unexpected value ready to return.
inline std::unexpected<PyErr> fetched() { return std::unexpected(PyErr::fetch()); }

PyErr value_error(std::string message);
PyErr type_error(std::string message);
PyErr key_error(std::string message);
PyErr overflow_error(std::string message);
PyErr runtime_error(std::string message);

// The TypeError of an object that is not an instance of the expected class:
// "'int' object cannot be converted to 'NamedNode'".
PyErr conversion_type_error(PyObject* object, std::string_view expected);
// The downcast refusal of a container argument of the wrong type:
// "'<type>' object is not an instance of '<expected>'".
PyErr downcast_type_error(PyObject* object, std::string_view expected);

// Builds a str from UTF-8 text; the interpreter cannot fail here except by running out of
// memory, so a failure is reported as unraisable and ends the call as an internal failure.
PyObject* new_str(std::string_view text);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_ERROR_H_
