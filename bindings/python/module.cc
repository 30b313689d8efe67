// The korvan_native extension module.
//
// Multi-phase initialisation: `PyInit_korvan_native` only hands the module definition to the
// interpreter, whose exec step builds the six submodules `rdf`, `shacl`, `entail`, `shex`,
// `retrieval` and `slice`, fills each from its member table in order and attaches it to the
// top module. The submodules are not entered into the interpreter's module table; they are
// reached as attributes of the top module. The module declares that it does not need the
// global interpreter lock.
//
// The member tables below list, per submodule, the members that exist, in their fixed
// registration order.
#include <Python.h>

#include <span>
#include <string_view>

#include "base/try.h"
#include "bindings/python/domain_exceptions.h"
#include "bindings/python/enumerations.h"
#include "bindings/python/frame.h"
#include "bindings/python/module_add.h"
#include "bindings/python/py_jsonld.h"
#include "bindings/python/py_rdf_convert.h"
#include "bindings/python/py_store/py_dataset.h"
#include "bindings/python/py_store/quad_iter.h"
#include "bindings/python/py_store/query_results.h"
#include "bindings/python/py_store/serialize_loss.h"
#include "bindings/python/py_store/store.h"
#include "bindings/python/py_store/term_classes.h"
#include "bindings/python/py_xsd.h"

namespace korvan::py {
namespace {

struct Member {
  enum class Kind { kFunction, kClass, kConstant, kException };
  Kind kind;
  // Attribute name of a constant; for a function the name an extra alias is added under
  // first (the function is then added under its own name as well).
  const char* name = nullptr;
  PyMethodDef* function = nullptr;
  NativeClass* cls = nullptr;
  PyObject* (*constant)() = nullptr;
  DomainException exception{};
};

constexpr Member function_member(PyMethodDef& def) {
  return {.kind = Member::Kind::kFunction, .function = &def};
}
constexpr Member class_member(NativeClass& cls) {
  return {.kind = Member::Kind::kClass, .cls = &cls};
}
constexpr Member constant_member(const char* name, PyObject* (*make)()) {
  return {.kind = Member::Kind::kConstant, .name = name, .constant = make};
}
constexpr Member exception_member(DomainException which) {
  return {.kind = Member::Kind::kException, .exception = which};
}

PyObject* gts_all_scope() { return new_str("__all__"); }
PyObject* scale_digits() { return PyLong_FromLong(12); }
PyObject* scale() { return PyLong_FromLongLong(1000000000000LL); }

const Member kRdfMembers[] = {
    function_member(canonicalize_turtle_def),
    class_member(compiled_jsonld_context_class),
    class_member(rdf_format_class),
    class_member(canonicalization_algorithm_class),
    class_member(named_node_class),
    class_member(blank_node_class),
    class_member(literal_class),
    class_member(triple_class),
    class_member(quad_class),
    class_member(default_graph_class),
    class_member(variable_class),
    class_member(query_solutions_class),
    class_member(query_solution_class),
    class_member(serialize_loss_class),
    class_member(query_boolean_class),
    class_member(store_class),
    class_member(dataset_class),
    class_member(mutable_dataset_class),
    class_member(quad_iter_class),
    function_member(parse_def),
    function_member(xsd_value_compare_def),
    function_member(xsd_canonical_lexical_def),
    function_member(xsd_decode_binary_def),
    function_member(xsd_normalize_whitespace_def),
    function_member(from_json_ld_def),
    function_member(to_rdf_xml_def),
    function_member(from_rdf_xml_def),
    constant_member("GTS_ALL_SCOPE", gts_all_scope),
};

const Member kShaclMembers[] = {
    exception_member(DomainException::kShapesProductError),
    exception_member(DomainException::kShapesImportError),
};

const Member kEntailMembers[] = {
    class_member(regime_class),
};

const Member kRetrievalMembers[] = {
    constant_member("SCALE_DIGITS", scale_digits),
    constant_member("SCALE", scale),
    exception_member(DomainException::kPlanDocumentError),
};

struct Submodule {
  const char* name;
  std::span<const Member> members;
};

const Submodule kSubmodules[] = {
    {"rdf", kRdfMembers}, {"shacl", kShaclMembers},         {"entail", kEntailMembers},
    {"shex", {}},         {"retrieval", kRetrievalMembers}, {"slice", {}},
};

std::string_view exception_name(DomainException which) {
  switch (which) {
    case DomainException::kShapesImportError:
      return "ShapesImportError";
    case DomainException::kShapesProductError:
      return "ShapesProductError";
    case DomainException::kPlanDocumentError:
      return "PlanDocumentError";
  }
  return {};
}

[[nodiscard]] PyResult<void> add_member(PyObject* module, const Member& member) {
  switch (member.kind) {
    case Member::Kind::kFunction: {
      if (member.name == nullptr) {
        KORVAN_TRY(add_function(module, member.function));
        return {};
      }
      // One function object under an alias first, then under its own name.
      PyObject* module_name = PyModule_GetNameObject(module);
      if (module_name == nullptr) return fetched();
      PyObject* function = PyCMethod_New(member.function, module, module_name, nullptr);
      Py_DECREF(module_name);
      if (function == nullptr) return fetched();
      PyResult<void> added = module_add(module, member.name, function);
      if (added) added = module_add(module, member.function->ml_name, function);
      Py_DECREF(function);
      return added;
    }
    case Member::Kind::kClass:
      return add_class(module, *member.cls);
    case Member::Kind::kConstant: {
      PyObject* value = member.constant();
      if (value == nullptr) return fetched();
      PyResult<void> added = module_add(module, member.name, value);
      Py_DECREF(value);
      return added;
    }
    case Member::Kind::kException:
      return module_add(module, exception_name(member.exception),
                        domain_exception_type(member.exception));
  }
  return {};
}

[[nodiscard]] PyResult<Py_ssize_t> module_exec_body(PyObject* module) {
  if (!PyModule_Check(module)) return std::unexpected(conversion_type_error(module, "PyModule"));
  for (const Submodule& def : kSubmodules) {
    PyObject* name = new_str(def.name);
    PyObject* submodule = PyModule_NewObject(name);
    Py_DECREF(name);
    if (submodule == nullptr) return fetched();
    PyResult<void> filled = {};
    for (const Member& member : def.members) {
      filled = add_member(submodule, member);
      if (!filled) break;
    }
    if (filled) filled = submodule_attach(module, submodule);
    Py_DECREF(submodule);
    if (!filled) return std::unexpected(std::move(filled.error()));
  }
  return 0;
}

int module_exec(PyObject* module) {
  return static_cast<int>(frame_integer(module_exec_body, module));
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "korvan_native", "", 0, nullptr, module_slots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace korvan::py

PyMODINIT_FUNC PyInit_korvan_native() { return PyModuleDef_Init(&korvan::py::module_def); }
