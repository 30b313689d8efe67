// Freezing a mutable dataset into one new frozen dataset, and checkpoint / compact.
//
// `mutable_dataset_freeze` reads the state through a delta view and copies the view's three
// layers, in layer order, into a fresh builder: every term is imported once (its new id follows
// the order in which the copy first meets it), then the named graphs and the source locations of
// the kept base quads. Freezing needs shared access only; the state changes only in its counters.
// A state not edited since its last freeze hands back that freeze's snapshot, which is exactly
// what freezing again would build; so does a state with an empty delta whose base is already in
// the form a freeze gives it. Any other empty delta over a base without statement-layer rows or
// source locations (every base a checkpoint installs, as a rule) is renumbered straight from the
// base: one walk over its stored rows numbers and copies the terms, and the rows are ordered by
// their subjects' runs (internal/refreeze.h). A state none of whose
// rows can move between the statement layers (no reifier or annotation rows in its base, no
// reifier declaration among its inserts: the common case) is frozen without building the view:
// the view's numbering and the freeze's are computed as arrays over the state's ids, every term
// is copied once, and rows are radix-sorted by subject, each step on the worker pool for large
// states; the result is the same to the last byte, whatever the number of threads.
//
// Checkpoint and compact fold the delta into a new base and then drop every view. The state is
// replaced only once the snapshot is complete, so a checkpoint that fails at any point (a refused
// admission, or memory running out while the snapshot is built) leaves it exactly as it was. The
// memory they build is not retained, so they are admitted under the view limits without the
// ceiling on auxiliary (retained) bytes. A store that took more inserts than one view may retain
// can always be checkpointed, and a query of it succeeds again once it is.
//
//   auto snapshot = mutable_dataset_freeze(state);          // or the "view-retention-limit" error
//   auto ok = mutable_dataset_checkpoint(state);            // the snapshot becomes the new base
#ifndef KORVAN_RDF_CORE_MUTABLE_MUTABLE_DATASET_FREEZE_H_
#define KORVAN_RDF_CORE_MUTABLE_MUTABLE_DATASET_FREEZE_H_

#include <expected>
#include <memory>
#include <optional>

#include "lex/diagnostic.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/mutable/view_retention.h"

namespace korvan::rdf_core {

// The effective set of `state` as a new frozen dataset, or the view build's diagnostic.
[[nodiscard]] std::expected<std::shared_ptr<const RdfDataset>, lex::RdfDiagnostic>
mutable_dataset_freeze(const MutableDatasetState& state,
                       const ViewRetentionLimits& limits = kDefaultViewRetentionLimits);

// Freezes the state and replaces it by a fresh one over the snapshot with an empty delta (change
// size (0, 0), counters 0). On failure the state is left as it was. `limits` apply without their
// auxiliary-bytes ceiling (see above).
[[nodiscard]] std::expected<void, lex::RdfDiagnostic> mutable_dataset_checkpoint(
    MutableDatasetState& state, const ViewRetentionLimits& limits = kDefaultViewRetentionLimits);

// The same operation under the name the dataset object uses.
[[nodiscard]] inline std::expected<void, lex::RdfDiagnostic> mutable_dataset_compact(
    MutableDatasetState& state, const ViewRetentionLimits& limits = kDefaultViewRetentionLimits) {
  return mutable_dataset_checkpoint(state, limits);
}

using FreezeResult = std::expected<std::shared_ptr<const RdfDataset>, lex::RdfDiagnostic>;

namespace internal {
// Whether freezing a state whose base is `dataset` and whose delta is empty would build
// `dataset` again: the copy meets its terms exactly in id order and keeps every one of them.
// One pass over the rows, no allocation beyond a small work stack.
bool refreeze_is_identity(const RdfDataset& dataset);
// The freeze by copying the view, never reusing a snapshot or the base (tests compare the two).
[[nodiscard]] std::expected<std::shared_ptr<const RdfDataset>, lex::RdfDiagnostic> freeze_by_copy(
    const MutableDatasetState& state, const ViewRetentionLimits& limits);
// The freeze computed from the state's own ids when no row of the state moves between the
// statement layers (no reifier or annotation rows in the base, no declaration among the inserted
// rows): exactly what `freeze_by_copy` gives, with every term copied once. Nothing for other
// states.
std::optional<FreezeResult> freeze_direct(const MutableDatasetState& state,
                                          const ViewRetentionLimits& limits);
}  // namespace internal

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_MUTABLE_MUTABLE_DATASET_FREEZE_H_
