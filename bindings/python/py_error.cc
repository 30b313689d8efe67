#include "bindings/python/py_error.h"

#include <utility>

#include "bindings/python/frame.h"

namespace korvan::py {

PyErr PyErr::lazy(PyObject* type, std::string message) {
  PyErr err;
  err.type_ = Py_NewRef(type);
  err.message_ = std::move(message);
  return err;
}

PyErr PyErr::from_object(PyObject* exception) {
  PyErr err;
  err.value_ = exception;
  return err;
}

PyErr PyErr::fetch() {
  PyObject* raised = PyErr_GetRaisedException();
  if (raised == nullptr) {
    return lazy(PyExc_SystemError, "attempted to fetch exception but none was set");
  }
  resume_if_panic(raised);
  return from_object(raised);
}

PyErr::PyErr(PyErr&& other) noexcept
    : type_(std::exchange(other.type_, nullptr)),
      value_(std::exchange(other.value_, nullptr)),
      message_(std::move(other.message_)) {}

PyErr& PyErr::operator=(PyErr&& other) noexcept {
  if (this != &other) {
    release_reference(std::exchange(type_, std::exchange(other.type_, nullptr)));
    release_reference(std::exchange(value_, std::exchange(other.value_, nullptr)));
    message_ = std::move(other.message_);
  }
  return *this;
}

PyErr::~PyErr() {
  release_reference(type_);
  release_reference(value_);
}

PyObject* PyErr::normalize() {
  if (value_ != nullptr) return value_;
  if (type_ == nullptr) {
    PyErr_SetString(PyExc_SystemError, "an error value was used after it was raised");
    return nullptr;
  }
  PyObject* message = PyUnicode_FromStringAndSize(message_.data(), message_.size());
  if (message == nullptr) return nullptr;
  value_ = PyObject_CallOneArg(type_, message);
  Py_DECREF(message);
  if (value_ == nullptr) return nullptr;
  Py_CLEAR(type_);
  message_.clear();
  return value_;
}

void PyErr::restore() && {
  if (value_ == nullptr && type_ != nullptr) {
    // The interpreter builds the exception itself when it is first looked at.
    PyObject* message = PyUnicode_FromStringAndSize(message_.data(), message_.size());
    if (message == nullptr) return;  // MemoryError is set
    PyErr_SetObject(type_, message);
    Py_DECREF(message);
    Py_CLEAR(type_);
    return;
  }
  if (value_ == nullptr) {
    PyErr_SetString(PyExc_SystemError, "an error value was used after it was raised");
    return;
  }
  PyErr_SetRaisedException(std::exchange(value_, nullptr));
}

PyErr PyErr::with_note(std::string_view note) && {
  PyObject* exception = normalize();
  if (exception == nullptr) return fetch();
  PyObject* text = PyUnicode_FromStringAndSize(note.data(), note.size());
  if (text == nullptr) return fetch();
  PyObject* name = PyUnicode_FromString("add_note");
  if (name == nullptr) {
    Py_DECREF(text);
    return fetch();
  }
  PyObject* call_args[] = {exception, text};
  PyObject* result = PyObject_VectorcallMethod(name, call_args, 2, nullptr);
  Py_DECREF(name);
  Py_DECREF(text);
  if (result == nullptr) return fetch();
  Py_DECREF(result);
  return std::move(*this);
}

PyErr value_error(std::string message) { return PyErr::lazy(PyExc_ValueError, std::move(message)); }
PyErr type_error(std::string message) { return PyErr::lazy(PyExc_TypeError, std::move(message)); }
PyErr key_error(std::string message) { return PyErr::lazy(PyExc_KeyError, std::move(message)); }
PyErr overflow_error(std::string message) {
  return PyErr::lazy(PyExc_OverflowError, std::move(message));
}
PyErr runtime_error(std::string message) {
  return PyErr::lazy(PyExc_RuntimeError, std::move(message));
}

namespace {

// "'<type>' object<middle><expected>'", the type by its bare class name, as `__name__` gives
// it (heap types carry their module in tp_name).
PyErr type_named_error(PyObject* object, std::string_view middle, std::string_view expected) {
  std::string message = "'";
  PyObject* name = PyType_GetName(Py_TYPE(object));
  const char* text = name != nullptr ? PyUnicode_AsUTF8(name) : nullptr;
  if (text == nullptr) PyErr_Clear();
  message += text != nullptr ? text : Py_TYPE(object)->tp_name;
  Py_XDECREF(name);
  message += middle;
  message += expected;
  message += "'";
  return type_error(std::move(message));
}

}  // namespace

PyErr conversion_type_error(PyObject* object, std::string_view expected) {
  return type_named_error(object, "' object cannot be converted to '", expected);
}

PyErr downcast_type_error(PyObject* object, std::string_view expected) {
  return type_named_error(object, "' object is not an instance of '", expected);
}

PyObject* new_str(std::string_view text) {
  PyObject* str = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (str == nullptr) {
    PyErr_WriteUnraisable(nullptr);
    throw_internal_failure("the interpreter could not build a str from UTF-8 text");
  }
  return str;
}

}  // namespace korvan::py
