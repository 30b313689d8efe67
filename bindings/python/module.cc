// The korvan_native extension module: multi-phase initialisation whose exec step builds the six
// submodules and attaches them to the otherwise empty top module.
#include <Python.h>

namespace {

constexpr const char* kSubmodules[] = {"rdf", "shacl", "entail", "shex", "retrieval", "slice"};

int module_exec(PyObject* module) {
  for (const char* name : kSubmodules) {
    PyObject* sub = PyModule_New(name);
    if (sub == nullptr) return -1;
    if (PyModule_Add(module, name, sub) < 0) return -1;
  }
  return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "korvan_native", "", 0, nullptr, module_slots, nullptr, nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_korvan_native() { return PyModuleDef_Init(&module_def); }
