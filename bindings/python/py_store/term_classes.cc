#include "bindings/python/py_store/term_classes.h"

#include <string_view>
#include <utility>

#include "bindings/python/args.h"
#include "bindings/python/frame.h"
#include "hash/fixed_hash.h"

namespace korvan::py {
namespace {

// ---- Shared slot bodies -------------------------------------------------------------------

Py_hash_t to_py_hash(uint64_t hash) {
  auto value = static_cast<Py_hash_t>(hash);
  return value == -1 ? -2 : value;  // -1 is the interpreter's error result
}

uint64_t text_hash(std::string_view text) {
  hash::FixedHasher hasher;
  hasher.write_text(text);
  return hasher.finish();
}

// == compares same-class objects with `Equal`; any other operand or operator gives
// NotImplemented; != negates the full == protocol of the interpreter.
template <NativeClass* Cls, bool (*Equal)(PyObject*, PyObject*)>
PyResult<PyObject*> equality_body(PyObject* self, PyObject* other, int op) {
  if (op == Py_NE) {
    PyObject* equal = PyObject_RichCompare(self, other, Py_EQ);
    if (equal == nullptr) return fetched();
    int truth = PyObject_IsTrue(equal);
    Py_DECREF(equal);
    if (truth < 0) return fetched();
    return Py_NewRef(truth ? Py_False : Py_True);
  }
  if (op != Py_EQ || !Cls->is_instance(other)) return Py_NewRef(Py_NotImplemented);
  return Py_NewRef(Equal(self, other) ? Py_True : Py_False);
}

template <class Obj>
bool text_equal(PyObject* self, PyObject* other) {
  return as<Obj>(self)->value == as<Obj>(other)->value;
}

template <class Obj>
PyResult<Py_ssize_t> text_hash_body(PyObject* self) {
  return to_py_hash(text_hash(as<Obj>(self)->value));
}

template <class Obj>
PyResult<PyObject*> text_value_body(PyObject* self) {
  return new_str(as<Obj>(self)->value);
}

// The one `value` argument of NamedNode, BlankNode and Variable.
constexpr Param kValueParams[] = {{"value", true}};

PyResult<std::string_view> value_argument(const char* function, PyObject* args, PyObject* kwargs) {
  const Signature signature{function, kValueParams, 1};
  PyObject* values[1];
  if (PyResult<void> ok = extract_tuple_dict(signature, args, kwargs, values); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return arg_text(values[0], "value");
}

// ---- NamedNode ----------------------------------------------------------------------------

PyResult<PyObject*> named_node_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyResult<std::string_view> value = value_argument("NamedNode", args, kwargs);
  if (!value) return std::unexpected(std::move(value.error()));
  if (value->empty()) return std::unexpected(value_error("invalid IRI: an IRI must not be empty"));
  return new_instance<PyNamedNode>(type, std::string(*value));
}

PyResult<PyObject*> named_node_str(PyObject* self) {
  std::string text = "<" + as<PyNamedNode>(self)->value + ">";
  return new_str(text);
}

PyResult<PyObject*> named_node_repr(PyObject* self) {
  std::string text = "<NamedNode value=" + as<PyNamedNode>(self)->value + ">";
  return new_str(text);
}

PyGetSetDef named_node_getters[] = {
    {"value", getter_entry<text_value_body<PyNamedNode>>, nullptr,
     "The IRI string (no angle brackets).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot named_node_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<named_node_new>)},
    {Py_tp_str, reinterpret_cast<void*>(unary_entry<named_node_str>)},
    {Py_tp_repr, reinterpret_cast<void*>(unary_entry<named_node_repr>)},
    {Py_tp_hash, reinterpret_cast<void*>(integer_entry<text_hash_body<PyNamedNode>>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(
         richcompare_entry<equality_body<&named_node_class, text_equal<PyNamedNode>>>)},
    {Py_tp_getset, named_node_getters},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyNamedNode>>)},
    {0, nullptr},
};

const ClassSpec named_node_spec = {
    "builtins.NamedNode",
    "NamedNode(value)\n--\n\n"
    "An RDF named node: an IRI.\n\n"
    "The IRI text is kept exactly as given and is not validated; an empty text raises "
    "ValueError. str() gives the N-Triples-like form <iri>.",
    sizeof(PyNamedNode),
    0,
    named_node_slots,
};

// ---- BlankNode ----------------------------------------------------------------------------

PyResult<PyObject*> blank_node_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyResult<std::string_view> value = value_argument("BlankNode", args, kwargs);
  if (!value) return std::unexpected(std::move(value.error()));
  if (value->empty()) {
    return std::unexpected(value_error("invalid blank node: a blank-node label must not be empty"));
  }
  return new_instance<PyBlankNode>(type, std::string(*value));
}

PyResult<PyObject*> blank_node_str(PyObject* self) {
  return new_str("_:" + as<PyBlankNode>(self)->value);
}

PyResult<PyObject*> blank_node_repr(PyObject* self) {
  return new_str("<BlankNode value=" + as<PyBlankNode>(self)->value + ">");
}

PyGetSetDef blank_node_getters[] = {
    {"value", getter_entry<text_value_body<PyBlankNode>>, nullptr,
     "The blank-node id (no `_:` prefix).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot blank_node_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<blank_node_new>)},
    {Py_tp_str, reinterpret_cast<void*>(unary_entry<blank_node_str>)},
    {Py_tp_repr, reinterpret_cast<void*>(unary_entry<blank_node_repr>)},
    {Py_tp_hash, reinterpret_cast<void*>(integer_entry<text_hash_body<PyBlankNode>>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(
         richcompare_entry<equality_body<&blank_node_class, text_equal<PyBlankNode>>>)},
    {Py_tp_getset, blank_node_getters},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyBlankNode>>)},
    {0, nullptr},
};

const ClassSpec blank_node_spec = {
    "builtins.BlankNode",
    "BlankNode(value)\n--\n\n"
    "An RDF blank node, named by its label (without the `_:` prefix).\n\n"
    "The label is not validated; an empty label raises ValueError. Blank nodes read from a "
    "store or a parse keep their identity in the label, so passing them back names the same "
    "node.",
    sizeof(PyBlankNode),
    0,
    blank_node_slots,
};

// ---- Variable -----------------------------------------------------------------------------

PyResult<PyObject*> variable_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyResult<std::string_view> value = value_argument("Variable", args, kwargs);
  if (!value) return std::unexpected(std::move(value.error()));
  if (value->empty()) {
    return std::unexpected(value_error("invalid variable ``: a variable name must not be empty"));
  }
  if (value->front() == '?' || value->front() == '$') {
    return std::unexpected(value_error("invalid variable `" + std::string(*value) +
                                       "`: pass the bare name without a ?/$ sigil"));
  }
  return new_instance<PyVariable>(type, std::string(*value));
}

PyResult<PyObject*> variable_str(PyObject* self) {
  return new_str("?" + as<PyVariable>(self)->value);
}

PyGetSetDef variable_getters[] = {
    {"value", getter_entry<text_value_body<PyVariable>>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot variable_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<variable_new>)},
    {Py_tp_str, reinterpret_cast<void*>(unary_entry<variable_str>)},
    {Py_tp_hash, reinterpret_cast<void*>(integer_entry<text_hash_body<PyVariable>>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(
         richcompare_entry<equality_body<&variable_class, text_equal<PyVariable>>>)},
    {Py_tp_getset, variable_getters},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyVariable>>)},
    {0, nullptr},
};

const ClassSpec variable_spec = {
    "builtins.Variable",
    "Variable(value)\n--\n\n"
    "A SPARQL query variable, named without its ? or $ sigil.\n\n"
    "An empty name, or a name that starts with ? or $, raises ValueError. Used as the key of "
    "query substitutions and bindings.",
    sizeof(PyVariable),
    0,
    variable_slots,
};

// ---- DefaultGraph -------------------------------------------------------------------------

PyResult<PyObject*> default_graph_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  const Signature signature{"DefaultGraph", {}, 0};
  if (PyResult<void> ok = extract_tuple_dict(signature, args, kwargs, nullptr); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return new_instance<PyDefaultGraph>(type, NoValue{});
}

PyResult<PyObject*> default_graph_str(PyObject* /*self*/) { return new_str("DEFAULT"); }

PyResult<Py_ssize_t> default_graph_hash(PyObject* /*self*/) { return 0; }

bool always_equal(PyObject* /*self*/, PyObject* /*other*/) { return true; }

const PyType_Slot default_graph_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<default_graph_new>)},
    {Py_tp_str, reinterpret_cast<void*>(unary_entry<default_graph_str>)},
    {Py_tp_hash, reinterpret_cast<void*>(integer_entry<default_graph_hash>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(richcompare_entry<equality_body<&default_graph_class, always_equal>>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyDefaultGraph>>)},
    {0, nullptr},
};

const ClassSpec default_graph_spec = {
    "builtins.DefaultGraph",
    "DefaultGraph()\n--\n\n"
    "The default graph, as the graph name of a quad.\n\n"
    "All DefaultGraph objects are equal; a quad built with it, with None or without a graph "
    "name is in the default graph.",
    sizeof(PyDefaultGraph),
    0,
    default_graph_slots,
};

}  // namespace

NativeClass named_node_class(named_node_spec);
NativeClass blank_node_class(blank_node_spec);
NativeClass variable_class(variable_spec);
NativeClass default_graph_class(default_graph_spec);

}  // namespace korvan::py
