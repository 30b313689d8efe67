// Freezing a frozen dataset again: the dataset a freeze of a mutable state with an empty delta
// builds from the state's base.
//
// Such a freeze numbers the base's terms in the order a copy first meets them (the base's rows in
// their stored order, each row's subject, predicate, object and graph, a literal's datatype
// before the literal, a triple term's parts before it, then the named graphs by base id), keeps
// only the terms it meets, and sorts the renumbered rows. `refreeze_base` computes that result
// straight from the base: one walk over the stored rows numbers the terms and copies each term
// into the new table when it first meets it (texts copied once, in the new order), and since a
// base's rows of one subject stay together under any numbering, the rows are put in order by
// ordering the subjects' runs and sorting each short run, with no sort of the whole table.
//
//   if (std::shared_ptr<const RdfDataset> again = internal::refreeze_base(*base)) ...
#ifndef KORVAN_RDF_CORE_MUTABLE_INTERNAL_REFREEZE_H_
#define KORVAN_RDF_CORE_MUTABLE_INTERNAL_REFREEZE_H_

#include <memory>

#include "rdf-core/dataset/rdf_dataset.h"

namespace korvan::rdf_core::internal {

// The dataset a freeze of a state with an empty delta over `base` builds, the same to the last
// byte; nullptr for a base with reifier or annotation rows or with source locations, whose
// freeze takes another path.
std::shared_ptr<const RdfDataset> refreeze_base(const RdfDataset& base);

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_MUTABLE_INTERNAL_REFREEZE_H_
