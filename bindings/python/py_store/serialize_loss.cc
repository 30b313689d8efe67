#include "bindings/python/py_store/serialize_loss.h"

#include <utility>

#include "bindings/python/frame.h"

namespace korvan::py {
namespace {

using PySerializeLoss = ImmutableObject<SerializeLossValue>;

const SerializeLossValue& loss(PyObject* self) { return as<PySerializeLoss>(self)->value; }

[[nodiscard]] PyResult<PyObject*> u64(uint64_t value) {
  PyObject* number = PyLong_FromUnsignedLongLong(value);
  if (number == nullptr) return fetched();
  return number;
}

[[nodiscard]] PyResult<PyObject*> bytes_getter(PyObject* self) {
  const std::string& bytes = loss(self).bytes;
  PyObject* copy = PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
  if (copy == nullptr) return fetched();
  return copy;
}
[[nodiscard]] PyResult<PyObject*> statement_rows_getter(PyObject* self) {
  return u64(loss(self).statement_rows_dropped);
}
[[nodiscard]] PyResult<PyObject*> directional_literals_getter(PyObject* self) {
  return u64(loss(self).directional_literals_dropped);
}
[[nodiscard]] PyResult<PyObject*> named_graph_rows_getter(PyObject* self) {
  return u64(loss(self).named_graph_rows_dropped);
}

[[nodiscard]] PyResult<PyObject*> serialize_loss_repr(PyObject* self) {
  const SerializeLossValue& value = loss(self);
  std::string text =
      "SerializeLoss(bytes=" + std::to_string(value.bytes.size()) +
      ", statement_rows_dropped=" + std::to_string(value.statement_rows_dropped) +
      ", directional_literals_dropped=" + std::to_string(value.directional_literals_dropped) +
      ", named_graph_rows_dropped=" + std::to_string(value.named_graph_rows_dropped) + ")";
  return new_str(text);
}

PyGetSetDef serialize_loss_getters[] = {
    {"bytes", getter_entry<bytes_getter>, nullptr,
     "The serialized document, identical to what `dump(format=…)` returns.", nullptr},
    {"statement_rows_dropped", getter_entry<statement_rows_getter>, nullptr,
     "RDF 1.2 statement-layer rows (reifier bindings and annotation triples) dropped because "
     "the target cannot represent quoted triples; 0 for star-capable formats. Rows dropped for "
     "being scoped to a named graph are counted by `named_graph_rows_dropped` instead.",
     nullptr},
    {"directional_literals_dropped", getter_entry<directional_literals_getter>, nullptr,
     "Object literals whose RDF 1.2 base direction the target has no surface for (TRIX and "
     "HEXTUPLES keep the language tag but cannot carry the direction); 0 for every "
     "direction-capable format.",
     nullptr},
    {"named_graph_rows_dropped", getter_entry<named_graph_rows_getter>, nullptr,
     "Rows the single-graph flattening dropped because the target has no named-graph "
     "construct: base quads asserted in a named graph plus the statement-layer rows scoped to "
     "one; 0 for every dataset-capable format. The rows are dropped, not folded into the "
     "default graph.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot serialize_loss_slots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(unary_entry<serialize_loss_repr>)},
    {Py_tp_getset, serialize_loss_getters},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PySerializeLoss>>)},
    {0, nullptr},
};

const ClassDef serialize_loss_def = {
    "builtins.SerializeLoss",
    "One serialized document plus the whole realized loss of producing it, partitioned by "
    "cause: the return of `dump_with_loss` on `Store` and `MutableDataset`.\n\n"
    "Dumping a multi-graph store to Turtle is a legitimate request for the default graph, so "
    "the answer is not a refusal but an account of what was left behind. `dump` answers with "
    "the bytes alone; this is the same serialization with the numbers attached. The causes are "
    "independent, so their sum is the total and no row is charged twice. Because the Python "
    "quad model carries the statement layer as ordinary `rdf:reifies` and annotation quads "
    "with triple-term objects, a star-incapable target refuses the triple term outright rather "
    "than dropping it.",
    sizeof(PySerializeLoss),
    0,
    serialize_loss_slots,
};

}  // namespace

NativeClass serialize_loss_class(serialize_loss_def);

[[nodiscard]] PyResult<PyObject*> py_new_serialize_loss(SerializeLossValue value) {
  return new_instance<PySerializeLoss>(serialize_loss_class, std::move(value));
}

}  // namespace korvan::py
