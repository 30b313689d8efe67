#include "datalog/entailment_regime.h"

#include <gtest/gtest.h>

namespace korvan::datalog {
namespace {

TEST(ParseEntailmentRegime, EveryKeywordGivesItsRegimeAndBack) {
  const Regime regimes[] = {Regime::Simple,    Regime::Rdf, Regime::Rdfs, Regime::OwlRl,
                            Regime::OwlDirect, Regime::Rif, Regime::D};
  for (size_t i = 0; i < std::size(regimes); ++i) {
    auto parsed = parse_entailment_regime(kRegimeKeywords[i]);
    ASSERT_TRUE(parsed.has_value()) << kRegimeKeywords[i];
    EXPECT_EQ(*parsed, regimes[i]);
    EXPECT_EQ(static_cast<size_t>(*parsed), i);
    EXPECT_EQ(regime_keyword(regimes[i]), kRegimeKeywords[i]);
  }
  EXPECT_EQ(regime_from_byte(6), Regime::D);
  EXPECT_EQ(regime_from_byte(7), std::nullopt);
}

TEST(ParseEntailmentRegime, RefusalsQuoteTheTextUnchanged) {
  for (std::string_view text : {"RDFS", "Rdfs", " rdfs", "", "owl_rl", "rdfs\n"}) {
    auto parsed = parse_entailment_regime(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error(), "unknown entailment regime \"" + std::string(text) +
                                  "\"; accepted: simple, rdf, rdfs, owl-rl, owl-direct, rif, d");
  }
}

}  // namespace
}  // namespace korvan::datalog
