// Term definitions: creating one definition of a local context (cycles, limits, keywords,
// protected terms), reading its members ("@id", "@type", "@reverse", "@container", ...), and the
// two IRI derivations that may define other terms of the same local context first.
//
// Every definition and every expansion is charged to the compilation's work counter, and
// dependency chains are bounded by the depth limit, so a hostile context cannot run away.
#ifndef KORVAN_RDF_JSONLD_CONTEXT_TERM_DEFINITION_H_
#define KORVAN_RDF_JSONLD_CONTEXT_TERM_DEFINITION_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "lex/json/json_value.h"
#include "rdf/jsonld/context/context_compile.h"
#include "rdf/jsonld/context/context_records.h"

namespace korvan::rdf {

// Per local context: false while a term's definition is being built, true once it is done.
using DefinedTerms = std::map<std::string, bool, std::less<>>;

// The arguments every term-definition step passes on unchanged.
struct TermDefinitionScope {
  JsonLdContextState& state;
  JsonLdActiveContext& active;
  // The members of the local context, sorted by key.
  const lex::JsonObject& local;
  bool protected_default;
  const std::optional<std::string>& base_url;
  DefinedTerms& defined;
};

[[nodiscard]] JsonLdResult<void> create_term_definition(
    JsonLdContextState& state, JsonLdActiveContext& active, const lex::JsonObject& local,
    const std::string& term, bool protected_default, const std::optional<std::string>& base_url,
    DefinedTerms& defined, uint64_t depth);

// Vocabulary-relative expansion of a value inside a context; never resolved against "@base".
[[nodiscard]] JsonLdResult<std::string> expand_iri_in_context(TermDefinitionScope& scope,
                                                              const std::string& value,
                                                              uint64_t depth);

// The IRI mapping of a term without a usable "@id".
[[nodiscard]] JsonLdResult<std::string> derive_term_iri_mapping(TermDefinitionScope& scope,
                                                                const std::string& term,
                                                                uint64_t depth);

[[nodiscard]] JsonLdResult<void> check_term_iri_mapping(std::string_view term,
                                                        std::string_view value);

[[nodiscard]] JsonLdResult<void> check_blank_or_absolute_iri(std::string_view value,
                                                             std::string_view label);

[[nodiscard]] JsonLdResult<JsonLdTermDefinition> build_term_definition(TermDefinitionScope& scope,
                                                                       const std::string& term,
                                                                       lex::JsonValue value,
                                                                       uint64_t depth);

[[nodiscard]] JsonLdResult<JsonLdContainerSet> parse_container_mapping(std::string_view term,
                                                                       const lex::JsonValue& value);

[[nodiscard]] JsonLdResult<void> check_container_combination(std::string_view term,
                                                             JsonLdContainerSet kinds);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_CONTEXT_TERM_DEFINITION_H_
