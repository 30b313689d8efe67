#include "iri/sparql_xml_intake.h"

#include <gtest/gtest.h>

#include "iri/parsed_iri.h"

namespace korvan::iri {
namespace {

TEST(SparqlXmlIntake, Encoding) {
  EXPECT_TRUE(sparql_xml_check_encoding("<sparql/>\xC3\xA9").has_value());
  auto bad = sparql_xml_check_encoding("<sparql>\xFF</sparql>");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "SPARQL-XML: non-UTF-8 document");
}

TEST(SparqlXmlIntake, RootName) {
  EXPECT_EQ(kSparqlResultsNamespace.size(), 38u);
  struct Case {
    const char* name;
    std::optional<std::string_view> ns;
    bool accepted;
  };
  const Case cases[] = {
      {"sparql", std::nullopt, true},
      {"sparql", kSparqlResultsNamespace, true},
      {"res:sparql", kSparqlResultsNamespace, true},
      {"sparql", "http://example.org/other#", false},
      {"res:sparql", "http://example.org/other#", false},
      {"results", std::nullopt, false},
      {"Sparql", std::nullopt, false},
  };
  for (const Case& c : cases) {
    auto r = sparql_xml_check_root_name(c.name, c.ns);
    EXPECT_EQ(r.has_value(), c.accepted) << c.name;
    if (!r) {
      EXPECT_EQ(r.error(), "SPARQL-XML: root element is not <sparql>");
    }
  }
}

TEST(SparqlXmlIntake, ProvenanceNamespaceBinding) {
  auto ok = provenance_namespace_binding("xmlfoo", "http://www.w3.org/ns/prov#");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, (NamespaceBinding{"xmlfoo", "http://www.w3.org/ns/prov#"}));

  struct Case {
    const char* prefix;
    const char* iri;
    std::string message;
  };
  const Case cases[] = {
      {"1abc", "http://e/", "namespace prefix 1abc is not a valid XML NCName"},
      {"a:b", "http://e/", "namespace prefix a:b is not a valid XML NCName"},
      {"", "http://e/", "namespace prefix  is not a valid XML NCName"},
      {"XmL", "http://e/", "namespace prefix XmL is reserved (xml/xmlns, case-insensitive)"},
      {"XMLNS", "http://e/", "namespace prefix XMLNS is reserved (xml/xmlns, case-insensitive)"},
      {"p", "ns/prov#",
       "namespace IRI ns/prov# is a relative IRI reference (no scheme); a namespace IRI must be "
       "absolute"},
      {"p", "http://e/a b",
       "namespace IRI http://e/a b is not a valid IRI: " +
           iri_parse("http://e/a b").error().message()},
  };
  for (const Case& c : cases) {
    auto r = provenance_namespace_binding(c.prefix, c.iri);
    ASSERT_FALSE(r.has_value()) << c.prefix << " " << c.iri;
    EXPECT_EQ(r.error(), c.message);
  }
}

}  // namespace
}  // namespace korvan::iri
