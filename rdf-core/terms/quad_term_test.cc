#include "rdf-core/terms/quad_term.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "rdf-core/terms/term_ops.h"

namespace korvan::rdf_core {
namespace {

constexpr std::string_view kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";

QuadTermLiteral lit(std::string lexical, std::optional<std::string> datatype = std::nullopt,
                    std::optional<std::string> language = std::nullopt,
                    std::optional<BaseDirection> direction = std::nullopt) {
  return {std::move(lexical), std::move(datatype), std::move(language), direction};
}

TEST(QuadTerm, LiteralLeavesBothWays) {
  // RdfTerm -> QuadTerm: a datatype implied by language and direction is left out.
  struct ToQuad {
    RdfTerm term;
    QuadTermLiteral expected;
  };
  const ToQuad to_quad[] = {
      {RdfTerm::literal("a", std::string(kXsdString)), lit("a")},
      {RdfTerm::literal("1", std::string(kXsdInteger)), lit("1", std::string(kXsdInteger))},
      {RdfTerm::literal("a", std::string(kRdfDirLangString), "ar", BaseDirection::Rtl),
       lit("a", std::nullopt, "ar", BaseDirection::Rtl)},
      {RdfTerm::literal("a", std::string(kXsdString), "en"),
       lit("a", std::string(kXsdString), "en")},
  };
  for (const ToQuad& c : to_quad) {
    EXPECT_EQ(rdf_term_ref_to_quad_term(c.term), QuadTerm(c.expected));
  }
  // QuadTerm -> RdfTerm: defaults completed, the language lowered, a datatype given with a
  // language not used.
  struct ToRdf {
    QuadTermLiteral literal;
    RdfTerm expected;
  };
  const ToRdf to_rdf[] = {
      {lit("a"), RdfTerm::literal("a", std::string(kXsdString))},
      {lit("chat", std::string(kXsdString), "EN-GB"),
       RdfTerm::literal("chat", std::string(kRdfLangString), "en-gb")},
      {lit("a", std::nullopt, "ar", BaseDirection::Rtl),
       RdfTerm::literal("a", std::string(kRdfDirLangString), "ar", BaseDirection::Rtl)},
      {lit("x", std::nullopt, std::nullopt, BaseDirection::Ltr),
       RdfTerm::literal("x", std::string(kXsdString), std::nullopt, BaseDirection::Ltr)},
  };
  for (const ToRdf& c : to_rdf) {
    EXPECT_EQ(quad_term_to_rdf_term(QuadTerm(c.literal), 0), c.expected)
        << quad_term_debug(QuadTerm(c.literal));
  }
}

TEST(QuadTerm, BlankScopesTravelInsideLabels) {
  struct Case {
    std::string label;
    BlankScope scope;
    std::string written;
  };
  const Case cases[] = {
      {"b1", 0, "b1"},
      {"b1", 5, "korvanesc5_b1"},
      {"x-y", 3, "korvanesc3_x_00002Dy"},
  };
  for (const Case& c : cases) {
    std::optional<QuadTerm> q = rdf_term_to_quad_term(RdfTerm::blank(c.label, c.scope));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->as_blank().label, c.written);
    EXPECT_EQ(quad_term_to_rdf_term(*q, 0), RdfTerm::blank(c.label, c.scope));
  }
  EXPECT_EQ(quad_term_to_rdf_term(QuadTerm::blank("korvanesc5_b1"), 9),
            RdfTerm::blank("korvanesc5_b1", 9));
  EXPECT_EQ(quad_term_to_rdf_term(QuadTerm::blank("korvanesc_b1"), 0),
            RdfTerm::blank("korvanesc_b1", 0));
}

TEST(QuadTerm, TripleWithANonIriPredicateIsAbsent) {
  RdfTerm bad = RdfTerm::triple(RdfTerm::iri("s"), RdfTerm::blank("p"),
                                RdfTerm::triple(RdfTerm::iri("a"), RdfTerm::iri("b"),
                                                RdfTerm::iri("c")));
  EXPECT_FALSE(rdf_term_ref_to_quad_term(bad).has_value());
  EXPECT_FALSE(rdf_term_to_quad_term(bad).has_value());
  RdfTerm inner_bad = RdfTerm::triple(RdfTerm::iri("s"), RdfTerm::iri("p"),
                                      RdfTerm::triple(RdfTerm::iri("a"), RdfTerm::literal("b", "d"),
                                                      RdfTerm::iri("c")));
  EXPECT_FALSE(rdf_term_to_quad_term(std::move(inner_bad)).has_value());
}

TEST(QuadTerm, DeepTriplesConvertCopyCompareAndDrop) {
  constexpr int kDeep = 100000;
  for (bool subject : {false, true}) {
    QuadTerm q = QuadTerm::literal(lit("leaf", std::nullopt, "EN"));
    for (int i = 0; i < kDeep; ++i) {
      q = subject ? QuadTerm::triple(std::move(q), "p", QuadTerm::iri("o"))
                  : QuadTerm::triple(QuadTerm::blank("s"), "p", std::move(q));
    }
    QuadTerm copy = q;
    EXPECT_EQ(copy, q);
    RdfTerm r = quad_term_to_rdf_term(q, 4);
    std::optional<QuadTerm> back = rdf_term_to_quad_term(r);
    ASSERT_TRUE(back);
    EXPECT_NE(*back, q);  // the language was lowered and the blank nodes scoped
    EXPECT_EQ(quad_term_to_rdf_term(*back, 0), r);
  }
}

TEST(QuadTerm, DebugText) {
  QuadTerm t =
      QuadTerm::triple(QuadTerm::blank("b"), "http://e/p",
                       QuadTerm::literal(lit("x", std::nullopt, "en", BaseDirection::Ltr)));
  EXPECT_EQ(quad_term_debug(t),
            "Triple(RdfTriple { subject: BlankNode(\"b\"), predicate: \"http://e/p\", object: "
            "Literal(RdfLiteral { lexical_form: \"x\", datatype: None, language: Some(\"en\"), "
            "direction: Some(Ltr) }), location: None })");
  EXPECT_EQ(quad_term_debug(QuadTerm::iri("a\"b")), "Iri(\"a\\\"b\")");
  QuadTerm located = QuadTerm::triple(QuadTerm::iri("s"), "p", QuadTerm::iri("o"));
  lex::RdfLocation at;
  at.path = "f.ttl";
  at.line = 3;
  located.as_triple().location = at;
  EXPECT_EQ(quad_term_debug(located),
            "Triple(RdfTriple { subject: Iri(\"s\"), predicate: \"p\", object: Iri(\"o\"), "
            "location: Some(RdfLocation { path: Some(\"f.ttl\"), line: Some(3), column: None, "
            "logical: None, subject: None, gts_term_id: None, gts_quad_index: None, "
            "gts_reifier_id: None, gts_frame_index: None, gts_segment_index: None }) })");
  // The location is copied with the triple.
  QuadTerm copy = located;
  EXPECT_EQ(copy.as_triple().location, located.as_triple().location);
}

TEST(QuadTerm, CopiesShareTripleTermsAndWritesCopyFirst) {
  const QuadTerm nested = QuadTerm::triple(QuadTerm::iri("a"), "b", QuadTerm::iri("c"));
  OwnedQuadRecord record{QuadTerm::iri("s"), "p", QuadTerm::triple(nested, "b", nested),
                         QuadTerm::iri("g")};
  OwnedQuadRecord copy = record;
  EXPECT_EQ(copy, record);
  const OwnedQuadRecord& shared = copy;
  EXPECT_EQ(&shared.object.as_triple(), &std::as_const(record).object.as_triple());
  // Writing through the copy leaves the record it shared with unchanged.
  copy.object.as_triple().predicate = "changed";
  EXPECT_EQ(std::as_const(record).object.as_triple().predicate, "b");
  EXPECT_EQ(shared.object.as_triple().predicate, "changed");
  // The copy written to is shallow: the parts it holds are still shared.
  EXPECT_EQ(&shared.object.as_triple().subject.as_triple(), &nested.as_triple());
}

TEST(QuadTerm, DeepChainsSharingTheirInsidesDropInAnyOrder) {
  // Two deep chains share their lower half; each is dropped without recursion, first while
  // the other still holds the shared part, then as its last owner.
  constexpr int kDeep = 100000;
  for (bool first_outer : {false, true}) {
    QuadTerm inner = QuadTerm::iri("leaf");
    for (int i = 0; i < kDeep; ++i) {
      inner = i % 2 ? QuadTerm::triple(std::move(inner), "p", QuadTerm::iri("o"))
                    : QuadTerm::triple(QuadTerm::blank("s"), "p", std::move(inner));
    }
    std::optional<QuadTerm> outer = inner;
    for (int i = 0; i < kDeep; ++i) outer = QuadTerm::triple(QuadTerm::iri("s"), "p", *outer);
    std::optional<QuadTerm> held = std::move(inner);
    if (first_outer) {
      outer.reset();
      EXPECT_TRUE(held->is_triple());
      held.reset();
    } else {
      held.reset();
      outer.reset();
    }
  }
}

}  // namespace
}  // namespace korvan::rdf_core
