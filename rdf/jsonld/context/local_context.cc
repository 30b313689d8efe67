#include "rdf/jsonld/context/local_context.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "base/try.h"
#include "iri/language_tag.h"
#include "rdf/jsonld/context/term_definition.h"

namespace korvan::rdf {
namespace {

std::string chain_text(const std::vector<std::string>& stack, const std::string& iri) {
  std::string out;
  for (const std::string& s : stack) {
    out += s;
    out += " -> ";
  }
  out += iri;
  return out;
}

bool on_stack(const std::vector<std::string>& stack, const std::string& iri) {
  return std::find(stack.begin(), stack.end(), iri) != stack.end();
}

// The JSON number's value as a double, rounded to nearest.
std::optional<double> number_as_double(const std::string& text) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

[[nodiscard]] JsonLdResult<void> process_local_context(JsonLdContextState& state,
                                                       JsonLdActiveContext& active,
                                                       const lex::JsonValue& local,
                                                       const std::optional<std::string>& base_url,
                                                       bool from_offline, uint64_t depth,
                                                       bool propagate_arg) {
  if (depth > state.limits.max_depth) {
    return context_limit("JSON-LD context processing exceeds depth " +
                         std::to_string(state.limits.max_depth));
  }
  KORVAN_TRY(charge_context_work(state, "processing a local context"));
  if (propagate_arg) {
    const lex::JsonValue* flag = nullptr;
    if (const lex::JsonObject* o = local.if_object()) flag = lex::json_object_get(*o, "@propagate");
    if (flag != nullptr) {
      if (flag->kind() != lex::JsonKind::Bool) {
        return context_invalid("JSON-LD @propagate must be boolean");
      }
      if (flag->as_bool()) {
        active.propagate = true;
      } else {
        if (!active.previous_context) {
          active.term_definitions.freeze();
          active.previous_context = std::make_shared<const JsonLdActiveContext>(active);
        }
        active.propagate = false;
      }
    } else {
      active.propagate = true;
    }
  }
  switch (local.kind()) {
    case lex::JsonKind::Null: {
      if (!state.override_protected) {
        std::optional<std::string> protected_term;
        active.term_definitions.for_each(
            [&](const std::string& term, const JsonLdTermDefinition& def) {
              if (!def.is_protected) return true;
              protected_term = term;
              return false;
            });
        if (protected_term) {
          return context_invalid("null context would erase protected term " +
                                 backticked(*protected_term));
        }
      }
      JsonLdActiveContext fresh;
      fresh.document_base_url = state.document_iri;
      fresh.base_iri = state.document_iri;
      active = std::move(fresh);
      return {};
    }
    case lex::JsonKind::String: {
      std::string iri =
          KORVAN_TRY(resolve_iri_reference(local.as_string(), base_url, "context IRI"));
      return process_remote_context(state, active, iri, depth + 1);
    }
    case lex::JsonKind::Array:
      for (const lex::JsonValue& element : local.as_array()) {
        KORVAN_TRY(process_local_context(state, active, element, base_url, from_offline, depth + 1,
                                         false));
      }
      return {};
    case lex::JsonKind::Object:
      return process_context_object(state, active, local.as_object(), base_url, from_offline,
                                    depth + 1);
    default:
      return context_invalid("JSON-LD local context must be null, an object, an array, or an IRI");
  }
}

[[nodiscard]] JsonLdResult<void> process_remote_context(JsonLdContextState& state,
                                                        JsonLdActiveContext& active,
                                                        const std::string& iri, uint64_t depth) {
  if (on_stack(state.remote_stack, iri)) {
    return context_invalid("offline context cycle: " + chain_text(state.remote_stack, iri));
  }
  std::shared_ptr<const lex::JsonValue> document =
      KORVAN_TRY(load_offline_context(state, iri, depth, "context"));
  const lex::JsonValue* inner = nullptr;
  if (const lex::JsonObject* o = document->if_object())
    inner = lex::json_object_get(*o, "@context");
  if (inner == nullptr) {
    return context_invalid("offline context document " + backticked(iri) +
                           " must contain @context");
  }
  state.remote_stack.push_back(iri);
  auto done = process_local_context(state, active, *inner, iri, true, depth + 1, true);
  state.remote_stack.pop_back();
  return done;
}

[[nodiscard]] JsonLdResult<void> process_context_object(JsonLdContextState& state,
                                                        JsonLdActiveContext& active,
                                                        const lex::JsonObject& members,
                                                        const std::optional<std::string>& base_url,
                                                        bool from_offline, uint64_t depth) {
  std::map<std::string, const lex::JsonValue*, std::less<>> merged_map;
  std::shared_ptr<const lex::JsonValue> imported_document;
  if (const lex::JsonValue* import = lex::json_object_get(members, "@import")) {
    if (import->kind() != lex::JsonKind::String) {
      return context_invalid("JSON-LD @import must be an IRI string");
    }
    std::string iri =
        KORVAN_TRY(resolve_iri_reference(import->as_string(), base_url, "@import IRI"));
    if (on_stack(state.remote_stack, iri)) {
      return context_invalid("offline @import cycle: " + chain_text(state.remote_stack, iri));
    }
    imported_document = KORVAN_TRY(load_offline_context(state, iri, depth + 1, "@import"));
    const lex::JsonValue* inner = nullptr;
    if (const lex::JsonObject* o = imported_document->if_object()) {
      inner = lex::json_object_get(*o, "@context");
    }
    if (inner == nullptr || !inner->if_object()) {
      return context_invalid("offline @import document " + backticked(iri) +
                             " must contain an object @context");
    }
    if (lex::json_object_contains(inner->as_object(), "@import")) {
      return context_invalid("imported context " + backticked(iri) +
                             " must not contain another @import");
    }
    for (const lex::JsonMember& m : inner->as_object()) merged_map[m.key] = &m.value;
  }
  for (const lex::JsonMember& m : members) {
    if (m.key != "@import") merged_map[m.key] = &m.value;
  }
  lex::JsonObject merged;
  merged.reserve(merged_map.size());
  for (const auto& [key, value] : merged_map)
    merged.push_back({key, lex::json_value_clone(*value)});

  for (const lex::JsonMember& m : merged) {
    if (m.key.starts_with("@") && is_rdf12_jsonld_keyword(m.key)) {
      return context_invalid("caller contexts cannot redefine Korvan control " + backticked(m.key));
    }
  }
  auto member = [&merged](std::string_view key) { return lex::json_object_get(merged, key); };
  if (const lex::JsonValue* version = member("@version")) {
    std::optional<double> v;
    if (version->kind() == lex::JsonKind::Number) v = number_as_double(version->number_text());
    if (!v || *v != 1.1) return context_invalid("JSON-LD @version must be the number 1.1");
  }
  if (const lex::JsonValue* propagate = member("@propagate")) {
    if (propagate->kind() != lex::JsonKind::Bool) {
      return context_invalid("JSON-LD @propagate must be boolean");
    }
  }
  if (const lex::JsonValue* base = member("@base"); base != nullptr && !from_offline) {
    if (base->kind() == lex::JsonKind::String) {
      active.base_iri =
          KORVAN_TRY(resolve_iri_reference(base->as_string(), active.base_iri, "@base"));
    } else if (base->is_null()) {
      active.base_iri.reset();
    } else {
      return context_invalid("JSON-LD @base must be a string or null");
    }
  }
  if (const lex::JsonValue* vocab = member("@vocab")) {
    if (vocab->is_null()) {
      active.vocabulary_mapping.reset();
    } else if (vocab->kind() != lex::JsonKind::String) {
      return context_invalid("JSON-LD @vocab must be a string or null");
    } else {
      const std::string& text = vocab->as_string();
      if (has_keyword_form(text)) {
        return context_invalid("JSON-LD @vocab cannot use reserved keyword-form value " +
                               backticked(text));
      }
      if (is_jsonld_blank_node_id(text)) {
        active.vocabulary_mapping = text;
      } else {
        std::string resolved = KORVAN_TRY(resolve_iri_reference(text, active.base_iri, "@vocab"));
        if (!is_jsonld_blank_node_id(resolved)) {
          KORVAN_TRY(check_absolute_iri(resolved, "@vocab mapping"));
        }
        active.vocabulary_mapping = std::move(resolved);
      }
    }
  }
  if (const lex::JsonValue* language = member("@language")) {
    if (language->is_null()) {
      active.default_language.reset();
    } else if (language->kind() != lex::JsonKind::String) {
      return context_invalid("JSON-LD @language must be a string or null");
    } else {
      std::string lowered = iri::ascii_lowercase_copy(language->as_string());
      KORVAN_TRY(check_language_tag(lowered, "@context @language"));
      active.default_language = std::move(lowered);
    }
  }
  if (const lex::JsonValue* direction = member("@direction")) {
    if (direction->is_null()) {
      active.default_direction.reset();
    } else if (direction->kind() == lex::JsonKind::String && direction->as_string() == "ltr") {
      active.default_direction = JsonLdDirection::Ltr;
    } else if (direction->kind() == lex::JsonKind::String && direction->as_string() == "rtl") {
      active.default_direction = JsonLdDirection::Rtl;
    } else {
      return context_invalid("JSON-LD @direction must be `ltr`, `rtl`, or null");
    }
  }
  bool protected_default = false;
  if (const lex::JsonValue* protect = member("@protected")) {
    if (protect->kind() != lex::JsonKind::Bool) {
      return context_invalid("JSON-LD @protected must be boolean");
    }
    protected_default = protect->as_bool();
  }
  const std::vector<std::string> terms = local_context_terms(merged);
  DefinedTerms defined;
  for (const std::string& term : terms) {
    KORVAN_TRY(create_term_definition(state, active, merged, term, protected_default, base_url,
                                      defined, depth + 1));
  }
  active.term_definitions.freeze();
  size_t cursor = 0;
  while (auto scoped = first_term_with_scoped_context(active, terms, &cursor)) {
    JsonLdActiveContext copy = active;
    copy.term_definitions.clear_scoped_context(scoped->first);
    const bool remembered = state.override_protected;
    state.override_protected = true;
    auto done =
        process_local_context(state, copy, scoped->second, base_url, false, depth + 2, true);
    state.override_protected = remembered;
    KORVAN_TRY(std::move(done));
  }
  return {};
}

std::optional<std::pair<std::string, lex::JsonValue>> first_term_with_scoped_context(
    const JsonLdActiveContext& active, const std::vector<std::string>& terms, size_t* cursor) {
  while (*cursor < terms.size()) {
    const std::string& term = terms[(*cursor)++];
    const JsonLdTermDefinition* def = lookup_term_definition(active, term);
    if (def != nullptr && def->scoped_context) {
      return std::make_pair(term, lex::json_value_clone(*def->scoped_context));
    }
  }
  return std::nullopt;
}

}  // namespace korvan::rdf
