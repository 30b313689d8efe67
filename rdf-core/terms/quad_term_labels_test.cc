#include "rdf-core/terms/quad_term_labels.h"

#include <gtest/gtest.h>

namespace korvan::rdf_core {
namespace {

QuadTermLiteral plain(std::string text) {
  QuadTermLiteral literal;
  literal.lexical_form = std::move(text);
  return literal;
}

TEST(QuadTermLabelsTest, CollectAndPrefixNestedLabels) {
  QuadTerm term = QuadTerm::triple(
      QuadTerm::blank("a"), "http://e/p",
      QuadTerm::triple(QuadTerm::blank("b"), "http://e/q", QuadTerm::literal(plain("_:c"))));
  std::vector<std::string> labels = {"kept"};
  quad_term_blank_labels(term, labels);
  EXPECT_EQ(labels, (std::vector<std::string>{"kept", "a", "b"}));

  QuadTerm expected = QuadTerm::triple(
      QuadTerm::blank("xa"), "http://e/p",
      QuadTerm::triple(QuadTerm::blank("xb"), "http://e/q", QuadTerm::literal(plain("_:c"))));
  EXPECT_EQ(quad_term_prefix_blank_labels(term, "x"), expected);
  EXPECT_EQ(quad_term_prefix_blank_labels(QuadTerm::iri("http://e/i"), "x"),
            QuadTerm::iri("http://e/i"));
  EXPECT_EQ(quad_term_clone(term), term);
}

TEST(QuadTermLabelsTest, CloneKeepsTheLocationAndPrefixingDropsIt) {
  QuadTerm term = QuadTerm::triple(QuadTerm::blank("a"), "http://e/p", QuadTerm::blank("b"));
  lex::RdfLocation location;
  location.line = 3;
  term.as_triple().location = location;
  EXPECT_EQ(quad_term_clone(term).as_triple().location->line, 3u);
  EXPECT_FALSE(quad_term_prefix_blank_labels(term, "x").as_triple().location.has_value());
}

}  // namespace
}  // namespace korvan::rdf_core
