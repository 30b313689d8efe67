#include "rdf/jsonld/context/context_compile.h"

#include <algorithm>
#include <utility>

#include "base/try.h"
#include "iri/base_scope.h"
#include "iri/parsed_iri.h"
#include "iri/resolve.h"
#include "lex/json/json_read.h"
#include "lex/json/json_write.h"
#include "rdf/jsonld/context/local_context.h"

namespace korvan::rdf {
namespace {

std::string decimal(uint64_t n) { return std::to_string(n); }

}  // namespace

std::shared_ptr<const OfflineContextRegistry> empty_offline_registry() {
  static const std::shared_ptr<const OfflineContextRegistry> empty =
      std::make_shared<const OfflineContextRegistry>();
  return empty;
}

[[nodiscard]] JsonLdResult<lex::JsonValue> jsonld_json_input(std::string_view text,
                                                             const JsonInputLimits& limits,
                                                             std::string_view label) {
  if (text.size() > limits.max_bytes) {
    return std::unexpected(jsonld_diagnostic_new(
        kJsonLdJsonInput, std::string(label) + " is " + decimal(text.size()) + " bytes; limit is " +
                              decimal(limits.max_bytes)));
  }
  lex::JsonLimits reader;
  reader.max_depth = std::min<uint64_t>(limits.max_depth, 128);
  reader.max_values = limits.max_values;
  reader.refuse_repeated_names = true;
  auto value = lex::json_parse_bytes(text, reader);
  if (!value) {
    return std::unexpected(jsonld_diagnostic_new(
        kJsonLdJsonInput, "parse " + std::string(label) + ": " + value.error().to_string()));
  }
  lex::json_value_sort_members(*value);
  return std::move(*value);
}

[[nodiscard]] JsonLdResult<void> check_absolute_iri(std::string_view text, std::string_view label) {
  auto parsed = iri::iri_parse(text);
  if (!parsed) {
    return context_invalid("invalid " + std::string(label) + " " + backticked(text) + ": " +
                           parsed.error().message());
  }
  if (!iri::iri_require_absolute_base(std::move(*parsed))) {
    return context_invalid(std::string(label) + " must be absolute: " + backticked(text));
  }
  return {};
}

[[nodiscard]] JsonLdResult<std::string> resolve_iri_reference(
    std::string_view reference, const std::optional<std::string>& base, std::string_view label) {
  iri::BaseStack bases;
  if (base) {
    auto parsed = iri::iri_parse(*base);
    if (parsed) parsed = iri::iri_require_absolute_base(std::move(*parsed));
    if (!parsed) {
      return context_invalid("invalid base IRI " + backticked(*base) + ": " +
                             parsed.error().message());
    }
    bases.push_back({std::move(*parsed), iri::BaseSource::caller_supplied()});
  }
  auto resolved = iri::iri_resolve_against_innermost_base(bases, reference);
  if (!resolved) {
    return std::unexpected(jsonld_diagnostic_new(
        resolved.error().code(),
        "cannot resolve " + std::string(label) + ": " + resolved.error().message()));
  }
  return resolved->text();
}

[[nodiscard]] JsonLdResult<void> charge_context_work(JsonLdContextState& state,
                                                     std::string_view label) {
  if (state.work_count == UINT64_MAX) return context_limit("JSON-LD context work counter overflow");
  const uint64_t before = state.work_count++;
  if (before >= state.limits.max_work) {
    return context_limit("JSON-LD context expansion work exceeds " +
                         decimal(state.limits.max_work) + " operations while " +
                         std::string(label));
  }
  return {};
}

[[nodiscard]] JsonLdResult<void> charge_definition_complexity(JsonLdContextState& state,
                                                              uint64_t amount,
                                                              std::string_view what) {
  uint64_t sum = 0;
  if (__builtin_add_overflow(state.complexity_count, amount, &sum)) {
    return context_limit("JSON-LD definition-complexity counter overflow");
  }
  state.complexity_count = sum;
  if (sum > state.limits.max_definition_complexity) {
    return context_limit("JSON-LD definition complexity exceeds " +
                         decimal(state.limits.max_definition_complexity) + " while " +
                         std::string(what));
  }
  return {};
}

[[nodiscard]] JsonLdResult<void> walk_supplied_context(JsonLdContextState& state,
                                                       const lex::JsonValue& value,
                                                       uint64_t depth) {
  // Entering a value: the depth test, one work unit, its own complexity. A container then hands
  // out its children one at a time (an object charging each key first), so the charges fall in
  // the order of a depth-first walk.
  auto enter = [&state](const lex::JsonValue& v, uint64_t d) -> JsonLdResult<void> {
    if (d > state.limits.max_depth) {
      return context_limit("JSON-LD context nesting exceeds depth " +
                           decimal(state.limits.max_depth));
    }
    KORVAN_TRY(charge_context_work(state, "walking the supplied context"));
    switch (v.kind()) {
      case lex::JsonKind::String:
        return charge_definition_complexity(state, v.as_string().size(), "reading a string");
      case lex::JsonKind::Array:
        return charge_definition_complexity(state, v.as_array().size(), "reading an array");
      case lex::JsonKind::Object:
        return charge_definition_complexity(state, v.as_object().size(), "reading an object");
      default:
        return {};
    }
  };
  struct Frame {
    const lex::JsonValue* value;
    uint64_t depth;
    size_t next = 0;
  };
  KORVAN_TRY(enter(value, depth));
  std::vector<Frame> stack;
  if (value.is_container()) stack.push_back({&value, depth});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const lex::JsonValue* child = nullptr;
    if (const lex::JsonArray* a = top.value->if_array()) {
      if (top.next < a->size()) child = &(*a)[top.next];
    } else {
      const lex::JsonObject& o = top.value->as_object();
      if (top.next < o.size()) {
        KORVAN_TRY(
            charge_definition_complexity(state, o[top.next].key.size(), "reading an object key"));
        child = &o[top.next].value;
      }
    }
    if (child == nullptr) {
      stack.pop_back();
      continue;
    }
    ++top.next;
    const uint64_t child_depth = top.depth + 1;
    KORVAN_TRY(enter(*child, child_depth));
    if (child->is_container()) stack.push_back({child, child_depth});
  }
  return {};
}

[[nodiscard]] JsonLdResult<lex::JsonValue> canonical_context_copy(const lex::JsonValue& value) {
  std::vector<const lex::JsonValue*> stack{&value};
  while (!stack.empty()) {
    const lex::JsonValue* v = stack.back();
    stack.pop_back();
    if (const lex::JsonArray* a = v->if_array()) {
      for (const lex::JsonValue& e : *a) stack.push_back(&e);
    } else if (const lex::JsonObject* o = v->if_object()) {
      if (auto repeated = lex::json_object_first_repeated_name(*o)) {
        return context_invalid("JSON-LD context repeats the member " + backticked(*repeated));
      }
      for (const lex::JsonMember& m : *o) stack.push_back(&m.value);
    }
  }
  lex::JsonValue copy = lex::json_value_clone(value);
  lex::json_value_sort_members(copy);
  return copy;
}

[[nodiscard]] JsonLdResult<std::shared_ptr<const lex::JsonValue>> load_offline_context(
    JsonLdContextState& state, std::string_view iri, uint64_t depth, std::string_view label) {
  if (auto it = state.loaded_documents.find(iri); it != state.loaded_documents.end()) {
    return it->second;
  }
  auto doc = state.registry->documents.find(iri);
  if (doc == state.registry->documents.end()) {
    return context_invalid("offline context registry has no document for " + backticked(iri) +
                           " (" + std::string(label) + ")");
  }
  const std::string& text = *doc->second;
  uint64_t sum = 0;
  if (__builtin_add_overflow(state.loaded_bytes, text.size(), &sum)) {
    return context_limit("loaded context byte counter overflow");
  }
  state.loaded_bytes = sum;
  if (sum > state.limits.max_aggregate_bytes) {
    return context_limit("loaded offline context bytes exceed " +
                         decimal(state.limits.max_aggregate_bytes));
  }
  JsonInputLimits limits{state.limits.max_document_bytes, state.limits.max_depth,
                         state.limits.max_work};
  lex::JsonValue value = KORVAN_TRY(jsonld_json_input(
      text, limits, "offline " + std::string(label) + " document " + backticked(iri)));
  KORVAN_TRY(walk_supplied_context(state, value, depth));
  auto shared = std::make_shared<const lex::JsonValue>(std::move(value));
  state.loaded_documents.emplace(std::string(iri), shared);
  return shared;
}

[[nodiscard]] JsonLdResult<SharedJsonLdContext> compile_jsonld_context(
    const lex::JsonValue& context, std::optional<std::string_view> document_iri,
    std::shared_ptr<const OfflineContextRegistry> registry, const JsonLdContextLimits& limits) {
  if (document_iri) KORVAN_TRY(check_absolute_iri(*document_iri, "JSON-LD document IRI"));
  const lex::JsonValue* unwrapped = &context;
  if (const lex::JsonObject* o = context.if_object()) {
    if (const lex::JsonValue* inner = lex::json_object_get(*o, "@context")) unwrapped = inner;
  }
  JsonLdContextState state;
  if (document_iri) state.document_iri = std::string(*document_iri);
  state.registry = registry ? std::move(registry) : empty_offline_registry();
  state.limits = limits;
  KORVAN_TRY(walk_supplied_context(state, *unwrapped, 0));
  auto canonical = std::make_shared<lex::JsonValue>(KORVAN_TRY(canonical_context_copy(*unwrapped)));
  const size_t n = lex::json_to_vec_compact(*canonical).size();
  if (n > limits.max_document_bytes) {
    return context_limit("canonical JSON-LD context is " + decimal(n) + " bytes; limit is " +
                         decimal(limits.max_document_bytes));
  }
  auto active = std::make_shared<JsonLdActiveContext>();
  active->document_base_url = state.document_iri;
  active->base_iri = state.document_iri;
  KORVAN_TRY(process_local_context(state, *active, *canonical, state.document_iri, false, 0, true));
  active->term_definitions.freeze();
  return std::make_shared<const CompiledJsonLdContext>(std::move(active), std::move(canonical),
                                                       state.registry);
}

[[nodiscard]] JsonLdResult<SharedJsonLdContext> compile_jsonld_context_default_limits(
    const lex::JsonValue& context, std::optional<std::string_view> document_iri) {
  return compile_jsonld_context(context, document_iri, empty_offline_registry(),
                                JsonLdContextLimits{});
}

[[nodiscard]] JsonLdResult<SharedJsonLdContext> jsonld_compile_context_over(
    const SharedJsonLdContext& parent, const lex::JsonValue& local,
    std::optional<std::string_view> base, bool override_protected, bool propagate_default) {
  JsonLdContextState state;
  state.document_iri = parent->active().document_base_url;
  state.registry = parent->registry() ? parent->registry() : empty_offline_registry();
  state.override_protected = override_protected;
  KORVAN_TRY(walk_supplied_context(state, local, 0));
  auto canonical = std::make_shared<lex::JsonValue>(KORVAN_TRY(canonical_context_copy(local)));
  auto active = std::make_shared<JsonLdActiveContext>(parent->active());
  std::optional<std::string> base_url;
  if (base) {
    base_url = std::string(*base);
  } else {
    base_url = parent->active().base_iri;
  }
  KORVAN_TRY(process_local_context(state, *active, *canonical, base_url, false, 0, true));
  const lex::JsonObject* members = canonical->if_object();
  if (!propagate_default && !(members && lex::json_object_contains(*members, "@propagate"))) {
    if (!active->previous_context) active->previous_context = parent->active_ptr();
    active->propagate = false;
  }
  active->term_definitions.freeze();
  return std::make_shared<const CompiledJsonLdContext>(std::move(active), std::move(canonical),
                                                       state.registry);
}

}  // namespace korvan::rdf
