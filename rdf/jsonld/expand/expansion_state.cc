// The node map of one document, generated identifiers, and the contexts applied while it is
// expanded.
#include <algorithm>

#include "base/try.h"
#include "lex/json/json_write.h"
#include "rdf/jsonld/context/context_compile.h"
#include "rdf/jsonld/expand/expansion.h"

namespace korvan::rdf {

std::string fresh_jsonld_blank_label(JsonLdExpansionState& state) {
  for (;;) {
    std::string candidate = "_:jsonld" + std::to_string(state.counter++);
    if (state.document_labels.insert(candidate).second) return candidate;
  }
}

void node_map_merge(JsonLdExpansionState& state, const GraphName& graph, CarrierNode node) {
  NodeMap& nodes = state.graphs[graph];
  auto it = nodes.find(node.id);
  if (it == nodes.end()) {
    std::string id = node.id;
    node.reverse.clear();
    nodes.emplace(std::move(id), std::move(node));
    return;
  }
  CarrierNode& stored = it->second;
  for (std::string& t : node.types) stored.types.push_back(std::move(t));
  for (auto& [property, values] : node.properties) {
    CarrierValues& into = stored.properties[property];
    if (into.empty()) {
      into = std::move(values);
    } else {
      for (CarrierTerm& v : values) into.push_back(std::move(v));
    }
  }
}

[[nodiscard]] JsonLdResult<void> add_statement_to_graph(JsonLdExpansionState& state,
                                                        const GraphName& graph,
                                                        const std::string& subject,
                                                        const std::string& property,
                                                        CarrierTerm value) {
  CarrierNode node;
  node.id = subject;
  node.properties[property].push_back(std::move(value));
  node_map_merge(state, graph, std::move(node));
  return {};
}

std::vector<const lex::JsonValue*> json_value_as_list(const lex::JsonValue& value) {
  std::vector<const lex::JsonValue*> out;
  if (value.is_null()) return out;
  if (const lex::JsonArray* a = value.if_array()) {
    out.reserve(a->size());
    for (const lex::JsonValue& e : *a) out.push_back(&e);
    return out;
  }
  out.push_back(&value);
  return out;
}

std::vector<const lex::JsonValue*> json_value_items(const lex::JsonValue& value) {
  if (value.is_null()) return {&value};
  return json_value_as_list(value);
}

SharedJsonLdContext nested_object_context(JsonLdExpansionState& state,
                                          const SharedJsonLdContext& ctx) {
  const JsonLdActiveContext& active = ctx->active();
  if (active.propagate || !active.previous_context) return ctx;
  auto it = state.previous_contexts.find(ctx.get());
  if (it != state.previous_contexts.end()) return it->second.second;
  auto previous = std::make_shared<const CompiledJsonLdContext>(
      active.previous_context, ctx->canonical_context_ptr(), ctx->registry());
  state.previous_contexts.emplace(ctx.get(), std::make_pair(ctx, previous));
  return previous;
}

[[nodiscard]] JsonLdResult<SharedJsonLdContext> apply_local_context(
    JsonLdExpansionState& state, const SharedJsonLdContext& parent, const lex::JsonValue& local,
    const std::optional<std::string>& base, bool override_protected, bool propagate_default) {
  auto key = std::make_tuple(parent.get(), lex::json_to_vec_compact(local), base,
                             override_protected, propagate_default);
  auto it = state.applied_contexts.find(key);
  if (it != state.applied_contexts.end()) return it->second.second;
  std::optional<std::string_view> base_view;
  if (base) base_view = *base;
  SharedJsonLdContext applied = KORVAN_TRY(
      jsonld_compile_context_over(parent, local, base_view, override_protected, propagate_default));
  state.applied_contexts.emplace(std::move(key), std::make_pair(parent, applied));
  return applied;
}

[[nodiscard]] JsonLdResult<ValueScope> property_value_scope(JsonLdExpansionState& state,
                                                            const SharedJsonLdContext& ctx,
                                                            const std::string& name) {
  ValueScope scope;
  scope.outer = ctx;
  scope.definition = lookup_term_definition(ctx->active(), name);
  scope.scoped = ctx;
  if (scope.definition != nullptr && scope.definition->scoped_context) {
    scope.scoped = KORVAN_TRY(apply_local_context(state, ctx, *scope.definition->scoped_context,
                                                  scope.definition->base_url, true));
  }
  return scope;
}

[[nodiscard]] JsonLdResult<SharedJsonLdContext> value_scope_node_context(
    JsonLdExpansionState& state, const ValueScope& scope) {
  const JsonLdActiveContext& outer = scope.outer->active();
  if (outer.propagate || !outer.previous_context) return scope.scoped;
  SharedJsonLdContext reverted = nested_object_context(state, scope.outer);
  if (scope.definition == nullptr || !scope.definition->scoped_context) return reverted;
  return apply_local_context(state, reverted, *scope.definition->scoped_context,
                             scope.definition->base_url, true);
}

}  // namespace korvan::rdf
