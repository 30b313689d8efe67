// Container maps (language, index, id and type maps) and graph containers. An index key that
// carries data is never dropped silently: without an index property to hold it, expansion
// fails.
#include "base/try.h"
#include "iri/language_tag.h"
#include "rdf/jsonld/expand/expansion.h"

namespace korvan::rdf {
namespace {

constexpr std::string_view kIndexWithoutHome =
    "data-bearing @index metadata has no RDF dataset representation";

// An index statement: (index property, key).
struct IndexStatement {
  std::string property;
  std::string key;
};

CarrierTerm simple_literal(std::string text) {
  LiteralBody lit;
  lit.value = std::move(text);
  return CarrierTerm(CarrierTermBody::literal(std::move(lit)));
}

// One element of a map entry: a node object (with the entry's id, type and index applied) or
// any other element expanded under the term's coercions.
[[nodiscard]] JsonLdResult<CarrierTerm> expand_map_entry_value(
    JsonLdExpansionState& state, const lex::JsonValue& element, const GraphName& graph,
    const ValueScope& scope, const std::optional<std::string>& id,
    const std::optional<std::string>& type, const SharedJsonLdContext* map_context,
    const std::optional<IndexStatement>& index) {
  if (!element.if_object()) {
    std::optional<CarrierTerm> term = KORVAN_TRY(expand_element(state, element, graph, scope));
    if (!term) return decode_failure("container value cannot be null");
    return std::move(*term);
  }
  SharedJsonLdContext ctx =
      map_context != nullptr ? *map_context : KORVAN_TRY(value_scope_node_context(state, scope));
  lex::JsonValue copy = lex::json_value_clone(element);
  if (id) KORVAN_TRY(inject_member(copy.as_object(), ctx, "@id", lex::JsonValue::string(*id)));
  if (type)
    KORVAN_TRY(inject_member(copy.as_object(), ctx, "@type", lex::JsonValue::string(*type)));
  CarrierNode node = KORVAN_TRY(expand_node_object(state, copy, graph, ctx, false, false));
  if (index) {
    KORVAN_TRY(
        add_statement_to_graph(state, graph, node.id, index->property, simple_literal(index->key)));
  }
  return CarrierTerm(CarrierTermBody::id(std::move(node.id)));
}

// The elements of a map entry (an array's elements, or the value itself), nulls skipped.
std::vector<const lex::JsonValue*> entry_elements(const lex::JsonValue& value) {
  std::vector<const lex::JsonValue*> out = json_value_as_list(value);
  std::erase_if(out, [](const lex::JsonValue* v) { return v->is_null(); });
  return out;
}

bool has(const JsonLdTermDefinition* def, JsonLdContainerKind kind) {
  return def != nullptr && def->container_mapping.contains(kind);
}

}  // namespace

[[nodiscard]] JsonLdResult<std::vector<CarrierTerm>> expand_language_map(
    const lex::JsonValue& value, const ValueScope& scope) {
  const lex::JsonObject* members = value.if_object();
  if (members == nullptr) return decode_failure("@language container value must be an object");
  const JsonLdTermDefinition* def = scope.definition;
  std::optional<std::string> direction;
  if (def != nullptr && def->direction_mapping.has_value()) {
    direction = std::string(jsonld_direction_text(def->direction_mapping.value));
  } else if ((def == nullptr || def->direction_mapping.absent()) &&
             scope.scoped->active().default_direction) {
    direction = std::string(jsonld_direction_text(*scope.scoped->active().default_direction));
  }
  std::vector<CarrierTerm> out;
  for (const lex::JsonMember& m : *members) {
    for (const lex::JsonValue* e : entry_elements(m.value)) {
      const std::string* text = e->if_string();
      if (text == nullptr) return decode_failure("language-map values must be strings");
      LiteralBody lit;
      lit.value = *text;
      if (m.key != "@none") lit.language = iri::ascii_lowercase_copy(m.key);
      lit.direction = direction;
      out.push_back(CarrierTerm(CarrierTermBody::literal(std::move(lit))));
    }
  }
  return out;
}

[[nodiscard]] JsonLdResult<std::vector<CarrierTerm>> expand_index_map(JsonLdExpansionState& state,
                                                                      const lex::JsonValue& value,
                                                                      const GraphName& graph,
                                                                      const ValueScope& scope) {
  const JsonLdTermDefinition* def = scope.definition;
  std::vector<CarrierTerm> out;
  for (const lex::JsonMember& m : value.as_object()) {
    std::optional<IndexStatement> index;
    if (m.key != "@none") {
      if (def == nullptr || !def->index_mapping)
        return decode_failure(std::string(kIndexWithoutHome));
      index = IndexStatement{*def->index_mapping, m.key};
    }
    for (const lex::JsonValue* e : entry_elements(m.value)) {
      out.push_back(KORVAN_TRY(expand_map_entry_value(state, *e, graph, scope, std::nullopt,
                                                      std::nullopt, nullptr, index)));
    }
  }
  return out;
}

[[nodiscard]] JsonLdResult<std::vector<CarrierTerm>> expand_id_map(JsonLdExpansionState& state,
                                                                   const lex::JsonValue& value,
                                                                   const GraphName& graph,
                                                                   const ValueScope& scope) {
  const lex::JsonObject* members = value.if_object();
  if (members == nullptr) return decode_failure("@id container value must be an object");
  std::vector<CarrierTerm> out;
  for (const lex::JsonMember& m : *members) {
    for (const lex::JsonValue* e : entry_elements(m.value)) {
      std::optional<std::string> id;
      if (m.key != "@none") {
        id = KORVAN_TRY(expand_iri_required(scope.scoped->active(), m.key, false, true));
      }
      out.push_back(KORVAN_TRY(expand_map_entry_value(state, *e, graph, scope, id, std::nullopt,
                                                      nullptr, std::nullopt)));
    }
  }
  return out;
}

[[nodiscard]] JsonLdResult<std::vector<CarrierTerm>> expand_type_map(JsonLdExpansionState& state,
                                                                     const lex::JsonValue& value,
                                                                     const GraphName& graph,
                                                                     const ValueScope& scope) {
  const lex::JsonObject* members = value.if_object();
  if (members == nullptr) return decode_failure("@type container value must be an object");
  std::vector<CarrierTerm> out;
  for (const lex::JsonMember& m : *members) {
    std::optional<std::string> type;
    if (m.key != "@none") {
      type = KORVAN_TRY(expand_iri_required(scope.scoped->active(), m.key, true, false));
    }
    // A key that is a term with a scoped context brings that context to its node objects, as a
    // type of those nodes would.
    std::optional<SharedJsonLdContext> map_context;
    const JsonLdTermDefinition* key_def = lookup_term_definition(scope.outer->active(), m.key);
    if (type && key_def != nullptr && key_def->scoped_context) {
      SharedJsonLdContext base = KORVAN_TRY(value_scope_node_context(state, scope));
      map_context = KORVAN_TRY(
          apply_local_context(state, base, *key_def->scoped_context, key_def->base_url, false));
    }
    for (const lex::JsonValue* e : entry_elements(m.value)) {
      out.push_back(
          KORVAN_TRY(expand_map_entry_value(state, *e, graph, scope, std::nullopt, type,
                                            map_context ? &*map_context : nullptr, std::nullopt)));
    }
  }
  return out;
}

[[nodiscard]] JsonLdResult<void> expand_graph_content(JsonLdExpansionState& state,
                                                      const lex::JsonValue& value,
                                                      const GraphName& graph,
                                                      const SharedJsonLdContext& ctx) {
  state.graphs[graph];
  const SharedJsonLdContext nested = nested_object_context(state, ctx);
  for (const lex::JsonValue* e : entry_elements(value)) {
    KORVAN_TRY(expand_graph_entry(state, *e, graph, nested));
  }
  return {};
}

[[nodiscard]] JsonLdResult<std::vector<CarrierTerm>> expand_graph_container(
    JsonLdExpansionState& state, const lex::JsonValue& value, const GraphName& graph,
    const ValueScope& scope) {
  const JsonLdTermDefinition* def = scope.definition;
  SharedJsonLdContext ctx = KORVAN_TRY(value_scope_node_context(state, scope));
  std::vector<CarrierTerm> out;
  const bool by_id = has(def, JsonLdContainerKind::Id);
  const bool by_index = has(def, JsonLdContainerKind::Index);
  if (by_id || by_index) {
    const lex::JsonObject* members = value.if_object();
    if (members == nullptr) return decode_failure("@graph map container value must be an object");
    for (const lex::JsonMember& m : *members) {
      for (const lex::JsonValue* e : entry_elements(m.value)) {
        std::string name;
        if (by_id && m.key != "@none") {
          name = KORVAN_TRY(expand_iri_required(scope.scoped->active(), m.key, false, true));
        } else {
          name = fresh_jsonld_blank_label(state);
        }
        KORVAN_TRY(expand_graph_content(state, *e, name, ctx));
        if (by_index && m.key != "@none") {
          if (!def->index_mapping) return decode_failure(std::string(kIndexWithoutHome));
          KORVAN_TRY(add_statement_to_graph(state, graph, name, *def->index_mapping,
                                            simple_literal(m.key)));
        }
        out.push_back(CarrierTerm(CarrierTermBody::id(std::move(name))));
      }
    }
    return out;
  }
  for (const lex::JsonValue* e : entry_elements(value)) {
    std::string name = fresh_jsonld_blank_label(state);
    KORVAN_TRY(expand_graph_content(state, *e, name, ctx));
    out.push_back(CarrierTerm(CarrierTermBody::id(std::move(name))));
  }
  return out;
}

}  // namespace korvan::rdf
