// Compiling JSON-LD contexts: the entry, its limits, the offline registry, and the steps the rest
// of JSON-LD processing shares (the JSON input step, IRI checks and resolution, the context walk
// with its work and complexity charges, the canonical copy, loading registry documents).
//
// Contexts are never fetched: a context named by IRI is looked up in the caller's
// `OfflineContextRegistry` and nowhere else. Every compilation runs under a
// `JsonLdContextLimits` record whose bounds are checked before the work they bound.
//
//   auto ctx = compile_jsonld_context_default_limits(*json_parse_str(R"({"ex": "http://e/"})",
//                                                                    {}),
//                                                    std::nullopt);
//   auto inner = jsonld_compile_context_over(*ctx, local, base, /*override_protected=*/false);
#ifndef KORVAN_RDF_JSONLD_CONTEXT_CONTEXT_COMPILE_H_
#define KORVAN_RDF_JSONLD_CONTEXT_CONTEXT_COMPILE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lex/json/json_value.h"
#include "rdf/jsonld/context/context_records.h"
#include "rdf/jsonld/jsonld_diagnostic.h"

namespace korvan::rdf {

// The seven bounds of one compilation, with their defaults.
struct JsonLdContextLimits {
  // Compact canonical context text; each registry document.
  uint64_t max_document_bytes = 1048576;
  // Documents in an offline registry (checked where a registry is built).
  uint64_t max_registry_documents = 128;
  // All registry documents; distinct documents loaded by one compilation.
  uint64_t max_aggregate_bytes = 8388608;
  uint64_t max_term_definitions = 4096;
  // Context nesting, processing depth, term-definition recursion, registry document JSON depth.
  uint64_t max_depth = 64;
  // Work units of one compilation; JSON values of one registry document.
  uint64_t max_work = 262144;
  uint64_t max_definition_complexity = 131072;
};

// The limits of one JSON input step. The reader's depth is the smaller of max_depth and 128.
struct JsonInputLimits {
  uint64_t max_bytes = 0;
  uint64_t max_depth = 0;
  uint64_t max_values = 0;
};

// The state of one compilation (or one application of a local context).
struct JsonLdContextState {
  // IRIs of the registry documents being processed, outermost first.
  std::vector<std::string> remote_stack;
  std::optional<std::string> document_iri;
  std::shared_ptr<const OfflineContextRegistry> registry;
  JsonLdContextLimits limits;
  uint64_t term_definition_count = 0;
  uint64_t work_count = 0;
  uint64_t complexity_count = 0;
  uint64_t loaded_bytes = 0;
  std::map<std::string, std::shared_ptr<const lex::JsonValue>, std::less<>> loaded_documents;
  bool override_protected = false;
};

// An empty registry, shared.
std::shared_ptr<const OfflineContextRegistry> empty_offline_registry();

// Compiles a context value (an object with an "@context" member is unwrapped to that value).
[[nodiscard]] JsonLdResult<SharedJsonLdContext> compile_jsonld_context(
    const lex::JsonValue& context, std::optional<std::string_view> document_iri,
    std::shared_ptr<const OfflineContextRegistry> registry, const JsonLdContextLimits& limits);

// compile_jsonld_context with the default limits and an empty registry.
[[nodiscard]] JsonLdResult<SharedJsonLdContext> compile_jsonld_context_default_limits(
    const lex::JsonValue& context, std::optional<std::string_view> document_iri);

// Applies a local context over a compiled one and returns the new context; the parent is not
// changed. `base` resolves the local context's references (the parent's base IRI when absent);
// `override_protected` lets the local context replace protected terms. The canonical size limit
// does not apply; the inverse context is built only when compaction asks for it. With
// `propagate_default` false, a local context without "@propagate" applies to one node object
// only (the type-scoped contexts of a node): nested objects return to the context before it.
[[nodiscard]] JsonLdResult<SharedJsonLdContext> jsonld_compile_context_over(
    const SharedJsonLdContext& parent, const lex::JsonValue& local,
    std::optional<std::string_view> base, bool override_protected, bool propagate_default = true);

// Reads JSON-LD input text: the byte limit, then the JSON reader under the limits (repeated
// member names refused), then every object's members sorted by name.
[[nodiscard]] JsonLdResult<lex::JsonValue> jsonld_json_input(std::string_view text,
                                                             const JsonInputLimits& limits,
                                                             std::string_view label);

// Ok when `text` parses as an absolute IRI; else "jsonld-context-invalid".
[[nodiscard]] JsonLdResult<void> check_absolute_iri(std::string_view text, std::string_view label);

// Resolves a reference against an optional base; failures keep the IRI error's code.
[[nodiscard]] JsonLdResult<std::string> resolve_iri_reference(
    std::string_view reference, const std::optional<std::string>& base, std::string_view label);

// Walks a supplied context (or a loaded document) at `depth`: nesting, work and complexity.
[[nodiscard]] JsonLdResult<void> walk_supplied_context(JsonLdContextState& state,
                                                       const lex::JsonValue& value, uint64_t depth);

// One unit of context work.
[[nodiscard]] JsonLdResult<void> charge_context_work(JsonLdContextState& state,
                                                     std::string_view label);

// Adds to the definition-complexity counter.
[[nodiscard]] JsonLdResult<void> charge_definition_complexity(JsonLdContextState& state,
                                                              uint64_t amount,
                                                              std::string_view what);

// A copy with the members of every object sorted; a repeated member name fails.
[[nodiscard]] JsonLdResult<lex::JsonValue> canonical_context_copy(const lex::JsonValue& value);

// A registry document, loaded, read and walked once per compilation.
[[nodiscard]] JsonLdResult<std::shared_ptr<const lex::JsonValue>> load_offline_context(
    JsonLdContextState& state, std::string_view iri, uint64_t depth, std::string_view label);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_CONTEXT_CONTEXT_COMPILE_H_
