#include "bindings/python/py_store/quad_iter.h"

#include <optional>
#include <utility>

#include "base/try.h"
#include "bindings/python/frame.h"
#include "bindings/python/py_store/term_convert.h"
#include "rdf-core/dataset/reifier_statements.h"
#include "rdf-core/mutable/mutable_dataset.h"

namespace korvan::py {
namespace {

using rdf_core::QuadRow;

// The rows of a frozen snapshot, read as a store over it reads them: an unchanged state over
// the snapshot gives each row's terms their owned form.
class SnapshotRows {
 public:
  explicit SnapshotRows(std::shared_ptr<const rdf_core::RdfDataset> snapshot)
      : reader_(std::move(snapshot)),
        reifies_(rdf_core::rdf_dataset_reifies_id(*reader_.base())) {}

  size_t size() const {
    const rdf_core::RdfDataset& d = *reader_.base();
    return d.quads().size() + d.reifiers().size() + d.annotations().size();
  }

  // The quad of row `at` (below size()).
  rdf_core::OwnedQuadRecord record(size_t at) const {
    const rdf_core::RdfDataset& d = *reader_.base();
    QuadRow row;
    if (at < d.quads().size()) {
      row = d.quads()[at];
    } else if (at -= d.quads().size(); at < d.reifiers().size()) {
      const rdf_core::ReifierRow& r = d.reifiers()[at];
      row = {r.reifier, reifies_, r.triple, r.graph};
    } else {
      const rdf_core::AnnotationRow& a = d.annotations()[at - d.reifiers().size()];
      row = {a.reifier, a.predicate, a.object, a.graph};
    }
    return rdf_quad_to_py_quad(reader_.row_to_owned_quad(reader_.key_of(row)));
  }

 private:
  rdf_core::MutableDatasetState reader_;
  rdf_core::TermId reifies_;
};

// A list of records, or the rows of a snapshot, and the position of the next item.
struct QuadCursor {
  std::vector<rdf_core::OwnedQuadRecord> items;
  std::optional<SnapshotRows> snapshot;
  size_t position = 0;

  size_t size() const { return snapshot ? snapshot->size() : items.size(); }
};

using PyQuadIter = BorrowedObject<QuadCursor>;

[[nodiscard]] PyResult<PyObject*> quad_iter_self(PyObject* self) { return Py_NewRef(self); }

// Raises StopIteration once the items are exhausted.
[[nodiscard]] PyResult<PyObject*> quad_iter_next(PyObject* self) {
  const ExclusiveBorrow borrow = KORVAN_TRY(borrow_exclusive<PyQuadIter>(quad_iter_class, self));
  QuadCursor& cursor = as<PyQuadIter>(self)->value;
  if (cursor.position >= cursor.size()) {
    PyObject* stop = PyObject_CallNoArgs(PyExc_StopIteration);
    if (stop == nullptr) return fetched();
    return std::unexpected(PyErr::from_object(stop));
  }
  const size_t at = cursor.position++;
  if (cursor.snapshot) return py_new_quad(cursor.snapshot->record(at));
  return py_new_quad(cursor.items[at]);
}

const PyType_Slot quad_iter_slots[] = {
    {Py_tp_iter, reinterpret_cast<void*>(unary_entry<quad_iter_self>)},
    {Py_tp_iternext, reinterpret_cast<void*>(unary_entry<quad_iter_next>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyQuadIter>>)},
    {0, nullptr},
};

const ClassDef quad_iter_def = {
    "builtins.QuadIter", "An iterator over the quads a store or dataset held when it was iterated.",
    sizeof(PyQuadIter),  0,
    quad_iter_slots,
};

}  // namespace

NativeClass quad_iter_class(quad_iter_def);

[[nodiscard]] PyResult<PyObject*> py_new_quad_iter(std::vector<rdf_core::OwnedQuadRecord> records) {
  return new_instance<PyQuadIter>(quad_iter_class, QuadCursor{std::move(records), {}, 0});
}

[[nodiscard]] PyResult<PyObject*> py_new_snapshot_quad_iter(
    std::shared_ptr<const rdf_core::RdfDataset> snapshot) {
  QuadCursor cursor;
  cursor.snapshot.emplace(std::move(snapshot));
  return new_instance<PyQuadIter>(quad_iter_class, std::move(cursor));
}

}  // namespace korvan::py
