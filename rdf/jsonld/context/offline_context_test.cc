#include "rdf/jsonld/context/offline_context.h"

#include <gtest/gtest.h>

#include "lex/json/json_read.h"

namespace korvan::rdf {
namespace {

using Definitions = std::map<std::string, std::string, std::less<>>;

std::string failure(std::string_view value, Definitions definitions) {
  auto parsed = lex::json_parse_str(value, {});
  EXPECT_TRUE(parsed.has_value()) << value;
  auto r = compile_offline_jsonld_context(std::move(*parsed), std::move(definitions));
  return r ? "ok" : r.error().message;
}

TEST(OfflineJsonLdContext, Validation) {
  const Definitions one{{"name", "https://schema.org/name"}};
  const std::pair<std::string, std::string> values[] = {
      {R"("https://schema.org/")", "ok"},
      {R"([{"a": 1}, "https://x/"])", "ok"},
      {"[]", "JSON-LD context must be an IRI, a non-empty object, or a non-empty array"},
      {"[[]]", "JSON-LD context must be an IRI, a non-empty object, or a non-empty array"},
      {"{}", "JSON-LD context object cannot be empty"},
      {R"([{"@import": "https://x/"}])", "offline JSON-LD contexts cannot use @import"},
      {R"("name/x")",
       "JSON-LD context identity must be an absolute IRI: iri-relative-no-base: relative IRI "
       "reference \"name/x\" cannot be resolved: no base IRI is in scope; add a base to the "
       "document (`@base`/`BASE` in Turtle-family syntaxes, `xml:base` in RDF/XML) or pass a base "
       "IRI to the API"},
  };
  for (const auto& [value, expected] : values) EXPECT_EQ(failure(value, one), expected) << value;

  const std::string iri = R"("https://schema.org/")";
  EXPECT_EQ(failure(iri, {}), "offline JSON-LD context requires local term definitions");
  for (const std::string term : {"a b", "@id", "", "a{"}) {
    EXPECT_EQ(failure(iri, {{term, "https://x/a"}}),
              "invalid offline JSON-LD compact term `" + term + "`");
  }
  EXPECT_EQ(failure(iri, {{"ex:name", "https://x/n"}, {"name", "https://x/n"}}),
            "offline JSON-LD context maps more than one compact term to `https://x/n`");
}

TEST(OfflineJsonLdContext, CompilesTermsWithoutColons) {
  auto parsed = lex::json_parse_str(R"({"b": 2, "a": 1, "a": 3})", {});
  ASSERT_TRUE(parsed.has_value());
  auto r = compile_offline_jsonld_context(
      std::move(*parsed), {{"name", "https://schema.org/name"}, {"ex:x", "https://x/x"}});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_NE(lookup_term_definition(r->compiled->active(), "name"), nullptr);
  EXPECT_EQ(lookup_term_definition(r->compiled->active(), "ex:x"), nullptr);
  const lex::JsonObject& members = r->value.as_object();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].key, "a");
  EXPECT_EQ(members[0].value.number_text(), "3");
}

}  // namespace
}  // namespace korvan::rdf
