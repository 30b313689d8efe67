// JSON-LD expansion into a node map: graph entries and node objects, member keys and IRI
// expansion, property values, container maps, special objects ("@list", "@set", "@graph",
// "@value", "@triple") with annotations, and literals from JSON values.
//
// Reading does not produce statements while it walks a document: every node object becomes a
// `CarrierNode` merged into the per-graph node map of a `JsonLdExpansionState`; statements are
// emitted later from the flattened map. The walk follows the nesting of the JSON document, whose
// depth the JSON reader bounds (128), and checks the machine stack at every node object.
//
// Contexts met inside a document are applied through the state, which keeps each result for a
// repeated (parent context, local context) pair. A context that does not propagate (a
// type-scoped context, or one with "@propagate": false) applies to its node's own members; the
// node objects nested in their values return to the context before it.
//
//   JsonLdExpansionState state;
//   KORVAN_TRY(expand_graph_entry(state, document, std::nullopt, initial));
#ifndef KORVAN_RDF_JSONLD_EXPAND_EXPANSION_H_
#define KORVAN_RDF_JSONLD_EXPAND_EXPANSION_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "hash/flat_hash_map.h"
#include "lex/json/json_value.h"
#include "rdf/jsonld/carrier/carrier_tree.h"
#include "rdf/jsonld/context/context_records.h"
#include "rdf/jsonld/jsonld_diagnostic.h"

namespace korvan::rdf {

using GraphName = std::optional<std::string>;
using NodeMap = std::map<std::string, CarrierNode, std::less<>>;

struct JsonLdExpansionState {
  // Graph name (absent: the default graph, first) -> node id -> node.
  std::map<GraphName, NodeMap> graphs;
  // Every "_:" string of the document and every identifier generated so far.
  hash::FlatHashSet<std::string> document_labels;
  uint64_t counter = 0;
  // Contexts applied during this document: (parent, local context text, base, override) -> result.
  std::map<
      std::tuple<const CompiledJsonLdContext*, std::string, std::optional<std::string>, bool, bool>,
      std::pair<SharedJsonLdContext, SharedJsonLdContext>>
      applied_contexts;
  // Contexts whose previous context was wrapped for nested objects.
  std::map<const CompiledJsonLdContext*, std::pair<SharedJsonLdContext, SharedJsonLdContext>>
      previous_contexts;
};

// One member of an object with its expanded name.
struct KeyEntry {
  std::string expanded;
  const std::string* name;
  const lex::JsonValue* value;
};
using KeyEntries = std::vector<KeyEntry>;

// The context a property's values are expanded under: the context the property was found in
// and the property's term definition there (null when the key is no term).
struct ValueScope {
  SharedJsonLdContext outer;
  const JsonLdTermDefinition* definition = nullptr;
  // The outer context with the term's scoped context applied (the outer context without one).
  SharedJsonLdContext scoped;
};

// ---- State (expansion_state.cc) ----

std::string fresh_jsonld_blank_label(JsonLdExpansionState& state);
// Merges the node into the graph's entry (types united, values appended); values are put in
// order once, when the document is flattened.
void node_map_merge(JsonLdExpansionState& state, const GraphName& graph, CarrierNode node);
[[nodiscard]] JsonLdResult<void> add_statement_to_graph(JsonLdExpansionState& state,
                                                        const GraphName& graph,
                                                        const std::string& subject,
                                                        const std::string& property,
                                                        CarrierTerm value);
// Null: nothing; an array: its elements; anything else: the value alone.
std::vector<const lex::JsonValue*> json_value_as_list(const lex::JsonValue& value);
// An array: its elements; anything else, null included: the value alone.
std::vector<const lex::JsonValue*> json_value_items(const lex::JsonValue& value);
// The context for an object nested below `ctx`: the previous context when `ctx` does not
// propagate, else `ctx` itself.
SharedJsonLdContext nested_object_context(JsonLdExpansionState& state,
                                          const SharedJsonLdContext& ctx);
// Applies a local context over `parent`, reusing the result of an equal earlier application.
// `propagate_default` false makes a context without "@propagate" apply to one node only.
[[nodiscard]] JsonLdResult<SharedJsonLdContext> apply_local_context(
    JsonLdExpansionState& state, const SharedJsonLdContext& parent, const lex::JsonValue& local,
    const std::optional<std::string>& base, bool override_protected, bool propagate_default = true);
// The value scope of a property: its term definition and scoped context.
[[nodiscard]] JsonLdResult<ValueScope> property_value_scope(JsonLdExpansionState& state,
                                                            const SharedJsonLdContext& ctx,
                                                            const std::string& name);
// The scope's context for a nested node object: the outer context reverted when it does not
// propagate, with the term's scoped context applied.
[[nodiscard]] JsonLdResult<SharedJsonLdContext> value_scope_node_context(
    JsonLdExpansionState& state, const ValueScope& scope);

// ---- Node objects and graph entries (node_expansion.cc) ----

[[nodiscard]] JsonLdResult<void> expand_graph_entry(JsonLdExpansionState& state,
                                                    const lex::JsonValue& entry,
                                                    const GraphName& graph,
                                                    const SharedJsonLdContext& ctx);
// Expands a node object. Unless `embedded`, the node goes into the node map and the returned
// node holds only its id. `context_applied`: the object's own "@context" is already in `ctx`.
[[nodiscard]] JsonLdResult<CarrierNode> expand_node_object(JsonLdExpansionState& state,
                                                           const lex::JsonValue& node,
                                                           const GraphName& graph,
                                                           const SharedJsonLdContext& ctx,
                                                           bool embedded, bool context_applied);
// Identifier of an "@id" value; nothing for a keyword-shaped text that is no keyword.
[[nodiscard]] JsonLdResult<std::optional<std::string>> expand_id_value(
    const SharedJsonLdContext& ctx, const lex::JsonValue& value);
[[nodiscard]] JsonLdResult<void> inject_member(lex::JsonObject& members,
                                               const SharedJsonLdContext& ctx, std::string_view key,
                                               lex::JsonValue value);
[[nodiscard]] JsonLdResult<const lex::JsonValue*> find_member_by_expanded_key(
    const SharedJsonLdContext& ctx, const lex::JsonObject& members, std::string_view key);

// ---- Member keys and IRIs (iri_expansion.cc) ----

[[nodiscard]] JsonLdResult<KeyEntries> expand_member_keys(const SharedJsonLdContext& ctx,
                                                          const lex::JsonObject& members);
// The members whose names expand, in order; names that do not expand (yet: a node's type-scoped
// contexts may define them) are counted, not refused.
struct LenientKeys {
  KeyEntries entries;
  size_t unexpanded = 0;
};
LenientKeys expand_member_keys_lenient(const SharedJsonLdContext& ctx,
                                       const lex::JsonObject& members);
[[nodiscard]] JsonLdResult<void> expand_node_members(JsonLdExpansionState& state, CarrierNode& node,
                                                     const KeyEntries& entries,
                                                     const GraphName& graph,
                                                     const SharedJsonLdContext& ctx);
[[nodiscard]] JsonLdResult<std::optional<std::string>> expand_iri(const JsonLdActiveContext& active,
                                                                  const std::string& value,
                                                                  bool vocab,
                                                                  bool document_relative);
[[nodiscard]] JsonLdResult<std::string> expand_iri_required(const JsonLdActiveContext& active,
                                                            const std::string& value, bool vocab,
                                                            bool document_relative);

// ---- Property values (property_expansion.cc) ----

[[nodiscard]] JsonLdResult<void> expand_property_member(JsonLdExpansionState& state,
                                                        CarrierNode& node, const GraphName& graph,
                                                        const SharedJsonLdContext& ctx,
                                                        const KeyEntry& entry, bool reverse);
[[nodiscard]] JsonLdResult<std::vector<CarrierTerm>> expand_property_value(
    JsonLdExpansionState& state, const lex::JsonValue& value, const GraphName& graph,
    const ValueScope& scope);

// ---- Container maps (container_expansion.cc) ----

[[nodiscard]] JsonLdResult<std::vector<CarrierTerm>> expand_language_map(
    const lex::JsonValue& value, const ValueScope& scope);
[[nodiscard]] JsonLdResult<std::vector<CarrierTerm>> expand_index_map(JsonLdExpansionState& state,
                                                                      const lex::JsonValue& value,
                                                                      const GraphName& graph,
                                                                      const ValueScope& scope);
[[nodiscard]] JsonLdResult<std::vector<CarrierTerm>> expand_id_map(JsonLdExpansionState& state,
                                                                   const lex::JsonValue& value,
                                                                   const GraphName& graph,
                                                                   const ValueScope& scope);
[[nodiscard]] JsonLdResult<std::vector<CarrierTerm>> expand_type_map(JsonLdExpansionState& state,
                                                                     const lex::JsonValue& value,
                                                                     const GraphName& graph,
                                                                     const ValueScope& scope);
[[nodiscard]] JsonLdResult<std::vector<CarrierTerm>> expand_graph_container(
    JsonLdExpansionState& state, const lex::JsonValue& value, const GraphName& graph,
    const ValueScope& scope);
[[nodiscard]] JsonLdResult<void> expand_graph_content(JsonLdExpansionState& state,
                                                      const lex::JsonValue& value,
                                                      const GraphName& graph,
                                                      const SharedJsonLdContext& ctx);

// ---- Elements, triple terms and annotations (element_expansion.cc) ----

[[nodiscard]] JsonLdResult<std::optional<CarrierTerm>> expand_element(JsonLdExpansionState& state,
                                                                      const lex::JsonValue& element,
                                                                      const GraphName& graph,
                                                                      const ValueScope& scope);
[[nodiscard]] JsonLdResult<void> check_allowed_members(
    const KeyEntries& entries, std::string_view label,
    std::initializer_list<std::string_view> allowed);
const KeyEntry* find_entry(const KeyEntries& entries, std::string_view expanded);

// ---- Literals (literal_expansion.cc) ----

[[nodiscard]] JsonLdResult<CarrierTerm> expand_scalar(const lex::JsonValue& value,
                                                      const JsonLdActiveContext& active,
                                                      const JsonLdTermDefinition* definition);
[[nodiscard]] JsonLdResult<LiteralBody> expand_value_object(const KeyEntries& entries,
                                                            const JsonLdActiveContext& active);
[[nodiscard]] JsonLdResult<std::string> scalar_lexical_form(
    const lex::JsonValue& value, const std::optional<std::string>& datatype);
[[nodiscard]] JsonLdResult<std::string> json_number_double_lexical(const std::string& lexeme);
[[nodiscard]] JsonLdResult<std::string> canonical_json_lexical(const lex::JsonValue& value);
// Whether a number lexeme is an integer in the signed or unsigned 64-bit range.
bool json_lexeme_is_integer(std::string_view lexeme);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_EXPAND_EXPANSION_H_
