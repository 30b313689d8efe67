#include "bindings/python/type_object.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/try.h"

namespace korvan::py {

std::string_view NativeClass::name() const {
  std::string_view full = def_.type_name;
  size_t dot = full.rfind('.');
  return dot == std::string_view::npos ? full : full.substr(dot + 1);
}

[[nodiscard]] PyResult<PyTypeObject*> NativeClass::type() {
  PyObject* const built = KORVAN_TRY(cell_.get_or_init([this]() -> PyResult<PyObject*> {
    std::vector<PyType_Slot> slots;
    bool has_new = false;
    for (const PyType_Slot* slot = def_.slots; slot->slot != 0; ++slot) {
      slots.push_back(*slot);
      has_new = has_new || slot->slot == Py_tp_new;
    }
    if (def_.base != nullptr) {
      PyTypeObject* base = def_.base->type_or_fail();
      slots.push_back({Py_tp_base, base});
    }
    slots.push_back({Py_tp_doc, const_cast<char*>(def_.doc)});
    slots.push_back({0, nullptr});
    unsigned long flags = Py_TPFLAGS_DEFAULT | def_.flags;
    if (!has_new) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
    PyType_Spec type_def = {def_.type_name, def_.basicsize, 0, static_cast<unsigned int>(flags),
                             slots.data()};
    PyObject* type = PyType_FromSpec(&type_def);
    if (type == nullptr) return fetched();
    for (const ClassAttribute& attribute : def_.attributes) {
      PyResult<PyObject*> value = attribute.make(reinterpret_cast<PyTypeObject*>(type));
      if (!value || PyObject_SetAttrString(type, attribute.name, *value) < 0) {
        if (value) Py_DECREF(*value);
        Py_DECREF(type);
        return value ? fetched() : std::unexpected(std::move(value.error()));
      }
      Py_DECREF(*value);
    }
    return type;
  }));
  return reinterpret_cast<PyTypeObject*>(built);
}

PyTypeObject* NativeClass::type_or_fail() {
  PyResult<PyTypeObject*> built = type();
  if (built) return *built;
  std::move(built.error()).restore();
  PyErr_WriteUnraisable(nullptr);
  std::string message = "failed to create type object for `";
  message += name();
  message += "`";
  throw_internal_failure(std::move(message));
}

bool NativeClass::is_instance(PyObject* object) {
  return PyObject_TypeCheck(object, type_or_fail());
}

}  // namespace korvan::py
