#include "rdf-core/terms/rdf_term.h"

#include <gtest/gtest.h>

#include "base/internal_failure.h"
#include "rdf-core/terms/term_ops.h"

namespace korvan::rdf_core {
namespace {

constexpr int kDeep = 100000;

RdfTerm iri(std::string text) { return RdfTerm::iri(std::move(text)); }

// A triple term nested `depth` levels deep in the object position.
RdfTerm nested_in_object(int depth, std::string leaf = "leaf") {
  RdfTerm term = RdfTerm::literal(std::move(leaf), std::string(kXsdString));
  for (int i = 0; i < depth; ++i) term = RdfTerm::triple(iri("s"), iri("p"), std::move(term));
  return term;
}

// The same nesting in the subject position.
RdfTerm nested_in_subject(int depth) {
  RdfTerm term = RdfTerm::blank("b", 3);
  for (int i = 0; i < depth; ++i) term = RdfTerm::triple(std::move(term), iri("p"), iri("o"));
  return term;
}

TEST(RdfTerm, ConstructorsAndDefaults) {
  RdfTerm plain = RdfTerm::literal_with_defaults("a", std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(plain.as_literal().datatype, kXsdString);
  RdfTerm lang = RdfTerm::literal_with_defaults("a", kXsdString, "en", std::nullopt);
  EXPECT_EQ(lang.as_literal().datatype, kRdfLangString);
  RdfTerm dir = RdfTerm::literal_with_defaults("a", std::nullopt, "ar", BaseDirection::Rtl);
  EXPECT_EQ(dir.as_literal().datatype, kRdfDirLangString);
  RdfTerm no = RdfTerm::boolean_literal(false);
  EXPECT_EQ(no.as_literal().lexical_form, "false");
  EXPECT_EQ(no.as_literal().datatype, "http://www.w3.org/2001/XMLSchema#boolean");
  EXPECT_FALSE(no.as_literal().language.has_value());
  EXPECT_FALSE(no.as_literal().direction.has_value());
}

TEST(RdfTerm, CloneIsEqualAndSharesNoCell) {
  RdfTerm t = RdfTerm::triple(iri("a"), iri("p"),
                              RdfTerm::triple(RdfTerm::blank("b", 1), iri("q"), iri("c")));
  RdfTerm copy = t;
  EXPECT_EQ(copy, t);
  EXPECT_NE(copy.as_triple().o.get(), t.as_triple().o.get());
  EXPECT_NE(copy.as_triple().object().as_triple().s.get(),
            t.as_triple().object().as_triple().s.get());
  copy.as_triple().object().as_triple().subject().as_blank().scope = 2;
  EXPECT_NE(copy, t);
}

TEST(RdfTerm, DeepTermsAreCopiedComparedHashedAndDropped) {
  for (bool subject : {false, true}) {
    RdfTerm a = subject ? nested_in_subject(kDeep) : nested_in_object(kDeep);
    RdfTerm b = a;
    EXPECT_TRUE(rdf_term_eq_nonrecursive(a, b));
    EXPECT_EQ(rdf_term_cmp(a, b), std::strong_ordering::equal);
    EXPECT_EQ(rdf_term_hash_value(a), rdf_term_hash_value(b));
    EXPECT_EQ(rdf_term_binary_key(a), rdf_term_binary_key(b));
    EXPECT_FALSE(rdf_term_debug(a).empty());
  }
  // Differing only at the innermost leaf.
  RdfTerm x = nested_in_object(kDeep, "x");
  RdfTerm y = nested_in_object(kDeep, "y");
  EXPECT_NE(x, y);
  EXPECT_LT(x, y);
  EXPECT_NE(rdf_term_hash_value(x), rdf_term_hash_value(y));
}

TEST(RdfTerm, WideTermsAreDropped) {
  // Triple terms in every position at every level: a full ternary tree of depth 10.
  RdfTerm term = iri("leaf");
  for (int i = 0; i < 10; ++i) term = RdfTerm::triple(term, term, term);
  RdfTerm copy = term;
  EXPECT_EQ(copy, term);
}

TEST(RdfTerm, MoveAssigningAPartOfItself) {
  RdfTerm t = RdfTerm::triple(iri("a"), iri("p"), nested_in_object(3));
  RdfTerm expected = t.as_triple().object();
  t = std::move(t.as_triple().object());
  EXPECT_EQ(t, expected);
}

TEST(RdfTerm, EmptiedCellIsAnInternalFailure) {
  RdfTerm t = RdfTerm::triple(iri("a"), iri("p"), iri("o"));
  t.as_triple().p.reset();
  try {
    RdfTerm copy = t;
    ADD_FAILURE();
  } catch (const base::InternalFailure& failure) {
    EXPECT_STREQ(failure.what(), "a nested box is emptied only while it is dropped");
  }
  EXPECT_THROW((void)(t == t), base::InternalFailure);
}

}  // namespace
}  // namespace korvan::rdf_core
