// The empty frozen dataset that a new store or mutable dataset starts from, and that state.
//
// A new store's base is a real frozen dataset with no terms, quads, reifiers, annotations or
// locations, made through the same validate-then-freeze path as every other dataset, so the
// first query of an empty store needs no special case.
//
//   auto base = frozen_dataset_new_empty();
//   if (!base) raise_value_error(base.error());
//   auto state = mutable_dataset_new_empty();   // the state of `Store()` and `MutableDataset()`
#ifndef KORVAN_RDF_CORE_DATASET_EMPTY_DATASET_H_
#define KORVAN_RDF_CORE_DATASET_EMPTY_DATASET_H_

#include <expected>
#include <memory>
#include <string>

#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/dataset/rdf_dataset.h"

namespace korvan::rdf_core {

// Validates and freezes an empty builder. A validation diagnostic (which an empty builder does
// not produce) is returned as its display text, the message of the caller's ValueError.
[[nodiscard]] std::expected<std::shared_ptr<const RdfDataset>, std::string>
frozen_dataset_new_empty();

// A new mutable dataset state: a fresh empty frozen base and an empty delta, every counter 0.
// Fails only as `frozen_dataset_new_empty` does.
[[nodiscard]] std::expected<MutableDatasetState, std::string> mutable_dataset_new_empty();

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_DATASET_EMPTY_DATASET_H_
