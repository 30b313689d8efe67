// Offline JSON-LD contexts of projection configurations: the context a produced document will
// declare, with the compact terms its producer may use, validated when the configuration is read
// and compiled once, offline.
//
//   auto ctx = compile_offline_jsonld_context(lex::JsonValue::string("https://schema.org/"),
//                                             {{"name", "https://schema.org/name"}});
//   // ctx->compiled defines "name"; a bad record is a lex::ConfigError
#ifndef KORVAN_RDF_JSONLD_CONTEXT_OFFLINE_CONTEXT_H_
#define KORVAN_RDF_JSONLD_CONTEXT_OFFLINE_CONTEXT_H_

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lex/json/config_decode.h"
#include "lex/json/json_value.h"
#include "rdf/jsonld/context/context_records.h"
#include "rdf/jsonld/jsonld_diagnostic.h"

namespace korvan::rdf {

struct OfflineJsonLdContext {
  // As configured, object members sorted (a repeated key keeping its later value).
  lex::JsonValue value;
  // Compact term -> absolute IRI, in byte order of the terms.
  std::map<std::string, std::string, std::less<>> definitions;
  SharedJsonLdContext compiled;
};

[[nodiscard]] std::expected<OfflineJsonLdContext, lex::ConfigError> compile_offline_jsonld_context(
    lex::JsonValue value, std::map<std::string, std::string, std::less<>> definitions);

// An absolute IRI, a non-empty object without "@import", or a non-empty array of those.
[[nodiscard]] std::expected<void, lex::ConfigError> check_offline_context_value(
    const lex::JsonValue& value);

// The (term, IRI) pairs that define terms: those whose term holds no ":".
std::vector<std::pair<std::string, std::string>> offline_term_members(
    const std::map<std::string, std::string, std::less<>>& definitions);

[[nodiscard]] JsonLdResult<SharedJsonLdContext> compile_offline_term_definitions(
    std::string_view json);

lex::ConfigError offline_compile_error(const lex::RdfDiagnostic& diagnostic);

// "{label} must be an absolute IRI: {code}: {reason}" unless `iri` is an absolute IRI.
[[nodiscard]] std::expected<void, lex::ConfigError> projection_validate_absolute_iri(
    std::string_view iri, std::string_view label);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_CONTEXT_OFFLINE_CONTEXT_H_
