#include "sparql-eval/plan/join_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvan::sparql_eval {
namespace {

// A pattern over the given slots of subject, predicate and object (-1: a constant).
JoinOrderPattern p(double cardinality, int s, int pr, int o) {
  JoinOrderPattern out;
  out.cardinality = cardinality;
  const int slots[] = {s, pr, o};
  for (int i = 0; i < 3; ++i) {
    if (slots[i] >= 0) out.position_slots[i].push_back(static_cast<size_t>(slots[i]));
  }
  return out;
}

TEST(JoinOrder, FactorAndBoundCount) {
  EXPECT_EQ(join_factor(0, 10), 1);
  EXPECT_EQ(join_factor(1, 10), 10);
  EXPECT_EQ(join_factor(2, 10), 100);
  EXPECT_EQ(join_factor(3, 10), 1000);
  JoinOrderPattern nested = p(1, 0, -1, 1);
  nested.position_slots[2].push_back(2);  // a nested triple term with slots 1 and 2
  EXPECT_EQ(join_bound_count(nested, {0, 0, 1}), 1);
  EXPECT_EQ(join_bound_count(nested, {1, 1, 1}), 2);
  EXPECT_EQ(join_bound_count(nested, {}), 0);
}

TEST(JoinOrder, SmallCases) {
  const std::vector<JoinOrderPattern> none;
  EXPECT_TRUE(join_order_search(none, {}, 10).empty());
  const JoinOrderEstimate empty = join_order_estimate(none, {}, {}, 7, 10);
  EXPECT_EQ(empty.rows, 7u);
  EXPECT_EQ(empty.peak, 7u);

  // One pattern with its subject bound by the input: rows = start x cardinality / d.
  const std::vector<JoinOrderPattern> one = {p(500, 0, -1, 1)};
  const std::vector<size_t> order = join_order_search(one, {1}, 10);
  EXPECT_EQ(order, std::vector<size_t>{0});
  const JoinOrderEstimate e = join_order_estimate(one, order, {1}, 4, 10);
  EXPECT_EQ(e.rows, 200u);
  EXPECT_EQ(e.peak, 200u);
}

TEST(JoinOrder, OrdersMinimiseTheirCostAndBreakTiesByIndex) {
  struct Case {
    std::string_view what;
    std::vector<JoinOrderPattern> patterns;
    std::vector<uint8_t> bound;
    std::vector<size_t> order;
  } cases[] = {
      {"selective pattern first, then what it connects",
       {p(1000, 0, -1, 1), p(5, 1, -1, 2), p(1000, 3, -1, 4)},
       {},
       {1, 0, 2}},
      {"equal costs: the lexicographically smaller order",
       {p(10, 0, -1, -1), p(10, 1, -1, -1), p(10, 2, -1, -1)},
       {},
       {0, 1, 2}},
      {"a cross product only when nothing connects",
       {p(1, 5, -1, -1), p(100, 0, -1, 1), p(1000, 1, -1, 2)},
       {},
       {0, 1, 2}},
      {"a variable bound by the input connects from the start",
       {p(10, 0, -1, -1), p(1000, 1, -1, 2)},
       {0, 1},
       {1, 0}},
      {"nine patterns: greedy, ties to the lower index",
       {p(10, 0, -1, -1), p(10, 1, -1, -1), p(10, 2, -1, -1), p(10, 3, -1, -1), p(10, 4, -1, -1),
        p(10, 5, -1, -1), p(10, 6, -1, -1), p(1, 7, -1, -1), p(10, 8, -1, -1)},
       {},
       {7, 0, 1, 2, 3, 4, 5, 6, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(join_order_search(c.patterns, c.bound, 1000), c.order);
  }
}

TEST(JoinOrder, TheExhaustiveOrderCostsNoMoreThanAnyAllowedOrder) {
  // The cost of an order is the sum of its intermediate sizes.
  const std::vector<JoinOrderPattern> patterns = {p(2, 0, -1, -1), p(3, 0, -1, 1),
                                                  p(1000, 1, -1, 2)};
  const std::vector<size_t> order = join_order_search(patterns, {}, 10);
  double cost = 0;
  double rows = 1;
  std::vector<uint8_t> bound(3, 0);
  for (size_t i : order) {
    rows = rows * patterns[i].cardinality / join_factor(join_bound_count(patterns[i], bound), 10);
    cost += rows;
    for (const auto& slots : patterns[i].position_slots) {
      for (size_t s : slots) bound[s] = 1;
    }
  }
  // Every permutation allowed by the connectivity rule costs at least as much.
  const std::vector<std::vector<size_t>> permutations = {
      {0, 1, 2}, {1, 0, 2}, {1, 2, 0}, {2, 1, 0}};
  for (const auto& other : permutations) {
    double c = 0;
    double r = 1;
    std::vector<uint8_t> b(3, 0);
    for (size_t i : other) {
      r = r * patterns[i].cardinality / join_factor(join_bound_count(patterns[i], b), 10);
      c += r;
      for (const auto& slots : patterns[i].position_slots) {
        for (size_t s : slots) b[s] = 1;
      }
    }
    EXPECT_LE(cost, c);
  }
}

TEST(JoinOrder, EstimatesSaturate) {
  EXPECT_EQ(saturating_estimate(std::nan("")), 0u);
  EXPECT_EQ(saturating_estimate(-3), 0u);
  EXPECT_EQ(saturating_estimate(2.9), 2u);
  EXPECT_EQ(saturating_estimate(1e30), std::numeric_limits<uint64_t>::max());
  const std::vector<JoinOrderPattern> huge = {p(1e12, 0, -1, -1), p(1e12, 1, -1, -1)};
  const JoinOrderEstimate e = join_order_estimate(huge, std::vector<size_t>{0, 1}, {}, 1, 10);
  EXPECT_EQ(e.rows, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(e.peak, std::numeric_limits<uint64_t>::max());
}

}  // namespace
}  // namespace korvan::sparql_eval
