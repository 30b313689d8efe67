// The validation-dataset capsule: how a store hands a frozen snapshot of itself to the SHACL
// entry points.
//
// The capsule is named "korvan-validation-dataset"; its pointer is a small heap record holding
// one counted reference to the snapshot, dropped by the capsule's destructor. The dataset it
// names never changes, whatever happens to the store afterwards.
//
//   PyResult<PyObject*> capsule = new_validation_dataset_capsule(std::move(snapshot));
//   PyResult<const ValidationDataset*> held = validation_dataset_from_capsule(object);
//   const rdf_core::RdfDataset& dataset = *(*held)->dataset;
#ifndef KORVAN_BINDINGS_PYTHON_DATASET_CAPSULE_H_
#define KORVAN_BINDINGS_PYTHON_DATASET_CAPSULE_H_

#include <Python.h>

#include <memory>

#include "bindings/python/py_error.h"
#include "rdf-core/dataset/rdf_dataset.h"

namespace korvan::py {

inline constexpr char kValidationDatasetCapsuleName[] = "korvan-validation-dataset";

struct ValidationDataset {
  std::shared_ptr<const rdf_core::RdfDataset> dataset;
};

// A new capsule holding `dataset`.
[[nodiscard]] PyResult<PyObject*> new_validation_dataset_capsule(
    std::shared_ptr<const rdf_core::RdfDataset> dataset);

// The record held by a capsule of that name, valid while the capsule object lives. A capsule of
// another name, or an object that is not a capsule, gives the interpreter's ValueError.
[[nodiscard]] PyResult<const ValidationDataset*> validation_dataset_from_capsule(PyObject* object);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_DATASET_CAPSULE_H_
