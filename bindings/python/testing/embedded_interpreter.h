// Support for the binding tests, which run against an interpreter embedded in the test binary:
// the interpreter is started once for the whole binary (embedded_interpreter.cc), and
// `take_raised` reads and clears the exception a call left behind.
//
//   EXPECT_EQ(take_raised().message, "Already borrowed");
#ifndef KORVAN_BINDINGS_PYTHON_TESTING_EMBEDDED_INTERPRETER_H_
#define KORVAN_BINDINGS_PYTHON_TESTING_EMBEDDED_INTERPRETER_H_

#include <Python.h>

#include <string>

namespace korvan::py::testing_support {

// The type and str of an exception.
struct Raised {
  PyObject* type = nullptr;  // borrowed (exception types live on)
  std::string message;
};

// The current exception's type and str, clearing it; an empty record when none is set.
inline Raised take_raised() {
  Raised raised;
  PyObject* exception = PyErr_GetRaisedException();
  if (exception == nullptr) return raised;
  raised.type = reinterpret_cast<PyObject*>(Py_TYPE(exception));
  PyObject* text = PyObject_Str(exception);
  raised.message = PyUnicode_AsUTF8(text);
  Py_DECREF(text);
  Py_DECREF(exception);
  return raised;
}

}  // namespace korvan::py::testing_support

#endif  // KORVAN_BINDINGS_PYTHON_TESTING_EMBEDDED_INTERPRETER_H_
