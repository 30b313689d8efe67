// Local context processing: one local context (null, an IRI, an array or an object) applied to
// the active context under construction, following references into the offline registry,
// merging "@import"ed contexts, checking the context keywords, defining every term and validating
// term-scoped contexts.
//
// The five keywords that carry triple terms and annotations are reserved: no context may define
// them. Depth grows with every reference, import and scoped context and is bounded by
// `max_depth`; the recursion here never goes deeper than that bound.
#ifndef KORVAN_RDF_JSONLD_CONTEXT_LOCAL_CONTEXT_H_
#define KORVAN_RDF_JSONLD_CONTEXT_LOCAL_CONTEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lex/json/json_value.h"
#include "rdf/jsonld/context/context_compile.h"
#include "rdf/jsonld/context/context_records.h"

namespace korvan::rdf {

// Applies `local` to `active` in place. `base_url` resolves context references and imports;
// `from_offline` is set for contexts inside registry documents (their "@base" is ignored);
// `propagate_arg` is true for the outermost context of a call.
[[nodiscard]] JsonLdResult<void> process_local_context(JsonLdContextState& state,
                                                       JsonLdActiveContext& active,
                                                       const lex::JsonValue& local,
                                                       const std::optional<std::string>& base_url,
                                                       bool from_offline, uint64_t depth,
                                                       bool propagate_arg);

// A context reference already resolved to an absolute IRI.
[[nodiscard]] JsonLdResult<void> process_remote_context(JsonLdContextState& state,
                                                        JsonLdActiveContext& active,
                                                        const std::string& iri, uint64_t depth);

// A context object given by its (sorted) members.
[[nodiscard]] JsonLdResult<void> process_context_object(JsonLdContextState& state,
                                                        JsonLdActiveContext& active,
                                                        const lex::JsonObject& members,
                                                        const std::optional<std::string>& base_url,
                                                        bool from_offline, uint64_t depth);

// The next of `terms`, from `*cursor` on, whose definition has a scoped context: the term and a
// copy of that context; `*cursor` moves past it.
std::optional<std::pair<std::string, lex::JsonValue>> first_term_with_scoped_context(
    const JsonLdActiveContext& active, const std::vector<std::string>& terms, size_t* cursor);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_CONTEXT_LOCAL_CONTEXT_H_
