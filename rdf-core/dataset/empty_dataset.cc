// See empty_dataset.h.
#include "rdf-core/dataset/empty_dataset.h"

#include "base/try.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/dataset/dataset_validation.h"

namespace korvan::rdf_core {

[[nodiscard]] std::expected<std::shared_ptr<const RdfDataset>, std::string>
frozen_dataset_new_empty() {
  auto valid = dataset_builder_validate(RdfDatasetBuilder());
  if (!valid) return std::unexpected(valid.error().to_string());
  return dataset_builder_freeze(std::move(*valid));
}

[[nodiscard]] std::expected<MutableDatasetState, std::string> mutable_dataset_new_empty() {
  auto base = KORVAN_TRY(frozen_dataset_new_empty());
  return MutableDatasetState(std::move(base));
}

}  // namespace korvan::rdf_core
