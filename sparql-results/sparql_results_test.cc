#include <gtest/gtest.h>

#include <string>

#include "iri/sparql_xml_intake.h"
#include "sparql-results/json_read.h"
#include "sparql-results/xml_read.h"

namespace korvan::sparql_results {
namespace {

// The head of `{"head": <value>}` as "vars a,b", "deferred <text>" or "error <text>".
std::string head(std::string_view value) {
  const std::string doc = std::string(R"({"head": )") + std::string(value) + "}";
  lex::JsonCursor c(doc, lex::JsonLimits{});
  EXPECT_TRUE(lex::json_open_container(c));
  auto name = lex::json_next_member_name(c);
  EXPECT_TRUE(name && *name && (*name)->view() == "head");
  auto out = sparql_json_head_read(c);
  if (!out) return "error " + out.error().to_string();
  if (auto* d = std::get_if<HeadDeferred>(&*out)) return "deferred " + d->error.to_string();
  std::string names;
  for (const std::string& n : std::get<HeadVariables>(*out).names) {
    names += names.empty() ? n : "," + n;
  }
  return "vars " + names;
}

TEST(SparqlJsonHead, VariablesAndDeferredFailures) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"vars": ["a", "b"]})", "vars a,b"},
      {R"({"vars": ["\u0061"]})", "vars a"},
      {"{}", "vars "},
      {R"({"link": ["x"]})", "vars "},
      {R"({"vars": null})", "vars "},
      {R"({"vars": ["a"], "vars": [1]})", "vars a"},
      {R"({"vars": ["a", 1, "b"]})",
       "deferred result format error: SPARQL-JSON: `head.vars` entry is not a string"},
      {R"({"vars": ["a", 1, ]})",
       "error result format error: SPARQL-JSON: JSON byte 27: expected a JSON value"},
      {"null", "deferred result format error: SPARQL-JSON: missing `head` object"},
      {"[1]", "deferred result format error: SPARQL-JSON: missing `head` object"},
      {"[1", "error result format error: SPARQL-JSON: JSON byte 11: expected `,` or `]` in an array"},
      {R"({"vars": [], })",
       "error result format error: SPARQL-JSON: JSON byte 22: expected a `\"`-quoted member name"},
      {R"({"vars" [])", "error result format error: SPARQL-JSON: JSON byte 17: expected `:` after a member name"},
      {R"({"a": 1 "b": 2})",
       "error result format error: SPARQL-JSON: JSON byte 17: expected `,` or `}` in an object"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(head(value), expected) << value;

  lex::JsonCursor c("[1]", lex::JsonLimits{});
  ASSERT_TRUE(lex::json_open_container(c));
  EXPECT_EQ(lex::json_next_member_name(c).error().to_string(),
            "JSON byte 1: expected an object member");
  for (const char* other : {"12", "null", "{}", "[]"}) {
    lex::JsonCursor v(other, lex::JsonLimits{});
    auto s = lex::json_read_optional_string(v);
    ASSERT_TRUE(s);
    EXPECT_FALSE(*s);
    EXPECT_EQ(v.pos, std::string_view(other).size());
  }
  lex::JsonCursor x(R"("x")", lex::JsonLimits{});
  EXPECT_EQ((*lex::json_read_optional_string(x))->view(), "x");
}

TEST(SparqlXmlTree, SearchesTextsAndTriples) {
  const std::string text =
      "<sparql xmlns='http://www.w3.org/2005/sparql-results#' xmlns:o='urn:o' xmlns:p='urn:p'>"
      "<head><o:variable name='skip'/><variable/><variable name='a'/><variable xmlns='' "
      "name='b'/></head>"
      "<results><result><binding name='a'><literal>x<![CDATA[y]]><!--c-->z</literal></binding>"
      "<binding name='b'><triple><subject><uri>urn:s</uri></subject><predicate>text</predicate>"
      "</triple></binding></result></results>"
      "<p:provenance><p:solution><p:source>s1</p:source><p:source>s2</p:source></p:solution>"
      "<p:solution/></p:provenance></sparql>";
  auto doc = iri::sparql_xml_parse_document(text);
  ASSERT_TRUE(doc) << doc.error();
  const size_t root = *iri::sparql_xml_root_element(*doc);
  XmlChildCursor top(*doc, root);
  const size_t h = *sparql_xml_children_named(top, "head");
  XmlChildCursor vars(*doc, h);
  EXPECT_EQ(sparql_xml_variable_names(vars, "variable"), "a");
  EXPECT_EQ(sparql_xml_variable_names(vars, "variable"), "b");
  EXPECT_FALSE(sparql_xml_variable_names(vars, "variable"));

  XmlChildCursor results_it(*doc, *sparql_xml_children_named(top, "results"));
  XmlChildCursor result_it(*doc, *sparql_xml_children_named(results_it, "result"));
  XmlChildCursor first(*doc, *sparql_xml_children_named(result_it, "binding"));
  EXPECT_EQ(xml_element_text(*doc, *sparql_xml_children_named(first, "literal")), "xyz");
  XmlChildCursor second(*doc, *sparql_xml_children_named(result_it, "binding"));
  const size_t triple = *sparql_xml_children_named(second, "triple");
  EXPECT_TRUE(sparql_xml_triple_component(*doc, triple, "subject"));
  EXPECT_EQ(sparql_xml_triple_component(*doc, triple, "predicate").error().to_string(),
            "result format error: SPARQL-XML: <predicate> has no term");
  EXPECT_EQ(sparql_xml_triple_component(*doc, triple, "object").error().to_string(),
            "result format error: SPARQL-XML: <triple> missing <object>");

  XmlChildCursor prov(*doc, *xml_children_in_namespace(top, "urn:p", "provenance"));
  EXPECT_EQ(sparql_xml_provenance_sources(prov, "urn:p", "solution"),
            (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(sparql_xml_provenance_sources(prov, "urn:p", "solution"), std::vector<std::string>{});
  EXPECT_FALSE(sparql_xml_provenance_sources(prov, "urn:p", "solution"));
  EXPECT_EQ(sparql_xml_base_direction_error("up").to_string(),
            "result format error: SPARQL-XML: unknown base direction `up`");
}

TEST(SparqlXmlIntake, ParseAndRootChecks) {
  EXPECT_EQ(iri::sparql_xml_parse_document("<sparql>\xFF</sparql>").error(),
            "SPARQL-XML: non-UTF-8 document");
  EXPECT_EQ(iri::sparql_xml_parse_document("<!DOCTYPE sparql><sparql/>").error(),
            "SPARQL-XML: document type declarations are refused at byte 0 (line 1, column 1)");
  std::string deep;
  for (int i = 0; i < 129; ++i) deep += "<e>";
  EXPECT_EQ(iri::sparql_xml_parse_document(deep).error(),
            "SPARQL-XML: element nesting exceeds the limit of 128 at byte 384 (line 1, column 385)");
  for (const char* ok : {"<sparql/>", "<res:sparql xmlns:res='http://www.w3.org/2005/sparql-results#'/>"}) {
    EXPECT_TRUE(iri::sparql_xml_root_element(*iri::sparql_xml_parse_document(ok))) << ok;
  }
  for (const char* bad : {"<sparql xmlns='urn:x'/>", "<results/>"}) {
    EXPECT_EQ(iri::sparql_xml_root_element(*iri::sparql_xml_parse_document(bad)).error(),
              "SPARQL-XML: root element is not <sparql>");
  }
}

}  // namespace
}  // namespace korvan::sparql_results
