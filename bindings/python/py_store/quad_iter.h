// `QuadIter`: the iterator that iterating a store or a dataset returns; `__next__` hands out
// each item as a new `Quad`, and later changes to the store or dataset do not reach it.
//
// A dataset's iterator owns a list of its quads copied at the moment of the call. A store's
// iterator holds a frozen snapshot of the store instead (shared, never copied: the freeze a
// store keeps until its next edit, which the validation capsule and a checkpoint reuse) and
// turns one row into a quad per step, so the first quad comes at once and memory stays flat
// however large the store.
#ifndef KORVAN_BINDINGS_PYTHON_PY_STORE_QUAD_ITER_H_
#define KORVAN_BINDINGS_PYTHON_PY_STORE_QUAD_ITER_H_

#include <Python.h>

#include <memory>
#include <vector>

#include "bindings/python/py_error.h"
#include "bindings/python/type_object.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/quad_term.h"

namespace korvan::py {

extern NativeClass quad_iter_class;

// A new iterator over `records`, at its first item.
[[nodiscard]] PyResult<PyObject*> py_new_quad_iter(std::vector<rdf_core::OwnedQuadRecord> records);

// A new iterator over the rows of a store's frozen snapshot, in the order a store with that
// snapshot as its base and no changes reads them: its quads, its reifier rows as rdf:reifies
// statements, then its annotation statements.
[[nodiscard]] PyResult<PyObject*> py_new_snapshot_quad_iter(
    std::shared_ptr<const rdf_core::RdfDataset> snapshot);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_QUAD_ITER_H_
