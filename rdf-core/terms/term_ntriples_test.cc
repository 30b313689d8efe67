#include "rdf-core/terms/term_ntriples.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan::rdf_core {
namespace {

TEST(TermNtriplesTest, Leaves) {
  struct Case {
    RdfTerm term;
    std::string expected;
  };
  const Case cases[] = {
      {RdfTerm::iri("http://e/a b"), "<http://e/a\\u0020b>"},
      {RdfTerm::blank("b1"), "_:b1"},
      {RdfTerm::blank("b1", 7), "_:korvanesc7_b1"},
      {RdfTerm::literal("a\"b\n", std::string(kXsdString)), "\"a\\\"b\\n\""},
      {RdfTerm::literal("1", "http://www.w3.org/2001/XMLSchema#integer"),
       "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {RdfTerm::literal("chat", std::string(kRdfLangString), "fr"), "\"chat\"@fr"},
      {RdfTerm::literal("x", std::string(kRdfDirLangString), "ar", BaseDirection::Rtl),
       "\"x\"@ar--rtl"},
  };
  for (const Case& c : cases) EXPECT_EQ(term_to_ntriples_string(c.term), c.expected);
}

TEST(TermNtriplesTest, NestedTripleTerms) {
  RdfTerm p = RdfTerm::iri("http://e/p");
  RdfTerm inner = RdfTerm::triple(RdfTerm::blank("b"), p, RdfTerm::blank("c"));
  RdfTerm outer = RdfTerm::triple(RdfTerm::blank("a"), p, inner);
  EXPECT_EQ(term_to_ntriples_string(outer),
            "<<( _:a <http://e/p> <<( _:b <http://e/p> _:c )>> )>>");
}

TEST(TermNtriplesTest, DeepNestingUsesNoRecursion) {
  RdfTerm term = RdfTerm::iri("http://e/x");
  const int depth = 100000;
  for (int i = 0; i < depth; ++i) {
    term = RdfTerm::triple(std::move(term), RdfTerm::iri("http://e/p"), RdfTerm::blank("o"));
  }
  std::string text = term_to_ntriples_string(term);
  EXPECT_TRUE(text.starts_with("<<( <<( "));
  EXPECT_TRUE(text.ends_with(" )>> <http://e/p> _:o )>>"));
}

}  // namespace
}  // namespace korvan::rdf_core
