// The inverse context of JSON-LD 1.1: from an IRI back to the terms that map to it, by
// container, type and language, for IRI compaction.
//
// Terms are visited shortest first (in characters, then by bytes), and the first term to claim a
// key keeps it, so the same term definitions always give the same inverse context.
//
//   InverseContext inv = build_inverse_context(ctx->active());
//   inv.entries.at("http://schema.org/name").at("@none").type_map.at("@none");   // "name"
#ifndef KORVAN_RDF_JSONLD_CONTEXT_INVERSE_CONTEXT_H_
#define KORVAN_RDF_JSONLD_CONTEXT_INVERSE_CONTEXT_H_

#include <functional>
#include <map>
#include <string>

#include "rdf/jsonld/context/context_records.h"

namespace korvan::rdf {

struct InverseTermMaps {
  std::map<std::string, std::string, std::less<>> type_map;
  std::map<std::string, std::string, std::less<>> language_map;
  std::map<std::string, std::string, std::less<>> any_map;
};

struct InverseContext {
  // IRI mapping -> container key -> maps.
  std::map<std::string, std::map<std::string, InverseTermMaps, std::less<>>, std::less<>> entries;
};

// The keywords of the container mapping in byte order, concatenated; "@none" when empty.
std::string inverse_container_key(JsonLdContainerSet containers);

InverseContext build_inverse_context(const JsonLdActiveContext& active);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_CONTEXT_INVERSE_CONTEXT_H_
