#include "rdf/jsonld/context/jsonld_options.h"

#include <gtest/gtest.h>

#include <string>

#include "lex/json/json_write.h"

namespace korvan::rdf {
namespace {

std::string failure(std::string_view text) {
  auto r = jsonld_options_read(text);
  if (r) return "ok";
  return r.error().code + ": " + r.error().message;
}

// A registry object of `n` documents {"@context": {}} under http://e/0, http://e/1, ...
std::string registry(int n) {
  std::string out = "{";
  for (int i = 0; i < n; ++i) {
    out += (i ? ",\"http://e/" : "\"http://e/") + std::to_string(i) + "\":{\"@context\":{}}";
  }
  return out + "}";
}

std::string prefixes(int n) {
  std::string out = "{";
  for (int i = 0; i < n; ++i) {
    out += (i ? ",\"p" : "\"p") + std::to_string(i) + "\":\"http://e/\"";
  }
  return out + "}";
}

TEST(JsonLdOptions, Refusals) {
  const std::pair<std::string, std::string> cases[] = {
      {"[]", "jsonld-context-invalid: JSON-LD options must be an object"},
      {R"({"mode": "expanded", "extra": 1})",
       "jsonld-context-invalid: unknown JSON-LD options member `extra`"},
      {R"({"mode": "expanded"})", "jsonld-context-invalid: JSON-LD options require integer version 1"},
      {R"({"version": "1", "mode": "expanded"})",
       "jsonld-context-invalid: JSON-LD options require integer version 1"},
      {R"({"version": 1.0, "mode": "expanded"})",
       "jsonld-context-invalid: JSON-LD options require integer version 1"},
      {R"({"version": -1, "mode": "expanded"})",
       "jsonld-context-invalid: JSON-LD options require integer version 1"},
      {R"({"version": 2, "mode": "expanded"})",
       "jsonld-context-invalid: unsupported JSON-LD options version `2`; expected 1"},
      {R"({"version": 1})", "jsonld-context-invalid: JSON-LD options require string mode"},
      {R"({"version": 1, "mode": "fancy"})",
       "jsonld-context-invalid: unknown JSON-LD serialization mode `fancy`"},
      {R"({"version": 1, "mode": "expanded", "registry": {}, "prefixes": {}, "context": {}})",
       "jsonld-context-invalid: JSON-LD mode `expanded` does not accept context, prefixes, "
       "registry"},
      {R"({"version": 1, "mode": "context"})",
       "jsonld-context-invalid: JSON-LD context mode requires exactly one of context or prefixes"},
      {R"({"version": 1, "mode": "context", "prefixes": {"a": "http://a/"}, "document_iri": "x"})",
       "jsonld-context-invalid: prefix-map context mode does not accept document_iri or registry"},
      {R"({"version": 1, "mode": "context", "prefixes": {"a": 1}})",
       "jsonld-context-invalid: prefix `a` namespace must be a string"},
      {R"({"version": 1, "mode": "context", "context": {}, "registry": {"http://e/x": {}}})",
       "jsonld-context-invalid: registry document `http://e/x` must be an object containing "
       "@context"},
      {R"({"version": 1, "mode": "context", "context": {}, "registry": {"rel": {"@context": {}}}})",
       "jsonld-context-invalid: offline context document IRI must be absolute: `rel`"},
      {R"({"version": 1, "mode": "context", "context": {}, "registry": )" + registry(129) + "}",
       "jsonld-context-limit: JSON-LD options registry exceeds 128 documents"},
      {R"({"version": 1, "mode": "context", "prefixes": )" + prefixes(4097) + "}",
       "jsonld-context-limit: JSON-LD prefix map exceeds 4096 entries"},
      {R"({"version": 1, "mode": "derived", "yaml_schema_url": "a b"})",
       "jsonld-context-invalid: invalid YAML-LD schema IRI reference `a b`"},
      {R"({"version": 1, "mode": "derived", "yaml_schema_url": ""})",
       "jsonld-context-invalid: invalid YAML-LD schema IRI reference ``"},
      {R"({"version": 1, "mode": "derived", "yaml_schema_url": 1})",
       "jsonld-context-invalid: yaml_schema_url must be a string"},
      {std::string(10485761, ' '),
       "jsonld-json-input: JSON-LD options is 10485761 bytes; limit is 10485760"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(failure(text), expected) << text.substr(0, 100);
}

TEST(JsonLdOptions, Modes) {
  auto expanded = jsonld_options_read(R"({"version": 1, "mode": "expanded"})");
  ASSERT_TRUE(expanded.has_value());
  EXPECT_EQ(expanded->mode, JsonLdMode::Expanded);
  EXPECT_FALSE(expanded->compiled_context);
  EXPECT_FALSE(expanded->yaml_schema_url);
  auto derived = jsonld_options_read(R"({"version": 1, "mode": "derived", "yaml_schema_url": "s.json"})");
  ASSERT_TRUE(derived.has_value());
  EXPECT_EQ(derived->yaml_schema_url, "s.json");
  EXPECT_EQ(failure(R"({"version": 1, "mode": "context", "prefixes": )" + prefixes(4096) + "}"),
            "ok");
  EXPECT_EQ(failure(R"({"version": 1, "mode": "context", "context": {}, "registry": )" +
                    registry(128) + "}"),
            "ok");
}

TEST(JsonLdOptions, ContextsImportFromTheRegistry) {
  auto options = jsonld_options_read(R"({"version": 1, "mode": "context",
      "document_iri": "http://doc/", "registry": {"http://ctx/base": {"@context": {"ex": "http://e/"}}},
      "context": {"@import": "http://ctx/base", "name": "ex:name"}})");
  ASSERT_TRUE(options.has_value()) << options.error().message;
  const JsonLdActiveContext& active = options->compiled_context->active();
  ASSERT_NE(lookup_term_definition(active, "name"), nullptr);
  EXPECT_EQ(*lookup_term_definition(active, "name")->iri_mapping, "http://e/name");
  EXPECT_EQ(active.document_base_url, "http://doc/");
}

TEST(JsonLdOptions, PrefixMapContext) {
  auto ctx = jsonld_prefix_map_context_compile({{"b", "http://b/"}, {"a", "http://a/"}});
  ASSERT_TRUE(ctx.has_value());
  EXPECT_EQ(lex::json_to_vec_compact((*ctx)->canonical_context()),
            R"({"a":{"@id":"http://a/","@prefix":true},"b":{"@id":"http://b/","@prefix":true}})");
  auto dup = jsonld_prefix_map_context_compile({{"a", "http://a/"}, {"a", "http://b/"}});
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().message, "duplicate JSON-LD prefix `a`");
}

}  // namespace
}  // namespace korvan::rdf
