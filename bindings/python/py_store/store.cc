// `Store`: the in-memory quad store with add, remove, checkpoint, change_size and loading.
#include "bindings/python/py_store/store.h"

#include <utility>

#include "bindings/python/frame.h"
#include "bindings/python/py_store/dump.h"
#include "bindings/python/py_store/load.h"
#include "bindings/python/py_store/quad_store.h"
#include "rdf-core/mutable/mutable_dataset_freeze.h"

namespace korvan::py {
namespace {

PyResult<PyObject*> store_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return quad_store_new(type, args, kwargs, "Store");
}

PyResult<PyObject*> store_add(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  PyResult<PyObject*> slot = extract_quad_slot("Store.add", args, nargs, kwnames);
  if (!slot) return std::unexpected(std::move(slot.error()));
  PyResult<ExclusiveBorrow> borrow = borrow_exclusive<PyQuadStore>(quad_store_class, self);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  PyResult<rdf_core::OwnedQuad> quad = quad_argument(*slot);
  if (!quad) return std::unexpected(std::move(quad.error()));
  auto inserted = store_state(self).dataset.insert_quad(*quad);
  if (!inserted) return std::unexpected(mutable_dataset_error_to_py(inserted.error()));
  Py_RETURN_NONE;
}

PyResult<PyObject*> store_remove(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  PyResult<PyObject*> slot = extract_quad_slot("Store.remove", args, nargs, kwnames);
  if (!slot) return std::unexpected(std::move(slot.error()));
  PyResult<ExclusiveBorrow> borrow = borrow_exclusive<PyQuadStore>(quad_store_class, self);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  PyResult<rdf_core::OwnedQuad> quad = quad_argument(*slot);
  if (!quad) return std::unexpected(std::move(quad.error()));
  store_state(self).dataset.remove_quad(*quad);
  Py_RETURN_NONE;
}

PyResult<PyObject*> store_checkpoint(PyObject* self) {
  PyResult<ExclusiveBorrow> borrow = borrow_exclusive<PyQuadStore>(quad_store_class, self);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  rdf_core::MutableDatasetState& state = store_state(self).dataset;
  auto done = detach([&state] { return rdf_core::mutable_dataset_checkpoint(state); });
  if (!done) {
    return std::unexpected(value_error("store checkpoint failed: " + done.error().to_string()));
  }
  Py_RETURN_NONE;
}

PyResult<PyObject*> store_change_size(PyObject* self) {
  PyResult<SharedBorrow> borrow = borrow_shared<PyQuadStore>(quad_store_class, self);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  rdf_core::ChangeSize size = store_state(self).dataset.change_size();
  PyObject* pair = Py_BuildValue("(KK)", static_cast<unsigned long long>(size.inserted),
                                 static_cast<unsigned long long>(size.suppressed));
  if (pair == nullptr) return fetched();
  return pair;
}

constexpr LoadFlavor kStoreLoad{"Store.load", "load error: "};
constexpr LoadFlavor kStoreBulkLoad{"Store.bulk_load", "load error: "};

constexpr DumpFlavor kStoreDump{"Store.dump", "dump error: "};

PyMethodDef store_methods[] = {
    {"add", fastcall_meth<store_add>(), kMethodFlags,
     "add($self, quad)\n--\n\n"
     "Add a single quad.\n\n"
     "Raises ValueError if the quad carries a relative IRI in any position (its own terms, a "
     "literal's datatype, or one nested in a quoted triple): a Store mutated this way is handed "
     "terms, never a document, so there is no base in scope and Korvan invents none; resolve "
     "the IRI first. The message leads with the shared `iri-relative-no-base` diagnostic code."},
    {"remove", fastcall_meth<store_remove>(), kMethodFlags,
     "remove($self, quad)\n--\n\n"
     "Remove a single quad; a no-op if the quad is absent, matching the RDFLib `Graph.remove` "
     "contract, which silently ignores misses."},
    {"load", fastcall_meth<load_method<kStoreLoad>>(), kMethodFlags,
     "load($self, input=None, format=None, *, path=None, base=None)\n--\n\n"
     "Load RDF into the store.\n\n"
     "Give either `input` (bytes or str data) or the keyword `path` (a file to read), not both, "
     "together with `format` (an RdfFormat). Returns the document's prefix map from the same "
     "parse: the `@prefix` / `PREFIX` bindings a Turtle or TriG document left in force at its "
     "end, as `(prefix, namespace)` pairs sorted by prefix, each namespace resolved. A load is "
     "all or nothing: on any error the store is left as it was."},
    {"bulk_load", fastcall_meth<load_method<kStoreBulkLoad>>(), kMethodFlags,
     "bulk_load($self, input=None, format=None, *, path=None, base=None)\n--\n\n"
     "An alias of `load`: bulk loading is not a different semantics, so the in-memory store "
     "path is identical."},
    {"dump", fastcall_meth<dump_method<kStoreDump>>(), kMethodFlags,
     "dump($self, output=None, format=None, *, from_graph=None, jsonld_options=None, "
     "jsonld_context=None, yaml_schema_url=None, base=None)\n--\n\n"
     "Dump the whole store (or one graph, via `from_graph`) in `format`.\n\n"
     "When `output` (a file-like with `.write`) is given the bytes are written to it and None is "
     "returned; otherwise the bytes are returned directly. `base` is the document base the "
     "output is written under, the egress mirror of `load`'s: a syntax that can express a base "
     "writes it and relativizes against it, one that cannot emits absolute IRIs, and a base that "
     "is not an absolute IRI is a hard failure whatever the format. The statement layer is "
     "`StatementLayer::Emit`, because a dump carries a user's own store out and back, so its "
     "RDF 1.2 reifier and annotation rows must survive: `Project` would silently thin the data, "
     "and a format with no surface for them fails closed instead."},
    {"checkpoint", noargs_meth<store_checkpoint>(), METH_NOARGS,
     "checkpoint($self)\n--\n\n"
     "Fold everything mutated so far into the store's BASE, leaving the copy-on-write delta "
     "empty, with the store's contents unchanged.\n\n"
     "A fresh store has an empty base, so without a checkpoint the delta of a store loaded with "
     "a million triples is those million triples, and "
     "`korvan.shapes.PreparedShapes.validate_store_changes` would re-validate the whole graph. "
     "Checkpoint after loading, then mutate, and the delta is exactly the mutation. The call is "
     "cheap once after a bulk load and expensive in a tight mutation loop, because it is a real "
     "compaction (the base is rebuilt), which is why it is an explicit act and not something "
     "`add` does. Raises ValueError if the store cannot be frozen."},
    {"change_size", noargs_meth<store_change_size>(), METH_NOARGS,
     "change_size($self)\n--\n\n"
     "The number of quads the store has ADDED since the last `checkpoint`, and the number it "
     "has REMOVED, as a pair.\n\n"
     "This is the size of the change that `validate_store_changes` expands, so a caller can see "
     "whether a checkpoint is due, or whether a mutation landed, without validating anything."},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot store_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<store_new>)},
    {Py_tp_methods, store_methods},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyQuadStore>>)},
    {0, nullptr},
};

const ClassDef store_def = {
    "builtins.Store",
    "Store()\n--\n\n"
    "An in-memory RDF 1.2 quad store with SPARQL (`Store`).\n\n"
    "The query, UPDATE, iteration and validation-capsule surface belongs to the base class "
    "`QuadStore` and is shared with `MutableDataset`.",
    sizeof(PyQuadStore),
    0,
    store_slots,
    &quad_store_class,
};

}  // namespace

NativeClass store_class(store_def);

}  // namespace korvan::py
