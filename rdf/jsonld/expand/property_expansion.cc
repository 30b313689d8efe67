// Property members: the term definition and scoped context of a member, its values by container
// kind, and forward or reversed statements.
#include "base/try.h"
#include "rdf/jsonld/expand/expansion.h"

namespace korvan::rdf {
namespace {

bool has(const JsonLdTermDefinition* def, JsonLdContainerKind kind) {
  return def != nullptr && def->container_mapping.contains(kind);
}

// The elements of a value expanded one by one, those that yield nothing skipped.
[[nodiscard]] JsonLdResult<std::vector<CarrierTerm>> expand_elements(JsonLdExpansionState& state,
                                                                     const lex::JsonValue& value,
                                                                     const GraphName& graph,
                                                                     const ValueScope& scope) {
  std::vector<CarrierTerm> out;
  const lex::JsonArray* array = value.if_array();
  const size_t n = array ? array->size() : 1;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const lex::JsonValue& element = array ? (*array)[i] : value;
    std::optional<CarrierTerm> term = KORVAN_TRY(expand_element(state, element, graph, scope));
    if (term) out.push_back(std::move(*term));
  }
  return out;
}

}  // namespace

[[nodiscard]] JsonLdResult<void> expand_property_member(JsonLdExpansionState& state,
                                                        CarrierNode& node, const GraphName& graph,
                                                        const SharedJsonLdContext& ctx,
                                                        const KeyEntry& entry, bool reverse) {
  ValueScope scope = KORVAN_TRY(property_value_scope(state, ctx, *entry.name));
  std::vector<CarrierTerm> values =
      KORVAN_TRY(expand_property_value(state, *entry.value, graph, scope));
  const bool reversed =
      scope.definition == nullptr ? reverse : reverse != scope.definition->reverse_property;
  if (!reversed) {
    CarrierValues& into = node.properties[entry.expanded];
    if (into.empty()) {
      into = std::move(values);
    } else {
      for (CarrierTerm& v : values) into.push_back(std::move(v));
    }
    return {};
  }
  for (CarrierTerm& v : values) {
    IdBody* id = v.body.if_id();
    if (id == nullptr) {
      return decode_failure("reverse property " + backticked(*entry.name) +
                            " requires node-reference values");
    }
    CarrierTerm back(CarrierTermBody::id(node.id));
    back.annotations = std::move(v.annotations);
    KORVAN_TRY(add_statement_to_graph(state, graph, id->id, entry.expanded, std::move(back)));
  }
  return {};
}

[[nodiscard]] JsonLdResult<std::vector<CarrierTerm>> expand_property_value(
    JsonLdExpansionState& state, const lex::JsonValue& value, const GraphName& graph,
    const ValueScope& scope) {
  const JsonLdTermDefinition* def = scope.definition;
  if (def != nullptr && def->type_mapping &&
      def->type_mapping->kind == JsonLdTypeMapping::Kind::Json &&
      !has(def, JsonLdContainerKind::Set)) {
    std::vector<CarrierTerm> out;
    out.push_back(KORVAN_TRY(expand_scalar(value, scope.scoped->active(), def)));
    return out;
  }
  if (has(def, JsonLdContainerKind::Graph))
    return expand_graph_container(state, value, graph, scope);
  if (has(def, JsonLdContainerKind::Language)) return expand_language_map(value, scope);
  if (has(def, JsonLdContainerKind::Id)) return expand_id_map(state, value, graph, scope);
  if (has(def, JsonLdContainerKind::Type)) return expand_type_map(state, value, graph, scope);
  if (has(def, JsonLdContainerKind::Index) && value.if_object()) {
    return expand_index_map(state, value, graph, scope);
  }
  if (has(def, JsonLdContainerKind::List)) {
    std::vector<CarrierTerm> items;
    if (!value.is_null()) items = KORVAN_TRY(expand_elements(state, value, graph, scope));
    std::vector<CarrierTerm> out;
    out.push_back(CarrierTerm(CarrierTermBody::list(std::move(items))));
    return out;
  }
  if (const lex::JsonObject* members = value.if_object()) {
    // A "@set" object at this level contributes its values to the property directly.
    SharedJsonLdContext object_ctx = scope.scoped;
    if (const lex::JsonValue* local = lex::json_object_get(*members, "@context")) {
      object_ctx = KORVAN_TRY(
          apply_local_context(state, scope.scoped, *local, scope.scoped->active().base_iri, false));
    }
    // Only a "@set" object is taken apart here; any other object (a node object whose types
    // may define its keys) goes to element expansion whole.
    if (find_entry(expand_member_keys_lenient(object_ctx, *members).entries, "@set") != nullptr) {
      KeyEntries entries = KORVAN_TRY(expand_member_keys(object_ctx, *members));
      const KeyEntry* set = find_entry(entries, "@set");
      KORVAN_TRY(check_allowed_members(entries, "@set object", {"@context", "@set"}));
      ValueScope inner = scope;
      inner.outer = object_ctx;
      inner.scoped = object_ctx;
      return expand_property_value(state, *set->value, graph, inner);
    }
  }
  return expand_elements(state, value, graph, scope);
}

}  // namespace korvan::rdf
