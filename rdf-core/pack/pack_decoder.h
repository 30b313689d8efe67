// Turning a parsed packed container back into a dataset builder.
//
// `pack_decode_view` imports every quad (through the section scan), reifier row, annotation row
// and named graph of the container into a new `RdfDatasetBuilder`, each dictionary entry once.
// The builder is neither validated nor frozen: the caller builds it (dataset_builder_build) and,
// when it verifies the pack, compares the canonical identity of the result with the header's
// (`pack_restore_dataset` does all of it).
//
//   std::expected<PackedContainer, PackContainerError> c = pack_container_parse(bytes);
//   std::expected<RdfDatasetBuilder, lex::RdfDiagnostic> b = pack_decode_view(*c);
#ifndef KORVAN_RDF_CORE_PACK_PACK_DECODER_H_
#define KORVAN_RDF_CORE_PACK_PACK_DECODER_H_

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "lex/diagnostic.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/pack/pack_container.h"

namespace korvan::rdf_core {

// The builder holding everything the container describes, or the diagnostic "source-read"
// "dataset import exceeds resident address capacity" for 2^32 terms or more.
[[nodiscard]] std::expected<RdfDatasetBuilder, lex::RdfDiagnostic> pack_decode_view(
    const PackedContainer& container);

// Parses, decodes and freezes a pack; with `verify_identity` also recomputes the canonical
// identity and refuses a mismatch. Every refusal is one message.
[[nodiscard]] std::expected<std::shared_ptr<const RdfDataset>, std::string> pack_restore_dataset(
    std::span<const uint8_t> bytes, bool verify_identity);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_PACK_PACK_DECODER_H_
