// The JSON-LD options document: how a dataset is to be written as JSON-LD or YAML-LD (the mode,
// the context to compact against, the offline documents that context may import, the schema
// reference of a YAML-LD header), read into one immutable `JsonLdOptions` record.
//
//   auto options = jsonld_options_read(R"({"version": 1, "mode": "context",
//                                          "prefixes": {"ex": "http://example.org/"}})");
//   options->compiled_context->active();   // "ex" is a prefix term
//
// Members are read in byte order of their names (the document is read with its members
// sorted); every bound is checked before the work it bounds.
#ifndef KORVAN_RDF_JSONLD_CONTEXT_JSONLD_OPTIONS_H_
#define KORVAN_RDF_JSONLD_CONTEXT_JSONLD_OPTIONS_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rdf/jsonld/context/context_records.h"
#include "rdf/jsonld/jsonld_diagnostic.h"

namespace korvan::rdf {

enum class JsonLdMode : uint8_t { Expanded = 0, Context = 1, Derived = 2 };

struct JsonLdOptions {
  JsonLdMode mode = JsonLdMode::Expanded;
  // Present exactly in the mode "context".
  SharedJsonLdContext compiled_context;
  std::optional<std::string> yaml_schema_url;
};

// The fixed limits of an options document and of a prefix map.
inline constexpr uint64_t kJsonLdOptionsMaxBytes = 10485760;
inline constexpr uint64_t kJsonLdPrefixMapMaxEntries = 4096;

[[nodiscard]] JsonLdResult<JsonLdOptions> jsonld_options_read(std::string_view text);

// The context of a prefix map: one term {"@id": namespace, "@prefix": true} per prefix,
// compiled with the default limits, without a document IRI, against an empty registry.
[[nodiscard]] JsonLdResult<SharedJsonLdContext> jsonld_prefix_map_context_compile(
    const std::vector<std::pair<std::string, std::string>>& pairs);

// The check of a YAML-LD schema reference: no Unicode White_Space, and an IRI reference.
[[nodiscard]] JsonLdResult<void> check_yaml_schema_url(std::string_view value);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_CONTEXT_JSONLD_OPTIONS_H_
