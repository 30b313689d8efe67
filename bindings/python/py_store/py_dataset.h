// `Dataset`: the plain quad set of the Python surface, kept in insertion order, whose purpose
// is RDFC-1.0 canonicalization of blank-node labels.
//
//   ds = Dataset([q1, q2, q1])          # two quads: a repeated quad is dropped
//   ds.add(q3)
//   ds.canonicalize(CanonicalizationAlgorithm.RDFC_1_0)   # labels c14n0, c14n1, ... in place
//
// Every quad is checked for absolute IRIs as it comes in (the constructor and `add`), with the
// check every other ingress uses, because a dataset has no term table whose interner would
// refuse a relative IRI. Duplicates are found through a hash index, so building a dataset is
// linear in its size.
#ifndef KORVAN_BINDINGS_PYTHON_PY_STORE_PY_DATASET_H_
#define KORVAN_BINDINGS_PYTHON_PY_STORE_PY_DATASET_H_

#include "bindings/python/type_object.h"

namespace korvan::py {

extern NativeClass dataset_class;

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_PY_DATASET_H_
