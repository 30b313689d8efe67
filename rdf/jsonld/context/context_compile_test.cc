#include "rdf/jsonld/context/context_compile.h"

#include <gtest/gtest.h>

#include <string>

#include "lex/json/json_read.h"
#include "lex/json/json_write.h"
#include "rdf/jsonld/context/inverse_context.h"

namespace korvan::rdf {
namespace {

lex::JsonValue json(std::string_view text) {
  auto v = lex::json_parse_str(text, {});
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : lex::JsonValue();
}

[[nodiscard]] JsonLdResult<SharedJsonLdContext> compile(
    std::string_view text, std::optional<std::string_view> document = std::nullopt) {
  return compile_jsonld_context_default_limits(json(text), document);
}

// A context of `depth` nested arrays around an empty object.
std::string nested_arrays(int depth) {
  return std::string(depth, '[') + "{}" + std::string(depth, ']');
}

TEST(JsonLdContextCompile, Refusals) {
  struct Case {
    std::string context;
    std::string code;
    std::string message;
  };
  std::string many_terms = "{";
  for (int i = 0; i < 4097; ++i)
    many_terms += (i ? ",\"t" : "\"t") + std::to_string(i) + "\":\"http://e/\"";
  many_terms += "}";
  const Case cases[] = {
      {nested_arrays(65), "jsonld-context-limit", "JSON-LD context nesting exceeds depth 64"},
      {R"({"@context": {"x": {"@id": "http://e/x", "@id": "http://e/y"}}})",
       "jsonld-context-invalid", "JSON-LD context repeats the member `@id`"},
      {R"("http://example.org/ctx")", "jsonld-context-invalid",
       "offline context registry has no document for `http://example.org/ctx` (context)"},
      {R"({"@import": "http://example.org/ctx"})", "jsonld-context-invalid",
       "offline context registry has no document for `http://example.org/ctx` (@import)"},
      {R"("ctx.jsonld")", "iri-relative-no-base", ""},
      {R"({"@triple": "http://e/t"})", "jsonld-context-invalid",
       "caller contexts cannot redefine Korvan control `@triple`"},
      {R"({"@version": "1.1"})", "jsonld-context-invalid",
       "JSON-LD @version must be the number 1.1"},
      {R"({"@vocab": "@id"})", "jsonld-context-invalid",
       "JSON-LD @vocab cannot use reserved keyword-form value `@id`"},
      {R"({"@direction": "LTR"})", "jsonld-context-invalid",
       "JSON-LD @direction must be `ltr`, `rtl`, or null"},
      {R"({"@propagate": "no"})", "jsonld-context-invalid", "JSON-LD @propagate must be boolean"},
      {R"({"@language": "a b"})", "langtag-terminal-primary-not-alpha", ""},
      {R"({"a": "b:x", "b": "a:y"})", "jsonld-context-invalid",
       "cyclic JSON-LD term definition involving `a`"},
      {R"({"@id": "http://e/"})", "jsonld-context-invalid",
       "JSON-LD keyword `@id` cannot be redefined"},
      {R"({"x": {"@container": ["@list", "@set"]}, "@vocab": "http://e/"})",
       "jsonld-context-invalid", "term `x` has an illegal @container combination"},
      {R"({"x": {"@id": "http://e/x", "@index": "http://e/i"}})", "jsonld-context-invalid",
       "term `x` @index requires an @index container"},
      {R"({"x": {"@reverse": "http://e/r", "@id": "http://e/x"}})", "jsonld-context-invalid",
       "reverse term `x` cannot define @id or @nest"},
      {R"({"x": {"@id": "http://e/x", "@type": "@triple"}})", "jsonld-context-invalid",
       "caller contexts cannot alias Korvan control `@triple`"},
      {R"({"name": "name"})", "jsonld-context-invalid",
       "term `name` needs @id, a compact-IRI prefix, or an active @vocab"},
      {R"([{"@protected": true, "p": "http://e/p"}, {"p": "http://e/q"}])",
       "jsonld-context-invalid", "protected JSON-LD term `p` cannot be redefined"},
      {R"([{"@protected": true, "p": "http://e/p"}, null])", "jsonld-context-invalid",
       "null context would erase protected term `p`"},
      {many_terms, "jsonld-context-limit", "JSON-LD context exceeds 4096 term definitions"},
      {"\"" + std::string(131073, 'a') + "\"", "jsonld-context-limit",
       "JSON-LD definition complexity exceeds 131072 while reading a string"},
  };
  for (const Case& c : cases) {
    auto r = compile(c.context);
    ASSERT_FALSE(r.has_value()) << c.context.substr(0, 80);
    EXPECT_EQ(r.error().code, c.code) << c.context.substr(0, 80);
    if (!c.message.empty()) {
      EXPECT_EQ(r.error().message, c.message) << c.context.substr(0, 80);
    }
    EXPECT_FALSE(r.error().location) << c.context.substr(0, 80);
  }
}

TEST(JsonLdContextCompile, LimitsHoldAtTheirValues) {
  EXPECT_TRUE(compile(nested_arrays(64)).has_value());
  std::string terms = "{";
  for (int i = 0; i < 4096; ++i)
    terms += (i ? ",\"t" : "\"t") + std::to_string(i) + "\":\"http://e/\"";
  terms += "}";
  EXPECT_TRUE(compile(terms).has_value());
  // The canonical text may be as long as the limit, and no longer.
  JsonLdContextLimits limits;
  limits.max_definition_complexity = UINT64_MAX;
  limits.max_document_bytes = 19;
  auto fits = compile_jsonld_context(json(R"({"a":"http://e/ab"})"), std::nullopt, nullptr, limits);
  EXPECT_TRUE(fits.has_value());
  auto over =
      compile_jsonld_context(json(R"({"a":"http://e/abc"})"), std::nullopt, nullptr, limits);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message, "canonical JSON-LD context is 20 bytes; limit is 19");
  limits = JsonLdContextLimits{};
  limits.max_work = 3;
  auto work = compile_jsonld_context(json(R"([{}, {}])"), std::nullopt, nullptr, limits);
  ASSERT_FALSE(work.has_value());
  EXPECT_EQ(work.error().message,
            "JSON-LD context expansion work exceeds 3 operations while processing a local context");
}

TEST(JsonLdContextCompile, CanonicalCopyAndTermDefinitions) {
  auto ctx = compile(
      R"({"@context": {"b": "http://e/b#", "a": {"@id": "http://e/a", "@container": ["@set", "@language"]},
          "@language": "EN", "@vocab": "", "@ignored": "x"}, "ignored": 1})",
      "http://doc.example/d");
  ASSERT_TRUE(ctx.has_value()) << ctx.error().message;
  EXPECT_EQ(
      lex::json_to_vec_compact((*ctx)->canonical_context()),
      R"({"@ignored":"x","@language":"EN","@vocab":"","a":{"@container":["@set","@language"],"@id":"http://e/a"},"b":"http://e/b#"})");
  const JsonLdActiveContext& active = (*ctx)->active();
  EXPECT_EQ(active.default_language, "en");
  EXPECT_EQ(active.vocabulary_mapping, "http://doc.example/d");
  EXPECT_EQ(lookup_term_definition(active, "@ignored"), nullptr);
  const JsonLdTermDefinition* b = lookup_term_definition(active, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->prefix);
  const JsonLdTermDefinition* a = lookup_term_definition(active, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->prefix);
  EXPECT_EQ(inverse_container_key(a->container_mapping), "@language@set");
}

TEST(JsonLdContextCompile, InverseContextPrefersShorterTerms) {
  auto ctx = compile(R"({"name": "http://e/n", "nm": "http://e/n", "ab": "http://e/x",
                        "aa": "http://e/x", "dir": {"@id": "http://e/d", "@language": "EN", "@direction": "rtl"}})");
  ASSERT_TRUE(ctx.has_value()) << ctx.error().message;
  const InverseContext& inv = (*ctx)->inverse_context();
  const InverseTermMaps& n = inv.entries.at("http://e/n").at("@none");
  EXPECT_EQ(n.any_map.at("@none"), "nm");
  EXPECT_EQ(n.type_map.at("@none"), "nm");
  EXPECT_EQ(inv.entries.at("http://e/x").at("@none").any_map.at("@none"), "aa");
  EXPECT_EQ(inv.entries.at("http://e/d").at("@none").language_map.at("en_rtl"), "dir");
}

TEST(JsonLdContextCompile, LocalContextOverAParentLeavesItUnchanged) {
  auto parent = compile(R"({"@vocab": "http://e/", "p": "http://e/p", "@protected": true,
                           "q": "http://e/q"})");
  ASSERT_TRUE(parent.has_value());
  auto child = jsonld_compile_context_over(
      *parent, json(R"({"r": "http://e/r", "@base": "http://b/"})"), std::nullopt, false);
  ASSERT_TRUE(child.has_value()) << child.error().message;
  EXPECT_NE(lookup_term_definition((*child)->active(), "p"), nullptr);
  EXPECT_NE(lookup_term_definition((*child)->active(), "r"), nullptr);
  EXPECT_EQ(lookup_term_definition((*parent)->active(), "r"), nullptr);
  EXPECT_EQ((*child)->active().base_iri, "http://b/");
  // A null local context drops protected terms only when protection is overridden.
  auto refused = jsonld_compile_context_over(*parent, lex::JsonValue(), std::nullopt, false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "null context would erase protected term `p`");
  auto cleared = jsonld_compile_context_over(*parent, lex::JsonValue(), std::nullopt, true);
  ASSERT_TRUE(cleared.has_value());
  EXPECT_TRUE((*cleared)->active().term_definitions.empty());
}

TEST(JsonLdContextCompile, JsonInputAndIriChecks) {
  auto big = jsonld_json_input("[1, 2]", JsonInputLimits{5, 64, 10}, "JSON-LD options");
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().code, "jsonld-json-input");
  EXPECT_EQ(big.error().message, "JSON-LD options is 6 bytes; limit is 5");
  auto repeated = jsonld_json_input(R"({"a": 1, "a": 2})", JsonInputLimits{100, 64, 10}, "X");
  ASSERT_FALSE(repeated.has_value());
  EXPECT_EQ(repeated.error().message.rfind("parse X: JSON byte ", 0), 0u);
  auto sorted =
      jsonld_json_input(R"({"b": {"d": 1, "c": 2}, "a": 3})", JsonInputLimits{100, 64, 10}, "X");
  ASSERT_TRUE(sorted.has_value());
  EXPECT_EQ(lex::json_to_vec_compact(*sorted), R"({"a":3,"b":{"c":2,"d":1}})");

  auto relative = compile("{}", "file.jsonld");
  ASSERT_FALSE(relative.has_value());
  EXPECT_EQ(relative.error().message, "JSON-LD document IRI must be absolute: `file.jsonld`");
}

TEST(JsonLdContextCompile, ReservedAndKeywordForms) {
  EXPECT_TRUE(is_jsonld_keyword("@type"));
  EXPECT_FALSE(is_jsonld_keyword("@triple"));
  EXPECT_TRUE(is_rdf12_jsonld_keyword("@triple"));
  EXPECT_TRUE(has_keyword_form("@Ab"));
  EXPECT_FALSE(has_keyword_form("@"));
  EXPECT_FALSE(has_keyword_form("@a1"));
  EXPECT_FALSE(is_jsonld_blank_node_id("_:"));
  EXPECT_FALSE(is_jsonld_blank_node_id("_:a b"));
  EXPECT_TRUE(is_jsonld_blank_node_id("_:\xC3\xA9"));
}

}  // namespace
}  // namespace korvan::rdf
