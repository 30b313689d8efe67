#include "rdf-core/terms/term_ntriples.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvan::rdf_core {
namespace {

constexpr const char* kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";

QuadTerm lit(std::string lexical, std::optional<std::string> datatype = std::nullopt,
             std::optional<std::string> language = std::nullopt,
             std::optional<BaseDirection> direction = std::nullopt) {
  return QuadTerm::literal(
      QuadTermLiteral{std::move(lexical), std::move(datatype), std::move(language), direction});
}

TEST(NTriplesTermWriter, TermTexts) {
  struct Case {
    QuadTerm term;
    std::string pushed;
  };
  const Case cases[] = {
      {QuadTerm::iri("http://e/a b"), "<http://e/a\\u0020b>"},
      {QuadTerm::blank("b0"), "_:b0"},
      {lit("x", std::nullopt, "fr", BaseDirection::Rtl), "\"x\"@fr--rtl"},
      {lit("x", std::nullopt, std::nullopt, BaseDirection::Rtl), "\"x\""},
      {lit("x", std::string(kXsdString)), "\"x\""},
      {lit("7", kXsdInteger), "\"7\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {lit("a\tb\xC2\x85\xEF\xBF\xBF\"\\\x7F"), "\"a\\tb\xC2\x85\xEF\xBF\xBF\\\"\\\\\\u007F\""},
      {QuadTerm::triple(QuadTerm::blank("s"), "http://e/p",
                        QuadTerm::triple(QuadTerm::iri("http://e/a"), "http://e/q", lit("v"))),
       "<<( _:s <http://e/p> <<( <http://e/a> <http://e/q> \"v\" )>> )>>"},
  };
  for (const Case& c : cases) {
    std::string out = "~";
    push_term_ntriples(c.term, out);
    EXPECT_EQ(out, "~" + c.pushed);
    EXPECT_EQ(term_to_ntriples_string(c.term), c.pushed);
  }
}

TEST(NTriplesTermWriter, UnsafeLabelsAreEscapedOnlyWhenPushed) {
  QuadTerm blank = QuadTerm::blank("a b");
  std::string out;
  push_term_ntriples(blank, out);
  EXPECT_EQ(out, "_:korvanesc_a_000020b");
  EXPECT_EQ(term_to_ntriples_string(blank), "_:a b");
  // An escaped label carrying a scope is already safe and stays as it is.
  out.clear();
  push_term_ntriples(QuadTerm::blank("korvanesc7_b1"), out);
  EXPECT_EQ(out, "_:korvanesc7_b1");
}

TEST(NTriplesTermWriter, DeepTripleTermsUseNoRecursion) {
  QuadTerm term = QuadTerm::iri("http://e/x");
  for (int i = 0; i < 100000; ++i)
    term = QuadTerm::triple(QuadTerm::blank("b"), "p", std::move(term));
  std::string out;
  push_term_ntriples(term, out);
  EXPECT_EQ(out.substr(0, 15), "<<( _:b <p> <<(");
  EXPECT_EQ(out.size(), 100000 * std::string("<<( _:b <p>  )>>").size() + 12);
}

TEST(NTriplesTermWriter, TheStylesDifferInLiteralEscapesAndLabelsOnly) {
  // One term holding what the styles treat differently: U+0085 and U+FFFF (escaped only when
  // shown), a control (escaped by all) and an unsafe label (made safe only by the safe style).
  const QuadTerm term = QuadTerm::triple(QuadTerm::blank("a b"), "http://e/p",
                                         lit("\xC2\x85\xEF\xBF\xBF\x01", std::nullopt, "EN"));
  const struct {
    BoxedTermStyle style;
    std::string expected;
  } cases[] = {
      {kShownTermStyle, "<<( _:a b <http://e/p> \"\\u0085\\uFFFF\\u0001\"@EN )>>"},
      {kSortTextStyle, "<<( _:a b <http://e/p> \"\xC2\x85\xEF\xBF\xBF\\u0001\"@EN )>>"},
      {kSafeSortTextStyle,
       "<<( _:korvanesc_a_000020b <http://e/p> \"\xC2\x85\xEF\xBF\xBF\\u0001\"@EN )>>"},
  };
  for (const auto& c : cases) {
    std::string out;
    write_quad_term_ntriples(term, out, c.style);
    EXPECT_EQ(out, c.expected);
  }
  EXPECT_EQ(term_to_ntriples_string(term), cases[1].expected);
  std::string pushed;
  push_term_ntriples(term, pushed);
  EXPECT_EQ(pushed, cases[2].expected);
}

TEST(NTriplesTermWriter, TripleLine) {
  QuadTermTriple triple{QuadTerm::iri("http://e/s"), "http://e/p", lit("o")};
  EXPECT_EQ(triple_to_ntriples_line(triple), "<http://e/s> <http://e/p> \"o\" .\n");
}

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
