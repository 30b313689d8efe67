#include "bindings/python/module_add.h"

#include <utility>

#include "base/try.h"

namespace korvan::py {

[[nodiscard]] PyResult<void> module_add(PyObject* module, PyObject* name, PyObject* value) {
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return fetched();
    PyErr_Clear();
    all = PyList_New(0);
    if (all == nullptr) return fetched();
    if (PyObject_SetAttrString(module, "__all__", all) < 0) {
      Py_DECREF(all);
      return fetched();
    }
  } else if (!PyList_Check(all)) {
    Py_DECREF(all);
    return std::unexpected(type_error("`__all__` must be a list"));
  }
  int appended = PyList_Append(all, name);
  Py_DECREF(all);
  if (appended < 0) {
    PyErr_WriteUnraisable(module);
    throw_internal_failure("could not append to `__all__`");
  }
  if (PyObject_SetAttr(module, name, value) < 0) return fetched();
  return {};
}

[[nodiscard]] PyResult<void> module_add(PyObject* module, std::string_view name, PyObject* value) {
  PyObject* name_object = new_str(name);
  PyResult<void> added = module_add(module, name_object, value);
  Py_DECREF(name_object);
  return added;
}

[[nodiscard]] PyResult<PyObject*> add_function(PyObject* module, PyMethodDef* def) {
  PyObject* module_name = PyModule_GetNameObject(module);
  if (module_name == nullptr) return fetched();
  PyObject* function = PyCMethod_New(def, module, module_name, nullptr);
  Py_DECREF(module_name);
  if (function == nullptr) return fetched();
  PyObject* name = PyObject_GetAttrString(function, "__name__");
  if (name == nullptr || !PyUnicode_Check(name)) {
    PyErr err = name == nullptr ? PyErr::fetch() : conversion_type_error(name, "str");
    Py_XDECREF(name);
    Py_DECREF(function);
    return std::unexpected(std::move(err));
  }
  PyResult<void> added = module_add(module, name, function);
  Py_DECREF(name);
  Py_DECREF(function);
  if (!added) return std::unexpected(std::move(added.error()));
  return function;
}

[[nodiscard]] PyResult<void> add_class(PyObject* module, NativeClass& cls) {
  PyTypeObject* type = KORVAN_TRY(cls.type());
  return module_add(module, cls.name(), reinterpret_cast<PyObject*>(type));
}

[[nodiscard]] PyResult<void> submodule_attach(PyObject* parent, PyObject* submodule) {
  PyObject* full = PyModule_GetNameObject(submodule);
  if (full == nullptr) return fetched();
  Py_ssize_t length = PyUnicode_GET_LENGTH(full);
  Py_ssize_t dot = PyUnicode_FindChar(full, '.', 0, length, -1);
  PyObject* name = dot < 0 ? Py_NewRef(full) : PyUnicode_Substring(full, dot + 1, length);
  Py_DECREF(full);
  if (name == nullptr) return fetched();
  PyResult<void> added = module_add(parent, name, submodule);
  Py_DECREF(name);
  return added;
}

}  // namespace korvan::py
