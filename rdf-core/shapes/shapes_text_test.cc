#include "rdf-core/shapes/shapes_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan::rdf_core {
namespace {

std::string text(const ShapesTerm& term) {
  std::string out;
  shapes_term_write_ntriples(term, out);
  return out;
}

ShapePath p(const char* iri) { return ShapePath::predicate(iri); }

std::vector<ShapePath> paths(ShapePath a, ShapePath b) {
  std::vector<ShapePath> v;
  v.push_back(std::move(a));
  v.push_back(std::move(b));
  return v;
}

TEST(ShapesTermFmtNtriples, WritesEveryKindOfTerm) {
  const std::string xsd = "http://www.w3.org/2001/XMLSchema#";
  EXPECT_EQ(text(ShapesTerm::iri("http://e/a")), "<http://e/a>");
  EXPECT_EQ(text(ShapesTerm::blank("not a label!")), "_:not a label!");
  EXPECT_EQ(text(ShapesTerm::literal({"x", xsd + "string", std::nullopt, std::nullopt})), "\"x\"");
  EXPECT_EQ(text(ShapesTerm::literal({"x", "", "en", BaseDirection::Ltr})), "\"x\"@en--ltr");
  EXPECT_EQ(text(ShapesTerm::literal({"a\"\n", xsd + "token", std::nullopt, std::nullopt})),
            "\"a\\\"\\n\"^^<http://www.w3.org/2001/XMLSchema#token>");
  const ShapesTerm nested = ShapesTerm::triple(
      "http://e/p", ShapesTerm::iri("http://e/s"),
      ShapesTerm::triple("http://e/q", ShapesTerm::blank("b"), ShapesTerm::iri("http://e/o")));
  EXPECT_EQ(text(nested),
            "<<( <http://e/s> <http://e/p> <<( _:b <http://e/q> <http://e/o> )>> )>>");

  std::string written;
  auto ok = shapes_term_fmt_ntriples(nested, [&](std::string_view piece) {
    written += piece;
    return std::expected<void, lex::OutputWriteError>();
  });
  EXPECT_TRUE(ok.has_value());
  EXPECT_EQ(written, text(nested));
  auto failed = shapes_term_fmt_ntriples(nested, [](std::string_view) {
    return std::expected<void, lex::OutputWriteError>(std::unexpect,
                                                      lex::OutputWriteError{"closed"});
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "closed");
}

TEST(ShapesTermFmtNtriples, DeepTripleTermsAreWrittenWithoutRecursion) {
  ShapesTerm term = ShapesTerm::iri("http://e/o");
  for (int i = 0; i < 200000; ++i) {
    term = ShapesTerm::triple("http://e/p", ShapesTerm::blank("b"), std::move(term));
  }
  std::string out;
  shapes_term_write_ntriples(term, out);
  EXPECT_EQ(out.substr(0, 24), "<<( _:b <http://e/p> <<(");
}

TEST(ShapePathFmtSparql, WritesEachKindOfPath) {
  const struct {
    ShapePath path;
    std::string expected;
  } cases[] = {
      {p("http://e/p"), "<http://e/p>"},
      {ShapePath::inverse(ShapePath::sequence(paths(p("http://e/p1"), p("http://e/p2")))),
       "^(<http://e/p1>/<http://e/p2>)"},
      {ShapePath::zero_or_more(p("http://e/p")), "<http://e/p>*"},
      {ShapePath::one_or_more(ShapePath::inverse(p("http://e/p"))), "(^<http://e/p>)+"},
      {ShapePath::alternative(paths(p("http://e/a"), ShapePath::zero_or_one(p("http://e/b")))),
       "<http://e/a>|(<http://e/b>?)"},
      {ShapePath::sequence({}), ""},
      {ShapePath::alternative({}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shape_path_fmt_sparql(c.path), c.expected);
}

TEST(ShapePath, DeepPathsAreWrittenAndDroppedWithoutRecursion) {
  ShapePath path = p("http://e/p");
  for (int i = 0; i < 200000; ++i) path = ShapePath::inverse(std::move(path));
  const std::string out = shape_path_fmt_sparql(path);
  EXPECT_EQ(out.substr(0, 4), "^(^(");
  EXPECT_EQ(out.size(), 1 + 3 * 199999 + std::string("<http://e/p>").size());
}

}  // namespace
}  // namespace korvan::rdf_core
