#include "bindings/python/py_store/quad_store.h"

#include <string>
#include <utility>

#include "base/try.h"
#include "bindings/python/args.h"
#include "bindings/python/dataset_capsule.h"
#include "bindings/python/frame.h"
#include "bindings/python/py_store/dump.h"
#include "bindings/python/py_store/quad_iter.h"
#include "bindings/python/py_store/query.h"
#include "bindings/python/py_store/term_classes.h"
#include "bindings/python/py_store/term_convert.h"
#include "bindings/python/result_convert.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/mutable/layered_match.h"
#include "rdf-core/mutable/mutable_dataset_freeze.h"

namespace korvan::py {
namespace {

using rdf_core::MutableDatasetState;
using rdf_core::OwnedQuad;
using rdf_core::OwnedQuadRecord;

}  // namespace

std::vector<OwnedQuadRecord> store_quads_as_records(const MutableDatasetState& state) {
  std::vector<rdf_core::OwnedQuad> quads = rdf_core::store_match_owned_pattern(
      state, nullptr, nullptr, nullptr, rdf_core::StoreGraphSelector::Any, nullptr);
  return rdf_quads_to_py(quads);
}

[[nodiscard]] PyResult<PyObject*> quad_records_to_list(std::vector<OwnedQuadRecord> records) {
  return list_from(records, [](const OwnedQuadRecord& record) { return py_new_quad(record); });
}

[[nodiscard]] PyResult<PyObject*> extract_quad_slot(const char* function, PyObject* const* args,
                                                    Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Param kQuadParam[] = {{"quad", true}};
  PyObject* value = nullptr;
  const Signature signature{function, kQuadParam, 1};
  KORVAN_TRY(extract_fastcall(signature, args, nargs, kwnames, &value));
  return value;
}

[[nodiscard]] PyResult<OwnedQuad> quad_argument(PyObject* object) {
  if (!quad_class.is_instance(object)) {
    return std::unexpected(with_param_note(conversion_type_error(object, "Quad"), "quad"));
  }
  return py_quad_to_owned_quad(as<PyQuad>(object)->value, 0);
}

PyErr mutable_dataset_error_to_py(const rdf_core::MutableDatasetError& error) {
  std::string message(error.code());
  message += ": ";
  message += error.message();
  return value_error(std::move(message));
}

[[nodiscard]] PyResult<PyObject*> quad_store_new(PyTypeObject* type, PyObject* args,
                                                 PyObject* kwargs, const char* name) {
  const Signature signature{name, {}, 0};
  KORVAN_TRY(extract_tuple_dict(signature, args, kwargs, nullptr));
  return new_instance<PyQuadStore>(type, QuadStoreState{});
}

namespace {

[[nodiscard]] PyResult<Py_ssize_t> quad_store_len(PyObject* self) {
  const SharedBorrow borrow = KORVAN_TRY(borrow_shared<PyQuadStore>(quad_store_class, self));
  const MutableDatasetState& state = store_state(self).dataset;
  // Counted as the effective rows: the base's three tables less the suppressed rows, plus the
  // live inserted rows.
  const rdf_core::RdfDataset& base = *state.base();
  uint64_t count = base.quad_count() + base.annotations().size() +
                   (state.base_reifies() != 0 ? base.reifiers().size() : 0);
  count -= state.change_size().suppressed;
  count += state.change_size().inserted;
  return static_cast<Py_ssize_t>(count);
}

// Iterates a frozen snapshot of the store, read lazily. The freeze is admitted as a checkpoint's
// is (it retains nothing beyond what the store keeps until its next edit); should it still be
// refused, the quads are copied into a list as before, so iterating never fails for size.
[[nodiscard]] PyResult<PyObject*> quad_store_iter(PyObject* self) {
  const SharedBorrow borrow = KORVAN_TRY(borrow_shared<PyQuadStore>(quad_store_class, self));
  const MutableDatasetState& state = store_state(self).dataset;
  rdf_core::ViewRetentionLimits limits = rdf_core::kDefaultViewRetentionLimits;
  limits.auxiliary_bytes = UINT64_MAX;
  auto snapshot = detach([&] { return rdf_core::mutable_dataset_freeze(state, limits); });
  if (snapshot) return py_new_snapshot_quad_iter(std::move(*snapshot));
  return py_new_quad_iter(store_quads_as_records(state));
}

[[nodiscard]] PyResult<PyObject*> store_capsule(PyObject* self) {
  const SharedBorrow borrow = KORVAN_TRY(borrow_shared<PyQuadStore>(quad_store_class, self));
  Py_INCREF(self);
  const MutableDatasetState& state = store_state(self).dataset;
  auto snapshot = detach([&state] { return rdf_core::mutable_dataset_freeze(state); });
  Py_DECREF(self);
  if (!snapshot) {
    return std::unexpected(value_error("store snapshot failed: " + snapshot.error().to_string()));
  }
  return new_validation_dataset_capsule(std::move(*snapshot));
}

PyMethodDef quad_store_methods[] = {
    {"query", fastcall_meth<quad_store_query>(), kMethodFlags, kQueryDoc},
    {"_store_capsule", noargs_meth<store_capsule>(), METH_NOARGS,
     "_store_capsule($self)\n--\n\n"
     "Internal protocol; not meant to be called from Python directly.\n\n"
     "Returns a capsule named \"korvan-validation-dataset\" that exposes a frozen snapshot of "
     "this store by address, for the SHACL engine's `validate_store`. The capsule's destructor "
     "owns the snapshot, so it stays alive for the capsule's whole lifetime; the snapshot is "
     "immutable and taken at the call, so a later `add`, `remove` or `update` leaves the "
     "snapshot a consumer already holds untouched."},
    {"dump_with_loss", fastcall_meth<store_dump_with_loss>(), kMethodFlags,
     "dump_with_loss($self, format)\n--\n\n"
     "Dump the whole store in `format` with the realized loss attached, as a SerializeLoss.\n\n"
     "The counting twin of `dump`: the same bytes, plus three independent counts of what the "
     "format could not carry (statement rows, directional literals, named-graph rows). It has "
     "no graph selection and no JSON-LD configuration: a selection would make the named-graph "
     "count meaningless, and the JSON-LD family is dataset-capable and triple-term-capable, so "
     "its loss is zero by construction (use `dump` for either)."},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot quad_store_slots[] = {
    {Py_sq_length, reinterpret_cast<void*>(integer_entry<quad_store_len>)},
    {Py_tp_iter, reinterpret_cast<void*>(unary_entry<quad_store_iter>)},
    {Py_tp_methods, quad_store_methods},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyQuadStore>>)},
    {0, nullptr},
};

const ClassDef quad_store_def = {
    "builtins.QuadStore",
    "The copy-on-write RDF 1.2 quad store that `Store` and `MutableDataset` extend.\n\n"
    "It is the one home of the query, UPDATE, iteration and validation-capsule surface the two "
    "share; it has no constructor of its own.",
    sizeof(PyQuadStore),
    Py_TPFLAGS_BASETYPE,
    quad_store_slots,
};

}  // namespace

NativeClass quad_store_class(quad_store_def);

}  // namespace korvan::py
