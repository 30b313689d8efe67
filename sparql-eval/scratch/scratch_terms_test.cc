#include "sparql-eval/scratch/scratch_terms.h"

#include <gtest/gtest.h>

#include "sparql-eval/testing/fixtures.h"

namespace korvan::sparql_eval {
namespace {

using testing::dataset_of;
using testing::iri;
using testing::lit;

constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema#";

std::string xsd(std::string_view local) { return std::string(kXsd) + std::string(local); }

EvalCtx context(std::shared_ptr<const RdfDataset> d) {
  return eval_ctx_assemble(std::move(d), run_now_from_seconds(0), 0);
}

TEST(ScratchTerms, TermsTheDatasetHoldsKeepTheirDatasetIds) {
  EvalCtx ctx = context(dataset_of({{iri("s"), iri("p"), lit("1", xsd("integer"))}}));
  const Slot stored = scratch_intern_term(ctx, lit("1", xsd("integer")));
  EXPECT_EQ(stored.kind, Slot::kDataset);
  EXPECT_EQ(ctx.scratch.size(), 0u);
  const Slot made = scratch_intern_term(ctx, lit("2", xsd("integer")));
  EXPECT_EQ(made, Slot::scratch(0));
  EXPECT_EQ(scratch_intern_term(ctx, lit("2", xsd("integer"))), made);
  EXPECT_EQ(ctx.scratch.size(), 1u);
}

TEST(ScratchTerms, QueryLocalBlankNodesNeverNameStoredOnes) {
  rdf_core::RdfTerm stored = rdf_core::RdfTerm::blank("bnode1");
  EvalCtx ctx = context(dataset_of({{stored, iri("p"), iri("o")}}));
  EXPECT_EQ(scratch_intern_term(ctx, stored).kind, Slot::kDataset);
  const Slot minted = mint_fresh_blank(ctx);
  EXPECT_EQ(minted.kind, Slot::kScratch);
  EXPECT_EQ(scratch_term(ctx, minted.id).as_blank().label, "bnode1");
}

TEST(ScratchTerms, EffectiveBooleanValues) {
  struct Case {
    rdf_core::RdfTerm term;
    uint8_t ebv;
  };
  const Case cases[] = {
      {lit("0", xsd("integer")), 0},
      {lit("0.0", xsd("decimal")), 0},
      {lit("NaN", xsd("double")), 0},
      {lit("-0.0E0", xsd("double")), 0},
      {lit(""), 0},
      {lit("a"), 1},
      {lit("true", xsd("boolean")), 1},
      {lit("1", xsd("boolean")), 1},
      {lit("abc", xsd("integer")), 2},
      {rdf_core::RdfTerm::literal("a", std::string(rdf_core::kRdfLangString), "en"), 2},
      {lit("2020-01-01", xsd("date")), 2},
      {lit("x", "http://example.org/dt"), 2},
      {iri("x"), 2},
  };
  // Once as made terms, once as stored ones.
  for (const Case& c : cases) {
    EvalCtx made = context(dataset_of({}));
    EXPECT_EQ(slot_effective_boolean(made, scratch_intern_term(made, c.term)), c.ebv);
    EvalCtx stored = context(dataset_of({{iri("s"), iri("p"), c.term}}));
    const Slot s = scratch_intern_term(stored, c.term);
    ASSERT_EQ(s.kind, Slot::kDataset);
    EXPECT_EQ(slot_effective_boolean(stored, s), c.ebv);
    EXPECT_EQ(slot_effective_boolean(stored, s), c.ebv);  // from the value cache
  }
}

TEST(ScratchTerms, StringPartsOfStringLiteralsOnly) {
  EvalCtx ctx = context(dataset_of({{iri("s"), iri("p"), lit("abc")}}));
  auto parts = slot_string_parts(ctx, scratch_intern_term(ctx, lit("abc")));
  ASSERT_TRUE(parts && *parts);
  EXPECT_EQ((*parts)->lexical, "abc");
  EXPECT_FALSE((*parts)->language);
  auto dir = term_string_parts(rdf_core::RdfTerm::literal(
      "abc", std::string(rdf_core::kRdfDirLangString), "en", rdf_core::BaseDirection::Ltr));
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->language, "en");
  EXPECT_EQ(dir->direction, rdf_core::BaseDirection::Ltr);
  EXPECT_FALSE(term_string_parts(lit("1", xsd("integer"))));
}

TEST(ScratchTerms, ScratchBytesAreChargedWhenATermIsStored) {
  EvalCtx ctx = context(dataset_of({}));
  ctx.governor = std::make_shared<GovernorState>();
  ctx.governor->limits[rdf_core::kDimScratchBytes] = 100;
  scratch_intern_term(ctx, rdf_core::RdfTerm::iri("abcdefgh"));  // 40 bytes
  EXPECT_EQ(ctx.governor->consumed(rdf_core::kDimScratchBytes), 40u);
  EXPECT_TRUE(ctx.governor->first_stop().is_none());
  scratch_intern_term(ctx, rdf_core::RdfTerm::iri("abcdefgh"));  // already stored: no charge
  scratch_intern_term(ctx, rdf_core::RdfTerm::iri("0123456789012345678901234567890123"));
  EXPECT_EQ(ctx.governor->first_stop().kind, rdf_core::kDimScratchBytes);
}

}  // namespace
}  // namespace korvan::sparql_eval
