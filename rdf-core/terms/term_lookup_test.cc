#include "rdf-core/terms/term_lookup.h"

#include <gtest/gtest.h>

namespace korvan::rdf_core {
namespace {

class TermLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    s_ = table_.intern_iri("http://e/s").id;
    p_ = table_.intern_iri("http://e/p").id;
    b_ = table_.intern_blank("b", 2).id;
    en_ = table_.intern_literal_with_defaults("a", std::nullopt, "en", std::nullopt).id;
    rtl_ = table_.intern_literal_with_defaults("a", std::nullopt, "en", BaseDirection::Rtl).id;
    plain_ = table_.intern_literal_with_defaults("a", std::nullopt, std::nullopt, {}).id;
    inner_ = table_.intern_triple(s_, p_, plain_).id;
    outer_ = table_.intern_triple(b_, p_, inner_).id;
  }

  TermTable table_;
  TermId s_, p_, b_, en_, rtl_, plain_, inner_, outer_;
};

TEST_F(TermLookup, LeafLookups) {
  EXPECT_EQ(rdf_dataset_find_iri(table_, "http://e/s"), s_);
  EXPECT_EQ(rdf_dataset_find_iri(table_, "http://e/S"), kNoTerm);
  EXPECT_EQ(rdf_dataset_find_blank(table_, "b", 2), b_);
  EXPECT_EQ(rdf_dataset_find_blank(table_, "b", 0), kNoTerm);
  struct Case {
    std::string_view datatype;
    std::optional<std::string_view> language;
    std::optional<BaseDirection> direction;
    TermId expected;
  };
  const Case cases[] = {
      {kXsdString, std::nullopt, std::nullopt, plain_},
      {kXsdString, "EN", std::nullopt, en_},  // language lowered, datatype argument ignored
      {kRdfLangString, "en", std::nullopt, en_},
      {kXsdString, "en", BaseDirection::Rtl, rtl_},
      {kXsdString, "en", BaseDirection::Ltr, kNoTerm},
      {kRdfLangString, std::nullopt, std::nullopt, kNoTerm},  // no language: no match
      {"http://e/unknown-datatype", std::nullopt, std::nullopt, kNoTerm},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rdf_dataset_find_literal(table_, "a", c.datatype, c.language, c.direction),
              c.expected)
        << c.datatype << " " << c.language.value_or("-");
  }
  EXPECT_EQ(rdf_dataset_find_literal(table_, "a", kXsdString, "en", std::nullopt), en_);
  EXPECT_NE(rdf_dataset_find_literal(table_, "a", kXsdString, "en", std::nullopt), rtl_);
}

TEST_F(TermLookup, TripleLookups) {
  EXPECT_EQ(rdf_dataset_find_triple_term(table_, s_, p_, plain_), inner_);
  EXPECT_EQ(rdf_dataset_find_triple_term(table_, 0, p_, plain_), kNoTerm);
  EXPECT_EQ(rdf_dataset_find_triple_term(table_, s_, p_, 999), kNoTerm);
  EXPECT_EQ(rdf_dataset_find_triple_term(table_, p_, s_, plain_), kNoTerm);
}

TEST_F(TermLookup, OwnedTermsAreResolvedBottomUp) {
  RdfTerm inner = RdfTerm::triple(RdfTerm::iri("http://e/s"), RdfTerm::iri("http://e/p"),
                                  RdfTerm::literal("a", std::string(kXsdString)));
  RdfTerm outer = RdfTerm::triple(RdfTerm::blank("b", 2), RdfTerm::iri("http://e/p"), inner);
  EXPECT_EQ(rdf_dataset_find_term(table_, outer), outer_);
  EXPECT_EQ(rdf_dataset_find_term(table_, inner), inner_);
  EXPECT_EQ(rdf_dataset_find_term(table_, RdfTerm::iri("http://e/p")), p_);
  // Parts present but the triple never interned; an absent part.
  EXPECT_EQ(rdf_dataset_find_term(table_, RdfTerm::triple(RdfTerm::iri("http://e/p"),
                                                          RdfTerm::iri("http://e/p"),
                                                          RdfTerm::iri("http://e/p"))),
            kNoTerm);
  EXPECT_EQ(rdf_dataset_find_term(table_, RdfTerm::triple(RdfTerm::iri("http://e/s"),
                                                          RdfTerm::iri("http://e/p"),
                                                          RdfTerm::iri("http://e/absent"))),
            kNoTerm);
  std::size_t size = table_.size();
  EXPECT_EQ(rdf_dataset_find_term(table_, RdfTerm::iri("http://e/absent")), kNoTerm);
  EXPECT_EQ(table_.size(), size);
}

TEST(TermLookupDeep, DeepOwnedTermsAreResolvedWithoutRecursion) {
  TermTable table;
  TermId s = table.intern_iri("s").id;
  TermId p = table.intern_iri("p").id;
  TermId id = table.intern_iri("leaf").id;
  RdfTerm term = RdfTerm::iri("leaf");
  for (int i = 0; i < 100000; ++i) {
    id = table.intern_triple(s, p, id).id;
    term = RdfTerm::triple(RdfTerm::iri("s"), RdfTerm::iri("p"), std::move(term));
  }
  EXPECT_EQ(rdf_dataset_find_term(table, term), id);
  term = RdfTerm::triple(RdfTerm::iri("s"), RdfTerm::iri("p"), std::move(term));
  EXPECT_EQ(rdf_dataset_find_term(table, term), kNoTerm);
}

TEST(TermTranslation, IdsOfOneTableAsIdsOfAnother) {
  TermTable source;
  TermId a = source.intern_iri("http://e/a").id;
  TermId b = source.intern_blank("b", 3).id;
  TermId l = source.intern_literal_with_defaults("x", std::nullopt, "en", std::nullopt).id;
  TermId t = source.intern_triple(b, a, l).id;
  TermId missing = source.intern_iri("http://e/missing").id;
  TermId u = source.intern_triple(a, a, missing).id;

  TermTable target;
  target.intern_iri("http://e/other");
  TermId ta = target.intern_iri("http://e/a").id;
  TermId tb = target.intern_blank("b", 3).id;
  TermId tl = target.intern_literal_with_defaults("x", std::nullopt, "EN", std::nullopt).id;
  TermId tt = target.intern_triple(tb, ta, tl).id;
  std::size_t size = target.size();

  TermTranslationMemo memo;
  EXPECT_EQ(cross_dataset_translate_term(source, target, memo, t), tt);
  EXPECT_EQ(cross_dataset_translate_term(source, target, memo, a), ta);
  EXPECT_EQ(cross_dataset_translate_term(source, target, memo, u), kNoTerm);
  EXPECT_EQ(memo.find(missing)->second, kNoTerm);  // misses are memoised too
  EXPECT_EQ(memo.find(t)->second, tt);
  EXPECT_EQ(target.size(), size);
}

}  // namespace
}  // namespace korvan::rdf_core
