#include "rdf-core/terms/term_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/internal_failure.h"
#include "rdf-core/terms/term_ops.h"

namespace korvan::rdf_core {
namespace {

RdfTerm iri(std::string text) { return RdfTerm::iri(std::move(text)); }
RdfTerm lit(std::string lexical, std::string datatype,
            std::optional<std::string> language = std::nullopt,
            std::optional<BaseDirection> direction = std::nullopt) {
  return RdfTerm::literal(std::move(lexical), std::move(datatype), std::move(language),
                          direction);
}

TEST(TermOrder, StructuralOrderTable) {
  // Strictly ascending under projection_term_cmp.
  const RdfTerm ascending[] = {
      iri("a"),
      iri("b"),
      RdfTerm::blank("a", 1),  // blank nodes before literals
      RdfTerm::blank("a", 2),
      RdfTerm::blank("b", 0),
      lit("a", "T2"),          // lexical form first
      lit("b", "T1"),
      lit("b", "T2"),
      lit("b", "T2", "en"),    // no language first
      lit("b", "T2", "en", BaseDirection::Ltr),
      lit("b", "T2", "en", BaseDirection::Rtl),
      lit("b", "T2", "fr"),
      RdfTerm::triple(iri("a"), iri("p"), iri("o")),
      RdfTerm::triple(iri("a"), iri("p"), RdfTerm::blank("o")),
      RdfTerm::triple(iri("a"), iri("q"), iri("a")),
  };
  const std::size_t n = std::size(ascending);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      EXPECT_EQ(projection_term_cmp(ascending[i], ascending[j]), i <=> j) << i << " vs " << j;
      EXPECT_EQ(projection_term_eq(ascending[i], ascending[j]), i == j);
    }
  }
  // Where the structural order and the canonical order disagree.
  EXPECT_TRUE(projection_term_cmp(RdfTerm::blank("a"), lit("a", "T")) < 0);
  EXPECT_TRUE(rdf_term_cmp(RdfTerm::blank("a"), lit("a", "T")) > 0);
  EXPECT_TRUE(projection_term_cmp(lit("a", "T2"), lit("b", "T1")) < 0);
  EXPECT_TRUE(rdf_term_cmp(lit("a", "T2"), lit("b", "T1")) > 0);
}

TEST(TermOrder, DeepTriplesCompareByTheirInnermostDifference) {
  RdfTerm a = iri("x");
  RdfTerm b = iri("y");
  for (int i = 0; i < 100000; ++i) {
    a = RdfTerm::triple(iri("s"), iri("p"), std::move(a));
    b = RdfTerm::triple(iri("s"), iri("p"), std::move(b));
  }
  EXPECT_TRUE(projection_term_cmp(a, b) < 0);
  EXPECT_TRUE(projection_term_cmp(a, a) == 0);
}

TEST(TermOrder, HashResultsSortByTextAndKeepProductionOrder) {
  struct Result {
    RdfcHashText hash;
    int produced;
  };
  std::vector<Result> results = {{RdfcHashText::from("abc"), 0},
                                 {RdfcHashText::from("b"), 1},
                                 {RdfcHashText::from("ab"), 2},
                                 {RdfcHashText::from("ab"), 3}};
  std::stable_sort(results.begin(), results.end(), [](const Result& x, const Result& y) {
    return rdfc_hash_path_cmp(x.hash, y.hash) < 0;
  });
  std::vector<int> order;
  for (const Result& r : results) order.push_back(r.produced);
  EXPECT_EQ(order, (std::vector<int>{2, 3, 0, 1}));

  EXPECT_EQ(RdfcHashText::from(std::string(96, 'f')).view().size(), 96u);
  EXPECT_THROW(RdfcHashText::from(std::string(97, 'f')), base::InternalFailure);
  RdfcHashText broken;
  broken.len = 97;
  EXPECT_THROW((void)broken.view(), base::InternalFailure);
}

}  // namespace
}  // namespace korvan::rdf_core
