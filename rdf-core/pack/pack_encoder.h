// Packing a frozen dataset into a "KORVPCK1" container (pack_container.h).
//
// The dictionary holds exactly the terms of the quads, of the reifier and annotation rows,
// `rdf:reifies` when there are reifier rows, and, transitively, the datatype of every literal
// and the parts of every triple term among them, so that no section names a term the dictionary
// lacks. Each section is read back by its own reader before the next is written; the capability
// flags come from the re-read sections, and the header carries the SHA-256 of the dataset's
// canonical N-Quads (RDFC-1.0 over the overlay, `try_canonicalize`).
//
//   std::expected<std::vector<uint8_t>, PackContainerError> bytes = pack_encode_dataset(*ds);
//
// A dataset whose terms do not export is refused with `SourceViewNotReady`, one that cannot be
// canonicalized with `Canonicalization`. The dataset is only read.
#ifndef KORVAN_RDF_CORE_PACK_PACK_ENCODER_H_
#define KORVAN_RDF_CORE_PACK_PACK_ENCODER_H_

#include <cstdint>
#include <expected>
#include <vector>

#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/pack/pack_container.h"

namespace korvan::rdf_core {

[[nodiscard]] std::expected<std::vector<uint8_t>, PackContainerError> pack_encode_dataset(
    const RdfDataset& dataset);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_PACK_PACK_ENCODER_H_
