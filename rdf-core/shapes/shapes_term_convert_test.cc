#include "rdf-core/shapes/shapes_term_convert.h"

#include <gtest/gtest.h>

#include <string>

#include "base/internal_failure.h"

namespace korvan::rdf_core {
namespace {

ShapesTerm abc() {
  ShapesLiteral literal;
  literal.lexical_form = "abc";
  literal.datatype = std::string(kXsdString);
  return ShapesTerm::literal(std::move(literal));
}

class ShapesTermConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p_ = table_.intern_iri("http://e/p").id;
    abc_ = table_.intern_literal_with_defaults("abc", std::nullopt, std::nullopt, {}).id;
    chat_ = table_.intern_literal_with_defaults("chat", std::nullopt, "fr", BaseDirection::Ltr).id;
    b1_ = table_.intern_blank("b1", 0).id;
    b1_scoped_ = table_.intern_blank("b1", 7).id;
    inner_ = table_.intern_triple(b1_scoped_, p_, abc_).id;
    outer_ = table_.intern_triple(inner_, p_, b1_).id;
  }

  TermTable table_;
  TermId p_, abc_, chat_, b1_, b1_scoped_, inner_, outer_;
};

TEST_F(ShapesTermConvertTest, LeavesToShapesTerms) {
  EXPECT_EQ(term_id_to_shapes_term(table_, p_), ShapesTerm::iri("http://e/p"));
  EXPECT_EQ(term_id_to_shapes_term(table_, abc_), abc());
  EXPECT_EQ(term_id_to_shapes_term(table_, chat_),
            ShapesTerm::literal({.lexical_form = "chat",
                                 .datatype = std::string(kRdfDirLangString),
                                 .language = "fr",
                                 .direction = BaseDirection::Ltr}));
  EXPECT_EQ(term_id_to_shapes_term(table_, b1_), ShapesTerm::blank("b1"));
  EXPECT_EQ(term_id_to_shapes_term(table_, b1_scoped_), ShapesTerm::blank("korvanesc7_b1"));
}

TEST_F(ShapesTermConvertTest, TripleTermsBothWays) {
  ShapesTerm expected = ShapesTerm::triple(
      "http://e/p", ShapesTerm::triple("http://e/p", ShapesTerm::blank("korvanesc7_b1"), abc()),
      ShapesTerm::blank("b1"));
  EXPECT_EQ(term_id_to_shapes_term(table_, outer_), expected);
  EXPECT_EQ(term_view_to_shapes_term(table_, term_table_get(table_, outer_)), expected);
  EXPECT_EQ(shapes_term_find_id(table_, expected), outer_);
}

TEST_F(ShapesTermConvertTest, LookupsNeverIntern) {
  const size_t rows = table_.size();
  struct Case {
    ShapesTerm term;
    TermId expected;
  };
  const Case cases[] = {
      {ShapesTerm::blank("korvanesc7_b1"), b1_scoped_},
      {ShapesTerm::blank("b1"), b1_},
      // Not an escaped form: the label as written in scope 0.
      {ShapesTerm::blank("korvanesc_b1"), kNoTerm},
      {ShapesTerm::iri("http://e/absent"), kNoTerm},
      {ShapesTerm::literal({.lexical_form = "chat",
                            .datatype = std::string(kRdfDirLangString),
                            .language = "FR",
                            .direction = BaseDirection::Ltr}),
       chat_},
      // The object is absent: the whole lookup answers 0.
      {ShapesTerm::triple("http://e/p", ShapesTerm::blank("b1"), ShapesTerm::iri("http://e/x")),
       kNoTerm},
      {ShapesTerm::triple("http://e/q", ShapesTerm::blank("b1"), ShapesTerm::blank("b1")), kNoTerm},
  };
  for (const Case& c : cases) EXPECT_EQ(shapes_term_find_id(table_, c.term), c.expected);
  EXPECT_EQ(table_.size(), rows);
}

TEST_F(ShapesTermConvertTest, LiteralWhoseDatatypeIsNotAnIriIsABrokenInvariant) {
  TermId odd = table_.intern_literal("x", b1_, std::nullopt, std::nullopt).id;
  try {
    term_id_to_shapes_term(table_, odd);
    FAIL();
  } catch (const base::InternalFailure& failure) {
    EXPECT_TRUE(std::string(failure.what())
                    .starts_with("internal error: entered unreachable code: a literal datatype "
                                 "must resolve to an IRI, "
                                 "got Blank"));
  }
}

TEST(ShapesTermTest, DeepTermsCopyCompareAndDropWithoutRecursion) {
  ShapesTerm term = ShapesTerm::iri("http://e/x");
  for (int i = 0; i < 100000; ++i) {
    term = ShapesTerm::triple("http://e/p", std::move(term), ShapesTerm::blank("o"));
  }
  ShapesTerm copy = term;
  EXPECT_EQ(copy, term);
}

}  // namespace
}  // namespace korvan::rdf_core
