// Graph entries and node objects: identifiers, types and the type-scoped contexts they bring,
// "@graph" and "@included" at the graph-entry level, and the merge into the node map.
#include <algorithm>

#include "base/try.h"
#include "lex/stack_guard.h"
#include "rdf/jsonld/expand/expansion.h"

namespace korvan::rdf {
namespace {

bool is_simple_graph_key(std::string_view key) {
  return key == "@id" || key == "@graph" || key == "@index" || key == "@context" ||
         key == "@included";
}

// The value of the first member whose name expands to `keyword`; names that do not expand are
// passed over here (a node's types may yet define them).
const lex::JsonValue* member_expanding_to(const SharedJsonLdContext& ctx,
                                          const lex::JsonObject& members,
                                          std::string_view keyword) {
  for (const lex::JsonMember& m : members) {
    if (m.key == keyword) return &m.value;
    auto expanded = expand_iri(ctx->active(), m.key, true, false);
    if (expanded && *expanded && **expanded == keyword) return &m.value;
  }
  return nullptr;
}

// Applies the object's own "@context" member over `ctx`.
[[nodiscard]] JsonLdResult<SharedJsonLdContext> with_embedded_context(
    JsonLdExpansionState& state, const lex::JsonObject& members, const SharedJsonLdContext& ctx) {
  const lex::JsonValue* local = lex::json_object_get(members, "@context");
  if (local == nullptr) return ctx;
  return apply_local_context(state, ctx, *local, ctx->active().base_iri, false);
}

// The context a node's own members expand under: `ctx` with the scoped contexts of the node's
// type terms applied in byte order of the terms, for this node only.
[[nodiscard]] JsonLdResult<SharedJsonLdContext> with_type_scoped_contexts(
    JsonLdExpansionState& state, const lex::JsonValue* types, const SharedJsonLdContext& ctx) {
  if (types == nullptr) return ctx;
  std::vector<const std::string*> terms;
  for (const lex::JsonValue* t : json_value_as_list(*types)) {
    if (const std::string* s = t->if_string()) terms.push_back(s);
  }
  std::sort(terms.begin(), terms.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  SharedJsonLdContext out = ctx;
  for (const std::string* term : terms) {
    const JsonLdTermDefinition* def = lookup_term_definition(ctx->active(), *term);
    if (def == nullptr || !def->scoped_context) continue;
    out = KORVAN_TRY(
        apply_local_context(state, out, *def->scoped_context, def->base_url, false, false));
  }
  return out;
}

// The "@id" given inside one of the node's "@nest" objects (at any nesting), with the context it
// expands under: a nested identifier names the enclosing node like any other nested member.
[[nodiscard]] JsonLdResult<std::optional<std::pair<const lex::JsonValue*, SharedJsonLdContext>>>
nested_id(JsonLdExpansionState& state, const KeyEntries& entries, const SharedJsonLdContext& ctx) {
  using Found = std::optional<std::pair<const lex::JsonValue*, SharedJsonLdContext>>;
  std::vector<std::pair<KeyEntries, SharedJsonLdContext>> work;
  work.emplace_back(entries, ctx);
  while (!work.empty()) {
    auto [level, level_ctx] = std::move(work.back());
    work.pop_back();
    for (const KeyEntry& e : level) {
      if (e.expanded != "@nest") continue;
      ValueScope scope = KORVAN_TRY(property_value_scope(state, level_ctx, *e.name));
      for (const lex::JsonValue* item : json_value_items(*e.value)) {
        const lex::JsonObject* object = item->if_object();
        if (object == nullptr) continue;
        KeyEntries inner = KORVAN_TRY(expand_member_keys(scope.scoped, *object));
        if (const KeyEntry* id = find_entry(inner, "@id"))
          return Found(std::make_pair(id->value, scope.scoped));
        work.emplace_back(std::move(inner), scope.scoped);
      }
    }
  }
  return Found();
}

}  // namespace

[[nodiscard]] JsonLdResult<std::optional<std::string>> expand_id_value(
    const SharedJsonLdContext& ctx, const lex::JsonValue& value) {
  const std::string* text = value.if_string();
  if (text == nullptr) return decode_failure("@id must be a string");
  if (text->size() >= 2 && text->starts_with("_:")) return std::optional<std::string>(*text);
  return expand_iri(ctx->active(), *text, false, true);
}

[[nodiscard]] JsonLdResult<const lex::JsonValue*> find_member_by_expanded_key(
    const SharedJsonLdContext& ctx, const lex::JsonObject& members, std::string_view key) {
  KeyEntries entries = KORVAN_TRY(expand_member_keys(ctx, members));
  const KeyEntry* e = find_entry(entries, key);
  return e == nullptr ? nullptr : e->value;
}

[[nodiscard]] JsonLdResult<void> inject_member(lex::JsonObject& members,
                                               const SharedJsonLdContext& ctx, std::string_view key,
                                               lex::JsonValue value) {
  KeyEntries entries = KORVAN_TRY(expand_member_keys(ctx, members));
  if (find_entry(entries, key) != nullptr) {
    return decode_failure("container map value already defines " + backticked(key));
  }
  members.push_back({std::string(key), std::move(value)});
  std::stable_sort(
      members.begin(), members.end(),
      [](const lex::JsonMember& a, const lex::JsonMember& b) { return a.key < b.key; });
  return {};
}

[[nodiscard]] JsonLdResult<CarrierNode> expand_node_object(JsonLdExpansionState& state,
                                                           const lex::JsonValue& value,
                                                           const GraphName& graph,
                                                           const SharedJsonLdContext& incoming,
                                                           bool embedded, bool context_applied) {
  if (lex::stack_is_nearly_exhausted()) {
    return decode_failure(lex::stack_exhausted_message("a JSON-LD node object"));
  }
  const lex::JsonObject* members = value.if_object();
  if (members == nullptr) return decode_failure("JSON-LD node must be an object");
  SharedJsonLdContext ctx =
      context_applied ? incoming : KORVAN_TRY(with_embedded_context(state, *members, incoming));
  // The member naming the node's types is found under the incoming context: its type terms may
  // bring the contexts that define the node's other members.
  const lex::JsonValue* types = member_expanding_to(ctx, *members, "@type");
  CarrierNode node;
  if (types != nullptr) {
    for (const lex::JsonValue* item : json_value_items(*types)) {
      const std::string* text = item->if_string();
      if (const lex::JsonObject* object = item->if_object()) {
        const lex::JsonValue* id = KORVAN_TRY(find_member_by_expanded_key(ctx, *object, "@id"));
        text = id == nullptr ? nullptr : id->if_string();
      }
      if (text == nullptr) return decode_failure("@type value must be an IRI string");
      node.types.push_back(KORVAN_TRY(expand_iri_required(ctx->active(), *text, true, true)));
    }
  }

  // The node's own members, its identifier included, expand under its type-scoped contexts.
  SharedJsonLdContext member_ctx = KORVAN_TRY(with_type_scoped_contexts(state, types, ctx));
  KeyEntries entries = KORVAN_TRY(expand_member_keys(member_ctx, *members));
  const lex::JsonValue* id_value = nullptr;
  SharedJsonLdContext id_ctx = member_ctx;
  if (const KeyEntry* id = find_entry(entries, "@id")) {
    id_value = id->value;
  } else if (auto nested = KORVAN_TRY(nested_id(state, entries, member_ctx))) {
    id_value = nested->first;
    id_ctx = nested->second;
  }
  if (id_value != nullptr) {
    std::optional<std::string> expanded = KORVAN_TRY(expand_id_value(id_ctx, *id_value));
    if (!expanded) {
      return decode_failure(backticked(id_value->as_string()) + " has a null JSON-LD IRI mapping");
    }
    node.id = std::move(*expanded);
  } else {
    node.id = fresh_jsonld_blank_label(state);
  }
  KORVAN_TRY(expand_node_members(state, node, entries, graph, member_ctx));

  if (embedded) {
    carrier_node_normalize(node);
    return node;
  }
  CarrierNode reference;
  reference.id = node.id;
  node_map_merge(state, graph, std::move(node));
  return reference;
}

[[nodiscard]] JsonLdResult<void> expand_graph_entry(JsonLdExpansionState& state,
                                                    const lex::JsonValue& entry,
                                                    const GraphName& graph,
                                                    const SharedJsonLdContext& incoming) {
  const lex::JsonObject* members = entry.if_object();
  if (members == nullptr) return decode_failure("JSON-LD graph entry must be an object");
  SharedJsonLdContext ctx = KORVAN_TRY(with_embedded_context(state, *members, incoming));
  if (member_expanding_to(ctx, *members, "@graph") == nullptr) {
    KORVAN_TRY(expand_node_object(state, entry, graph, ctx, false, true));
    return {};
  }
  KeyEntries entries = KORVAN_TRY(expand_member_keys(ctx, *members));
  const KeyEntry* graph_entry = find_entry(entries, "@graph");
  const bool simple = std::all_of(entries.begin(), entries.end(), [](const KeyEntry& e) {
    return is_simple_graph_key(e.expanded);
  });
  const KeyEntry* id = find_entry(entries, "@id");
  GraphName name;
  if (id != nullptr) {
    name = KORVAN_TRY(expand_id_value(ctx, *id->value));
  } else if (simple) {
    name = graph;
  } else {
    name = fresh_jsonld_blank_label(state);
  }
  const SharedJsonLdContext nested = nested_object_context(state, ctx);
  for (const lex::JsonValue* element : json_value_as_list(*graph_entry->value)) {
    KORVAN_TRY(expand_graph_entry(state, *element, name, nested));
  }
  if (simple) {
    if (const KeyEntry* included = find_entry(entries, "@included")) {
      for (const lex::JsonValue* element : json_value_as_list(*included->value)) {
        KORVAN_TRY(expand_graph_entry(state, *element, graph, nested));
      }
    }
    return {};
  }
  if (id != nullptr) {
    KORVAN_TRY(expand_node_object(state, entry, graph, ctx, false, true));
    return {};
  }
  lex::JsonValue copy = lex::json_value_clone(entry);
  KORVAN_TRY(inject_member(copy.as_object(), ctx, "@id", lex::JsonValue::string(*name)));
  KORVAN_TRY(expand_node_object(state, copy, graph, ctx, false, true));
  return {};
}

}  // namespace korvan::rdf
