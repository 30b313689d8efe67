#include "rdf/turtle/ntriples_term_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rdf/turtle/quoted_text_escape.h"

namespace korvan::rdf {
namespace {

using rdf_core::BaseDirection;
using rdf_core::QuadTerm;
using rdf_core::QuadTermLiteral;

constexpr const char* kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";
constexpr const char* kXsdString = "http://www.w3.org/2001/XMLSchema#string";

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
      {lit("x", kXsdString), "\"x\""},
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

TEST(NTriplesTermWriter, TripleLine) {
  rdf_core::QuadTermTriple triple{QuadTerm::iri("http://e/s"), "http://e/p", lit("o")};
  EXPECT_EQ(triple_to_ntriples_line(triple), "<http://e/s> <http://e/p> \"o\" .\n");
}

TEST(QuotedTextEscape, Modes) {
  struct Case {
    std::string text;
    QuotedTextMode mode;
    std::string expected;
  };
  const Case cases[] = {
      {"a\nb\rc", QuotedTextMode::NTriplesString, "a\\nb\\rc"},
      {"\xC2\x85\xEF\xBF\xBE", QuotedTextMode::NTriplesString, "\xC2\x85\xEF\xBF\xBE"},
      {"\xC2\x85\xEF\xBF\xBE\xC3\xA9", QuotedTextMode::TurtleShort, "\\u0085\\uFFFE\xC3\xA9"},
      {"\xC2\x85\xEF\xBF\xBF\xC3\xA9", QuotedTextMode::TurtleLong, "\\u0085\\uFFFF\xC3\xA9"},
      {"a\nb\rc\x01", QuotedTextMode::TurtleLong, "a\nb\\rc\\u0001"},
      {"x\"y\"\"z\"", QuotedTextMode::TurtleLong, "x\"y\\\"\"z\\\""},
      {"\"\\", QuotedTextMode::TurtleShort, "\\\"\\\\"},
  };
  for (const Case& c : cases) {
    std::string out;
    escape_quoted_text(c.text, c.mode, out);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace korvan::rdf
