// Adding members to the module and its submodules.
//
// Every addition goes through `module_add`, which appends the name to the module's `__all__`
// (created as an empty list when missing) and then sets the attribute, so `__all__` lists the
// members in the order they were added.
#ifndef KORVAN_BINDINGS_PYTHON_MODULE_ADD_H_
#define KORVAN_BINDINGS_PYTHON_MODULE_ADD_H_

#include <Python.h>

#include <string_view>

#include "bindings/python/py_error.h"
#include "bindings/python/type_object.h"

namespace korvan::py {

// Adds `value` (borrowed) under `name`. TypeError when `__all__` exists but is not a list.
[[nodiscard]] PyResult<void> module_add(PyObject* module, PyObject* name, PyObject* value);
[[nodiscard]] PyResult<void> module_add(PyObject* module, std::string_view name, PyObject* value);

// Makes a function object of `def` bound to `module` (its `__module__` is the module's name)
// and adds it under its `__name__`. Returns the function (borrowed from the module).
[[nodiscard]] PyResult<PyObject*> add_function(PyObject* module, PyMethodDef* def);
// Adds the class's type object under the class name.
[[nodiscard]] PyResult<void> add_class(PyObject* module, NativeClass& cls);
// Adds `submodule` to `parent` under the last dotted part of its `__name__`.
[[nodiscard]] PyResult<void> submodule_attach(PyObject* parent, PyObject* submodule);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_MODULE_ADD_H_
