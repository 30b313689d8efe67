#include "rdf/jsonld/context/jsonld_options.h"

#include <algorithm>
#include <map>

#include "base/try.h"
#include "iri/parsed_iri.h"
#include "lex/json/json_write.h"
#include "rdf/jsonld/context/context_compile.h"

namespace korvan::rdf {
namespace {

constexpr std::string_view kKnownMembers[] = {
    "context", "document_iri", "mode", "prefixes", "registry", "version", "yaml_schema_url"};
constexpr uint64_t kVersion = 1;

[[nodiscard]] JsonLdResult<void> check_version(const lex::JsonObject& members) {
  const lex::JsonValue* version = lex::json_object_get(members, "version");
  auto require = [] { return context_invalid("JSON-LD options require integer version 1"); };
  if (version == nullptr || version->kind() != lex::JsonKind::Number) return require();
  const std::string& text = version->number_text();
  if (text.find_first_of(".eE-") != std::string::npos) return require();
  unsigned __int128 v = 0;
  for (char c : text) {
    if (__builtin_mul_overflow(v, 10, &v) ||
        __builtin_add_overflow(v, static_cast<unsigned>(c - '0'), &v)) {
      return require();
    }
  }
  if (v > static_cast<unsigned __int128>(UINT64_MAX)) return require();
  if (v != kVersion) {
    return context_invalid("unsupported JSON-LD options version " + backticked(text) +
                           "; expected " + std::to_string(kVersion));
  }
  return {};
}

// Which of context, document_iri, prefixes, registry are members, in byte order.
std::vector<std::string_view> jsonld_options_present_members(const lex::JsonObject& members) {
  std::vector<std::string_view> present;
  for (std::string_view name : {"context", "document_iri", "prefixes", "registry"}) {
    if (lex::json_object_contains(members, name)) present.push_back(name);
  }
  return present;
}

[[nodiscard]] JsonLdResult<void> jsonld_options_refuse_context_members(
    const std::string& mode, const lex::JsonObject& members) {
  std::vector<std::string_view> present = jsonld_options_present_members(members);
  if (present.empty()) return {};
  std::string names;
  for (std::string_view n : present) {
    if (!names.empty()) names += ", ";
    names += n;
  }
  return context_invalid("JSON-LD mode " + backticked(mode) + " does not accept " + names);
}

// The (prefix, namespace) pairs of a "prefixes" object, stopping at the first bad member.
[[nodiscard]] JsonLdResult<std::vector<std::pair<std::string, std::string>>>
jsonld_prefix_entries_next(const lex::JsonValue& prefixes) {
  const lex::JsonObject* members = prefixes.if_object();
  if (members == nullptr) return context_invalid("JSON-LD prefixes must be an object");
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const lex::JsonMember& m : *members) {
    const std::string* ns = m.value.if_string();
    if (ns == nullptr) {
      return context_invalid("prefix " + backticked(m.key) + " namespace must be a string");
    }
    pairs.emplace_back(m.key, *ns);
  }
  return pairs;
}

[[nodiscard]] JsonLdResult<std::shared_ptr<const OfflineContextRegistry>> read_registry(
    const lex::JsonValue* value) {
  if (value == nullptr) return empty_offline_registry();
  const lex::JsonObject* members = value->if_object();
  if (members == nullptr) return context_invalid("JSON-LD registry must be an object");
  const JsonLdContextLimits limits;
  std::map<std::string, std::string, std::less<>> texts;
  for (const lex::JsonMember& m : *members) {
    if (texts.size() >= limits.max_registry_documents) {
      return context_limit("JSON-LD options registry exceeds " +
                           std::to_string(limits.max_registry_documents) + " documents");
    }
    const lex::JsonObject* doc = m.value.if_object();
    if (doc == nullptr || doc->empty() || !lex::json_object_contains(*doc, "@context")) {
      return context_invalid("registry document " + backticked(m.key) +
                             " must be an object containing @context");
    }
    lex::JsonValue canonical = KORVAN_TRY(canonical_context_copy(m.value));
    texts.emplace(m.key, lex::json_to_vec_compact(canonical));
  }
  auto registry = std::make_shared<OfflineContextRegistry>();
  for (auto& [iri, text] : texts) {
    if (registry->documents.size() >= limits.max_registry_documents) {
      return context_limit("offline context registry exceeds " +
                           std::to_string(limits.max_registry_documents) + " documents");
    }
    KORVAN_TRY(check_absolute_iri(iri, "offline context document IRI"));
    if (text.size() > limits.max_document_bytes) {
      return context_limit("offline context document " + backticked(iri) + " is " +
                           std::to_string(text.size()) + " bytes; limit is " +
                           std::to_string(limits.max_document_bytes));
    }
    uint64_t total = 0;
    if (__builtin_add_overflow(registry->aggregate_bytes, text.size(), &total)) {
      return context_limit("offline context registry byte count overflow");
    }
    if (total > limits.max_aggregate_bytes) {
      return context_limit("offline context registry exceeds " +
                           std::to_string(limits.max_aggregate_bytes) + " aggregate bytes");
    }
    registry->aggregate_bytes = total;
    auto [it, inserted] =
        registry->documents.emplace(iri, std::make_shared<const std::string>(std::move(text)));
    if (!inserted) {
      return context_invalid("duplicate offline context document IRI " + backticked(iri));
    }
  }
  return std::shared_ptr<const OfflineContextRegistry>(std::move(registry));
}

[[nodiscard]] JsonLdResult<SharedJsonLdContext> jsonld_options_read_context_mode(
    const lex::JsonObject& members) {
  const lex::JsonValue* context = lex::json_object_get(members, "context");
  const lex::JsonValue* prefixes = lex::json_object_get(members, "prefixes");
  if ((context == nullptr) == (prefixes == nullptr)) {
    return context_invalid("JSON-LD context mode requires exactly one of context or prefixes");
  }
  const lex::JsonValue* document_iri = lex::json_object_get(members, "document_iri");
  const lex::JsonValue* registry = lex::json_object_get(members, "registry");
  if (prefixes != nullptr) {
    if (document_iri != nullptr || registry != nullptr) {
      return context_invalid("prefix-map context mode does not accept document_iri or registry");
    }
    return jsonld_prefix_map_context_compile(KORVAN_TRY(jsonld_prefix_entries_next(*prefixes)));
  }
  std::shared_ptr<const OfflineContextRegistry> offline = KORVAN_TRY(read_registry(registry));
  std::optional<std::string_view> document;
  if (document_iri != nullptr) {
    const std::string* text = document_iri->if_string();
    if (text == nullptr) return context_invalid("document_iri must be a string");
    document = *text;
  }
  return compile_jsonld_context(*context, document, std::move(offline), JsonLdContextLimits{});
}

[[nodiscard]] JsonLdResult<void> jsonld_options_set_yaml_schema_url(const lex::JsonObject& members,
                                                                    JsonLdOptions& options) {
  const lex::JsonValue* url = lex::json_object_get(members, "yaml_schema_url");
  if (url == nullptr) return {};
  const std::string* text = url->if_string();
  if (text == nullptr) return context_invalid("yaml_schema_url must be a string");
  KORVAN_TRY(check_yaml_schema_url(*text));
  options.yaml_schema_url = *text;
  return {};
}

}  // namespace

[[nodiscard]] JsonLdResult<void> check_yaml_schema_url(std::string_view value) {
  if (contains_unicode_white_space(value) || !iri::iri_parse_components(value)) {
    return context_invalid("invalid YAML-LD schema IRI reference " + backticked(value));
  }
  return {};
}

[[nodiscard]] JsonLdResult<SharedJsonLdContext> jsonld_prefix_map_context_compile(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::map<std::string, std::string, std::less<>> map;
  for (const auto& [prefix, ns] : pairs) {
    if (map.size() >= kJsonLdPrefixMapMaxEntries) {
      return context_limit("JSON-LD prefix map exceeds " +
                           std::to_string(kJsonLdPrefixMapMaxEntries) + " entries");
    }
    if (!map.emplace(prefix, ns).second) {
      return context_invalid("duplicate JSON-LD prefix " + backticked(prefix));
    }
  }
  lex::JsonObject context;
  context.reserve(map.size());
  for (const auto& [prefix, ns] : map) {
    context.push_back(
        {prefix, lex::JsonValue::object({{"@id", lex::JsonValue::string(ns)},
                                         {"@prefix", lex::JsonValue::boolean(true)}})});
  }
  return compile_jsonld_context_default_limits(lex::JsonValue::object(std::move(context)),
                                               std::nullopt);
}

[[nodiscard]] JsonLdResult<JsonLdOptions> jsonld_options_read(std::string_view text) {
  lex::JsonValue document = KORVAN_TRY(jsonld_json_input(
      text, JsonInputLimits{kJsonLdOptionsMaxBytes, 64, 262144}, "JSON-LD options"));
  const lex::JsonObject* members = document.if_object();
  if (members == nullptr) return context_invalid("JSON-LD options must be an object");
  for (const lex::JsonMember& m : *members) {
    if (std::find(std::begin(kKnownMembers), std::end(kKnownMembers), m.key) ==
        std::end(kKnownMembers)) {
      return context_invalid("unknown JSON-LD options member " + backticked(m.key));
    }
  }
  KORVAN_TRY(check_version(*members));
  const lex::JsonValue* mode = lex::json_object_get(*members, "mode");
  if (mode == nullptr || !mode->if_string()) {
    return context_invalid("JSON-LD options require string mode");
  }
  JsonLdOptions options;
  const std::string& name = mode->as_string();
  if (name == "derived" || name == "expanded") {
    KORVAN_TRY(jsonld_options_refuse_context_members(name, *members));
    options.mode = name == "derived" ? JsonLdMode::Derived : JsonLdMode::Expanded;
  } else if (name == "context") {
    options.mode = JsonLdMode::Context;
    options.compiled_context = KORVAN_TRY(jsonld_options_read_context_mode(*members));
  } else {
    return context_invalid("unknown JSON-LD serialization mode " + backticked(name));
  }
  KORVAN_TRY(jsonld_options_set_yaml_schema_url(*members, options));
  return options;
}

}  // namespace korvan::rdf
