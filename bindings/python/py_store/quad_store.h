// The native state shared by the Python store classes, and the reads over it.
//
// `QuadStore` is the base class of `Store` and `MutableDataset`; every instance of the three
// has the layout `PyQuadStore`: the object header, a `QuadStoreState` (the copy-on-write
// `MutableDatasetState` and the counter that hands each load its blank-node scope) and the
// borrow flag that guards the state. The base class carries the reads both subclasses share:
// the quad count (`len`), iteration and the validation capsule.
//
//   PyResult<SharedBorrow> read = borrow_shared<PyQuadStore>(quad_store_class, self);
//   std::vector<OwnedQuadRecord> all = store_quads_as_records(store_state(self).dataset);
#ifndef KORVAN_BINDINGS_PYTHON_PY_STORE_QUAD_STORE_H_
#define KORVAN_BINDINGS_PYTHON_PY_STORE_QUAD_STORE_H_

#include <Python.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "bindings/python/py_error.h"
#include "bindings/python/py_store/load_scope.h"
#include "bindings/python/type_object.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/terms/quad_term.h"

namespace korvan::py {

struct QuadStoreState {
  rdf_core::MutableDatasetState dataset;
  LoadScopeCounter load_scope;
};

using PyQuadStore = BorrowedObject<QuadStoreState>;

extern NativeClass quad_store_class;

inline QuadStoreState& store_state(PyObject* self) { return as<PyQuadStore>(self)->value; }

// The `tp_new` body of `Store()` and `MutableDataset()`: no arguments, an empty state.
[[nodiscard]] PyResult<PyObject*> quad_store_new(PyTypeObject* type, PyObject* args,
                                                 PyObject* kwargs, const char* name);

// Every effective quad of `state`, as Python-side records: the base's unsuppressed quads, then
// its reifier bindings as rdf:reifies statements and its annotation statements, then the
// inserted rows in insertion order.
std::vector<rdf_core::OwnedQuadRecord> store_quads_as_records(
    const rdf_core::MutableDatasetState& state);

// A new list of new `Quad` objects, one per record (records consumed).
[[nodiscard]] PyResult<PyObject*> quad_records_to_list(
    std::vector<rdf_core::OwnedQuadRecord> records);

// The one `quad` argument of add, remove and contains (borrowed).
[[nodiscard]] PyResult<PyObject*> extract_quad_slot(const char* function, PyObject* const* args,
                                                    Py_ssize_t nargs, PyObject* kwnames);
// The engine quad of a `Quad` object, its blank nodes in scope 0; anything else is the
// TypeError naming 'Quad' with the note naming `quad`.
[[nodiscard]] PyResult<rdf_core::OwnedQuad> quad_argument(PyObject* object);

// The ValueError of a refused insert: its code, ": ", its text.
PyErr mutable_dataset_error_to_py(const rdf_core::MutableDatasetError& error);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_QUAD_STORE_H_
