// Freezing a mutable dataset into one new frozen dataset, and checkpoint / compact.
//
// `mutable_dataset_freeze` reads the state through a delta view and copies the view's three
// layers, in layer order, into a fresh builder: every term is imported once (its new id follows
// the order in which the copy first meets it), then the named graphs and the source locations of
// the kept base quads. The snapshot shares nothing with the base. Freezing needs shared access
// only; the state changes only in its counters. A state not edited since its last freeze hands
// back that freeze's snapshot, which is exactly what freezing again would build.
//
//   auto snapshot = mutable_dataset_freeze(state);          // or the "view-retention-limit" error
//   auto ok = mutable_dataset_checkpoint(state);            // the snapshot becomes the new base
#ifndef KORVAN_RDF_CORE_MUTABLE_DATASET_FREEZE_H_
#define KORVAN_RDF_CORE_MUTABLE_DATASET_FREEZE_H_

#include <expected>
#include <memory>

#include "lex/diagnostic.h"
#include "rdf-core/mutable_dataset.h"
#include "rdf-core/rdf_dataset.h"

namespace korvan::rdf_core {

// The effective set of `state` as a new frozen dataset, or the view build's diagnostic.
std::expected<std::shared_ptr<const RdfDataset>, lex::RdfDiagnostic> mutable_dataset_freeze(
    const MutableDatasetState& state);

// Freezes the state and replaces it by a fresh one over the snapshot with an empty delta (change
// size (0, 0), counters 0). On failure the state is left as it was.
std::expected<void, lex::RdfDiagnostic> mutable_dataset_checkpoint(MutableDatasetState& state);

// The same operation under the name the dataset object uses.
inline std::expected<void, lex::RdfDiagnostic> mutable_dataset_compact(MutableDatasetState& state) {
  return mutable_dataset_checkpoint(state);
}

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_MUTABLE_DATASET_FREEZE_H_
