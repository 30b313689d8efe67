// Writing a store as one RDF document: the road shared by `Store.dump`, `MutableDataset.dump`
// and `QuadStore.dump_with_loss`.
//
// A dump checks its arguments, takes a shared borrow of the store and, with the interpreter
// detached, collects the store's quads (the selected graph's only, written as the document's
// default graph, when a graph is selected), builds a frozen dataset from them verbatim and
// serializes it. The document is returned as bytes, or offered to `output.write` until the
// whole document has been taken.
//
//   constexpr DumpFlavor kFlavor{"Store.dump", "dump error: "};
//   PyMethodDef def = {"dump", fastcall_meth<dump_method<kFlavor>>(), kMethodFlags, "dump(...)"};
#ifndef KORVAN_BINDINGS_PYTHON_PY_STORE_DUMP_H_
#define KORVAN_BINDINGS_PYTHON_PY_STORE_DUMP_H_

#include <Python.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "bindings/python/py_error.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/dataset/rdf_dataset.h"

namespace korvan::py {

struct DumpFlavor {
  // "Store.dump" or "MutableDataset.dump": the name in argument errors.
  const char* function;
  // Put before the text of a dataset-build failure: "dump error: " on a Store, "" on a
  // MutableDataset.
  const char* build_error_prefix;
};

// The store's quads (all graphs, or with `default_graph_only` the default graph's) as a frozen
// dataset built verbatim: the dataset dataset_from_quads_verbatim builds from those quads as
// records, made without the records, each distinct term converted once.
[[nodiscard]] std::expected<std::shared_ptr<const rdf_core::RdfDataset>, std::string>
store_dataset_verbatim(const rdf_core::MutableDatasetState& state, bool default_graph_only);

// The body of the dump methods, `self` an instance of a store class.
[[nodiscard]] PyResult<PyObject*> store_dump(const DumpFlavor& flavor, PyObject* self,
                                             PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames);

// A dump method of one flavor: `fastcall_meth<dump_method<kFlavor>>()`.
template <const DumpFlavor& kFlavor>
[[nodiscard]] PyResult<PyObject*> dump_method(PyObject* self, PyObject* const* args,
                                              Py_ssize_t nargs, PyObject* kwnames) {
  return store_dump(kFlavor, self, args, nargs, kwnames);
}

// The body of `dump_with_loss`: the whole store in one format, as a `SerializeLoss`.
[[nodiscard]] PyResult<PyObject*> store_dump_with_loss(PyObject* self, PyObject* const* args,
                                                       Py_ssize_t nargs, PyObject* kwnames);

// Offers `bytes` to `output.write` until every byte was taken: a write that reports fewer bytes
// gets the rest offered again. A write that raises, returns something other than an int,
// returns 0 or a negative count while bytes remain, or claims more than it was offered, ends
// the call with an error, so a document is never silently cut short. `whole`, when given, is a
// bytes object holding exactly `bytes`: it is the first offer, so the document is not copied.
[[nodiscard]] PyResult<void> py_output_write_all(PyObject* output, std::string_view bytes,
                                                 PyObject* whole = nullptr);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_DUMP_H_
