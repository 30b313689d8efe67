// The Python store classes `Store` and `MutableDataset`, both derived from `QuadStore`
// (quad_store.h), whose methods are one set parameterised by class (store.cc); their iteration
// returns a `QuadIter` (quad_iter.h).
#ifndef KORVAN_BINDINGS_PYTHON_PY_STORE_STORE_H_
#define KORVAN_BINDINGS_PYTHON_PY_STORE_STORE_H_

#include "bindings/python/type_object.h"

namespace korvan::py {

extern NativeClass store_class;
extern NativeClass mutable_dataset_class;

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_STORE_H_
