#include "rdf/jsonld/context/offline_context.h"

#include "base/try.h"
#include "iri/base_scope.h"
#include "lex/json/json_write.h"
#include "rdf/jsonld/context/context_compile.h"

namespace korvan::rdf {
namespace {

std::unexpected<lex::ConfigError> config_failure(std::string message) {
  return std::unexpected(lex::ConfigError{std::string(), std::move(message)});
}

bool valid_compact_term(std::string_view term) {
  if (term.empty() || term.starts_with('@') || contains_unicode_white_space(term)) return false;
  return term.find_first_of("\"[]{}") == std::string_view::npos;
}

}  // namespace

[[nodiscard]] std::expected<void, lex::ConfigError> projection_validate_absolute_iri(
    std::string_view iri, std::string_view label) {
  if (auto error = iri::iri_absolute_error(iri)) {
    return config_failure(std::string(label) + " must be an absolute IRI: " +
                          std::string(error->code()) + ": " + error->message());
  }
  return {};
}

[[nodiscard]] std::expected<void, lex::ConfigError> check_offline_context_value(
    const lex::JsonValue& value) {
  std::vector<const lex::JsonValue*> stack{&value};
  while (!stack.empty()) {
    const lex::JsonValue* v = stack.back();
    stack.pop_back();
    if (const std::string* s = v->if_string()) {
      KORVAN_TRY(projection_validate_absolute_iri(*s, "JSON-LD context identity"));
    } else if (const lex::JsonArray* a = v->if_array(); a != nullptr && !a->empty()) {
      for (auto it = a->rbegin(); it != a->rend(); ++it) stack.push_back(&*it);
    } else if (const lex::JsonObject* o = v->if_object()) {
      if (o->empty()) return config_failure("JSON-LD context object cannot be empty");
      if (lex::json_object_contains(*o, "@import")) {
        return config_failure("offline JSON-LD contexts cannot use @import");
      }
    } else {
      return config_failure(
          "JSON-LD context must be an IRI, a non-empty object, or a non-empty array");
    }
  }
  return {};
}

std::vector<std::pair<std::string, std::string>> offline_term_members(
    const std::map<std::string, std::string, std::less<>>& definitions) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [term, iri] : definitions) {
    if (term.find(':') == std::string::npos) out.emplace_back(term, iri);
  }
  return out;
}

[[nodiscard]] JsonLdResult<SharedJsonLdContext> compile_offline_term_definitions(
    std::string_view json) {
  lex::JsonValue value =
      KORVAN_TRY(jsonld_json_input(json, JsonInputLimits{1048576, 64, 262144}, "JSON-LD context"));
  return compile_jsonld_context(value, std::nullopt, empty_offline_registry(),
                                JsonLdContextLimits{});
}

lex::ConfigError offline_compile_error(const lex::RdfDiagnostic& diagnostic) {
  return lex::ConfigError{std::string(),
                          "compile offline JSON-LD term definitions: " + diagnostic.to_string()};
}

[[nodiscard]] std::expected<OfflineJsonLdContext, lex::ConfigError> compile_offline_jsonld_context(
    lex::JsonValue value, std::map<std::string, std::string, std::less<>> definitions) {
  lex::json_value_sort_dedup_members(value);
  KORVAN_TRY(check_offline_context_value(value));
  if (definitions.empty())
    return config_failure("offline JSON-LD context requires local term definitions");
  std::map<std::string_view, std::string_view> by_iri;
  for (const auto& [term, iri] : definitions) {
    if (!valid_compact_term(term)) {
      return config_failure("invalid offline JSON-LD compact term " + backticked(term));
    }
    KORVAN_TRY(projection_validate_absolute_iri(iri, "offline JSON-LD term " + backticked(term)));
    if (!by_iri.emplace(iri, term).second) {
      return config_failure("offline JSON-LD context maps more than one compact term to " +
                            backticked(iri));
    }
  }
  lex::JsonObject members;
  for (auto& [term, iri] : offline_term_members(definitions)) {
    members.push_back({std::move(term), lex::JsonValue::string(std::move(iri))});
  }
  auto compiled = compile_offline_term_definitions(
      lex::json_to_vec_compact(lex::JsonValue::object(std::move(members))));
  if (!compiled) return std::unexpected(offline_compile_error(compiled.error()));
  return OfflineJsonLdContext{std::move(value), std::move(definitions), std::move(*compiled)};
}

}  // namespace korvan::rdf
