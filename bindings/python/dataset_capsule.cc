#include "bindings/python/dataset_capsule.h"

#include <utility>

#include "bindings/python/frame.h"

namespace korvan::py {
namespace {

void release_capsule(PyObject* capsule) {
  frame_release(
      [](PyObject* object) {
        delete static_cast<ValidationDataset*>(
            PyCapsule_GetPointer(object, kValidationDatasetCapsuleName));
      },
      capsule);
}

}  // namespace

[[nodiscard]] PyResult<PyObject*> new_validation_dataset_capsule(
    std::shared_ptr<const rdf_core::RdfDataset> dataset) {
  auto record = std::make_unique<ValidationDataset>(ValidationDataset{std::move(dataset)});
  PyObject* capsule = PyCapsule_New(record.get(), kValidationDatasetCapsuleName, release_capsule);
  if (capsule == nullptr) return fetched();
  record.release();
  return capsule;
}

[[nodiscard]] PyResult<const ValidationDataset*> validation_dataset_from_capsule(PyObject* object) {
  void* pointer = PyCapsule_GetPointer(object, kValidationDatasetCapsuleName);
  if (pointer == nullptr) return fetched();
  return static_cast<const ValidationDataset*>(pointer);
}

}  // namespace korvan::py
