// Reading JSON-LD 1.1 (with triple terms and annotations) into a frozen dataset.
//
// `parse_jsonld` reads the text as JSON (members sorted, repeated names refused), compiles the
// initial context from the innermost base of the caller's scope, expands every top-level entry
// into a node map, flattens it, emits statements and builds the dataset. No context is ever
// fetched: a context named by IRI must come from the offline registry, which reading leaves
// empty. On success the caller's base scope follows the document's base ("@base" of the last
// top-level context); on failure it is left as it was.
//
//   iri::BaseStack bases;   // or seeded with the caller's base
//   auto dataset = parse_jsonld(R"({"@id": "http://e/a", "http://e/p": 1})", bases);
#ifndef KORVAN_RDF_JSONLD_JSONLD_READER_H_
#define KORVAN_RDF_JSONLD_JSONLD_READER_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hash/flat_hash_map.h"
#include "iri/base_scope.h"
#include "lex/json/json_value.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf/jsonld/context/context_records.h"
#include "rdf/jsonld/jsonld_diagnostic.h"

namespace korvan::rdf {

// The limits of a JSON-LD document read as JSON.
inline constexpr uint64_t kJsonLdDocumentMaxBytes = uint64_t{1} << 32;
inline constexpr uint64_t kJsonLdDocumentMaxDepth = 128;
inline constexpr uint64_t kJsonLdDocumentMaxValues = 33554432;

using JsonLdDatasetResult = JsonLdResult<std::shared_ptr<const rdf_core::RdfDataset>>;

[[nodiscard]] JsonLdDatasetResult parse_jsonld(std::string_view text, iri::BaseStack& bases);

// The document (members sorted) expanded under `initial`, flattened, emitted and frozen.
[[nodiscard]] JsonLdDatasetResult jsonld_to_dataset(const lex::JsonValue& document,
                                                    const SharedJsonLdContext& initial);

// Adds every string value of at least two bytes that begins with "_:".
void collect_blank_labels(const lex::JsonValue& document, hash::FlatHashSet<std::string>& labels);

// Parses the text with the optional base as the caller's base; the first diagnostic as is.
[[nodiscard]] JsonLdDatasetResult jsonld_parse_text_with_base(std::string_view text,
                                                              std::optional<std::string_view> base);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_JSONLD_READER_H_
