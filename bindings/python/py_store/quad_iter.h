// `QuadIter`: the iterator that iterating a store returns. It owns a list of quads copied at
// the moment of the call, so later changes to the store do not reach it; `__next__` hands out
// each item as a new `Quad`.
#ifndef KORVAN_BINDINGS_PYTHON_PY_STORE_QUAD_ITER_H_
#define KORVAN_BINDINGS_PYTHON_PY_STORE_QUAD_ITER_H_

#include <Python.h>

#include <vector>

#include "bindings/python/py_error.h"
#include "bindings/python/type_object.h"
#include "rdf-core/terms/quad_term.h"

namespace korvan::py {

extern NativeClass quad_iter_class;

// A new iterator over `records`, at its first item.
PyResult<PyObject*> py_new_quad_iter(std::vector<rdf_core::OwnedQuadRecord> records);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_QUAD_ITER_H_
