#include "rdf-core/dataset/quad_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "base/internal_failure.h"
#include "rdf-core/dataset/quad_index.h"

namespace korvan::rdf_core {
namespace {

// A duplicate-free quad table in SPOG order with ids drawn from small ranges, so that patterns
// share many rows and every run length occurs.
std::vector<QuadRow> random_table(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<uint32_t> term(1, 12);
  std::uniform_int_distribution<uint32_t> graph(0, 3);
  std::set<QuadRow> rows;
  while (rows.size() < n) rows.insert({term(rng), term(rng) % 5 + 1, term(rng), graph(rng)});
  return {rows.begin(), rows.end()};
}

std::vector<QuadRow> collect(QuadMatches m) {
  std::vector<QuadRow> out;
  while (const QuadRow* row = quad_matches_next(m)) out.push_back(*row);
  EXPECT_EQ(quad_matches_next(m), nullptr);  // stays exhausted
  return out;
}

TEST(ChooseQuadIndex, TableOfEveryBindingShape) {
  struct Case {
    bool s, p, o;
    QuadIndexChoice all_graphs, with_graph;
  };
  using O = QuadOrder;
  const Case cases[] = {
      {false, false, false, {0, O::SPOG}, {1, O::GSPO}},
      {true, false, false, {1, O::SPOG}, {2, O::GSPO}},
      {false, true, false, {1, O::POS}, {2, O::GPOS}},
      {false, false, true, {1, O::OSP}, {2, O::GOSP}},
      {true, true, false, {2, O::SPOG}, {3, O::GSPO}},
      {true, false, true, {2, O::OSP}, {3, O::GOSP}},
      {false, true, true, {2, O::POS}, {3, O::GPOS}},
      {true, true, true, {3, O::SPOG}, {4, O::SPOG}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_quad_index(c.s, c.p, c.o, GraphMode::AllGraphs), c.all_graphs);
    EXPECT_EQ(choose_quad_index(c.s, c.p, c.o, GraphMode::DefaultOnly), c.with_graph);
    EXPECT_EQ(choose_quad_index(c.s, c.p, c.o, GraphMode::OneGraph), c.with_graph);
  }
}

// Every combination of bound subject, predicate and object under every graph mode, checked
// against a brute-force filter, including the order the rows come back in: SPOG for a walk of
// the table, the chosen order for a walk of a permutation run of at most a quarter of the quads.
TEST(QuadScan, EveryPatternShapeMatchesBruteForce) {
  for (size_t n : {0u, 1u, 7u, 8u, 9u, 17u, 64u, 300u}) {
    const std::vector<QuadRow> quads = random_table(n, static_cast<uint32_t>(n) + 7);
    QuadIndexes indexes;
    std::mt19937 rng(static_cast<uint32_t>(n));
    for (int trial = 0; trial < 24; ++trial) {
      // Bound values come from an existing row most of the time, sometimes from nowhere.
      QuadRow probe = n == 0 ? QuadRow{1, 1, 1, 1} : quads[rng() % n];
      if (trial % 6 == 5) probe = {probe.s, 99, probe.o, 7};
      for (unsigned shape = 0; shape < 8; ++shape) {
        const uint32_t s = (shape & 1) ? probe.s : 0;
        const uint32_t p = (shape & 2) ? probe.p : 0;
        const uint32_t o = (shape & 4) ? probe.o : 0;
        for (int mode_number = 0; mode_number < 4; ++mode_number) {
          // The fourth setting asks for graph 0 by name, which means the default graph.
          const GraphMode mode = static_cast<GraphMode>(std::min(mode_number, 2));
          const uint32_t g = mode_number == 3 ? 0 : probe.g;
          std::vector<QuadRow> expected;
          for (const QuadRow& row : quads) {
            const bool graph_ok =
                mode == GraphMode::AllGraphs || row.g == (mode == GraphMode::OneGraph ? g : 0);
            if ((s == 0 || row.s == s) && (p == 0 || row.p == p) && (o == 0 || row.o == o) &&
                graph_ok) {
              expected.push_back(row);
            }
          }
          const QuadIndexChoice choice = choose_quad_index(s != 0, p != 0, o != 0, mode);
          const QuadRange range = quad_table_prefix_range(quads, indexes, choice.prefix_len,
                                                          choice.order, s, p, o, mode, g);
          EXPECT_EQ(range.end - range.begin, expected.size());
          const bool walks_table =
              choice.order == QuadOrder::SPOG || 4 * size_t{range.end - range.begin} > quads.size();
          const QuadOrder walked = walks_table ? QuadOrder::SPOG : choice.order;
          std::sort(expected.begin(), expected.end(), [&](const QuadRow& a, const QuadRow& b) {
            return quad_order_cmp(walked, a, b);
          });
          EXPECT_EQ(collect(quad_table_scan(quads, indexes, choice.prefix_len, choice.order, s, p,
                                            o, mode, g)),
                    expected)
              << "n=" << n << " shape=" << shape << " mode=" << mode_number;
        }
      }
    }
  }
}

// The marked-row walk against the plain walk with the marked rows dropped afterwards: the same
// rows in the same order and the dropped ones counted, for every pattern shape and graph mode, marks of every density, and
// runs starting anywhere inside a mark word (tables across several words, eight-row blocks
// straddling word edges).
TEST(QuadScan, UnmarkedWalkIsThePlainWalkWithoutTheMarkedRows) {
  for (size_t n : {1u, 9u, 64u, 71u, 130u, 300u}) {
    const std::vector<QuadRow> quads = random_table(n, static_cast<uint32_t>(n) + 3);
    QuadIndexes indexes;
    std::mt19937 rng(static_cast<uint32_t>(n) * 31);
    for (unsigned density : {0u, 1u, 3u, 8u}) {  // marked: about density in 8 rows
      std::vector<uint64_t> marks((n + 63) / 64, 0);
      for (size_t i = 0; i < n; ++i) {
        if (rng() % 8 < density) marks[i >> 6] |= uint64_t{1} << (i & 63);
      }
      for (int trial = 0; trial < 8; ++trial) {
        const QuadRow probe = quads[rng() % n];
        for (unsigned shape = 0; shape < 8; ++shape) {
          const uint32_t s = (shape & 1) ? probe.s : 0;
          const uint32_t p = (shape & 2) ? probe.p : 0;
          const uint32_t o = (shape & 4) ? probe.o : 0;
          for (GraphMode mode :
               {GraphMode::AllGraphs, GraphMode::DefaultOnly, GraphMode::OneGraph}) {
            const QuadIndexChoice choice = choose_quad_index(s != 0, p != 0, o != 0, mode);
            auto open = [&] {
              return quad_table_scan(quads, indexes, choice.prefix_len, choice.order, s, p, o, mode,
                                     probe.g);
            };
            std::vector<QuadRow> expected;
            for (const QuadRow& row : collect(open())) {
              const size_t i = static_cast<size_t>(
                  std::lower_bound(quads.begin(), quads.end(), row) - quads.begin());
              if (((marks[i >> 6] >> (i & 63)) & 1) == 0) expected.push_back(row);
            }
            const size_t matching = collect(open()).size();
            QuadMatches m = open();
            std::vector<QuadRow> got;
            uint64_t dropped = 0;
            while (const QuadRow* row = quad_matches_next_unmarked(m, marks.data(), dropped)) {
              got.push_back(*row);
            }
            EXPECT_EQ(quad_matches_next_unmarked(m, marks.data()), nullptr);
            EXPECT_EQ(dropped, matching - expected.size());
            EXPECT_EQ(got, expected) << "n=" << n << " density=" << density << " shape=" << shape
                                     << " mode=" << static_cast<int>(mode);
          }
        }
      }
    }
  }
}

TEST(QuadScan, QuarterRuleChoosesBetweenPermutationAndTable) {
  // Predicate 1 on rows whose SPOG order differs from their POS order.
  std::vector<QuadRow> quads = {{1, 1, 9, 0}, {2, 1, 8, 0}, {3, 2, 1, 0}, {4, 2, 1, 0},
                                {5, 2, 1, 0}, {6, 2, 1, 0}, {7, 2, 1, 0}, {8, 2, 1, 0}};
  {
    QuadIndexes indexes;  // 2 of 8 rows: a quarter, walked through the permutation
    EXPECT_EQ(collect(quad_table_scan(quads, indexes, 1, QuadOrder::POS, 0, 1, 0,
                                      GraphMode::AllGraphs, 0)),
              (std::vector<QuadRow>{{2, 1, 8, 0}, {1, 1, 9, 0}}));
  }
  quads[2].p = 1;  // 3 of 8: more than a quarter, walked in SPOG order
  QuadIndexes indexes;
  EXPECT_EQ(
      collect(quad_table_scan(quads, indexes, 1, QuadOrder::POS, 0, 1, 0, GraphMode::AllGraphs, 0)),
      (std::vector<QuadRow>{{1, 1, 9, 0}, {2, 1, 8, 0}, {3, 1, 1, 0}}));
  EXPECT_TRUE(indexes.is_built(QuadOrder::POS));  // the search built it either way
}

TEST(QuadScan, EmptyTableYieldsNothingAndBuildsEmptyPermutations) {
  const std::vector<QuadRow> quads;
  QuadIndexes indexes;
  EXPECT_TRUE(
      collect(quad_table_scan(quads, indexes, 0, QuadOrder::SPOG, 0, 0, 0, GraphMode::AllGraphs, 0))
          .empty());
  EXPECT_TRUE(
      collect(quad_table_scan(quads, indexes, 2, QuadOrder::GPOS, 0, 3, 0, GraphMode::OneGraph, 4))
          .empty());
  EXPECT_TRUE(indexes.get(quads, QuadOrder::GPOS).empty());
  EXPECT_TRUE(collect(QuadMatches()).empty());
}

TEST(QuadScan, UnboundPrefixAxisAndIdentityPermutationAreInternalErrors) {
  const std::vector<QuadRow> quads = {{1, 2, 3, 0}};
  QuadIndexes indexes;
  struct Case {
    uint8_t prefix;
    QuadOrder order;
    uint32_t s, p, o;
    GraphMode mode;
    const char* message;
  };
  const Case cases[] = {
      {1, QuadOrder::POS, 1, 0, 3, GraphMode::AllGraphs, "plan prefix axis P is bound"},
      {1, QuadOrder::SPOG, 0, 2, 3, GraphMode::AllGraphs, "plan prefix axis S is bound"},
      {2, QuadOrder::OSP, 0, 2, 3, GraphMode::AllGraphs, "plan prefix axis S is bound"},
      {1, QuadOrder::OSP, 1, 2, 0, GraphMode::DefaultOnly, "plan prefix axis O is bound"},
      {4, QuadOrder::SPOG, 1, 2, 3, GraphMode::AllGraphs,
       "internal error: entered unreachable code: plan prefix axis G is bound"},
  };
  for (const Case& c : cases) {
    try {
      quad_table_scan(quads, indexes, c.prefix, c.order, c.s, c.p, c.o, c.mode, 0);
      ADD_FAILURE() << c.message;
    } catch (const base::InternalFailure& failure) {
      EXPECT_STREQ(failure.what(), c.message);
    }
  }
  try {
    quad_index_build(quads, QuadOrder::SPOG);
    ADD_FAILURE();
  } catch (const base::InternalFailure& failure) {
    EXPECT_STREQ(failure.what(),
                 "internal error: entered unreachable code: SPOG is the identity table, never "
                 "materialized");
  }
}

// A table large enough for the parallel build: several threads ask for the same unbuilt
// permutation at once; all get the one built permutation, sorted strictly by the order's key.
TEST(QuadIndexes, ConcurrentFirstUseBuildsEachPermutationOnce) {
  std::vector<QuadRow> quads;
  std::mt19937 rng(42);
  auto below = [&](uint32_t bound) { return static_cast<uint32_t>(rng() % bound); };
  for (uint32_t i = 0; i < 150000; ++i) {
    quads.push_back({i / 3 + 1, below(50) + 1, below(1000) + 1, i % 3 == 0 ? 0 : below(4) + 1});
  }
  std::sort(quads.begin(), quads.end());
  quads.erase(std::unique(quads.begin(), quads.end()), quads.end());
  QuadIndexes indexes;
  for (int order = 1; order < kQuadOrderCount; ++order) {
    const auto quad_order = static_cast<QuadOrder>(order);
    EXPECT_FALSE(indexes.is_built(quad_order));
    std::vector<const uint32_t*> seen(6);
    std::vector<size_t> counts(6);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
      threads.emplace_back([&, t] {
        seen[t] = indexes.get(quads, quad_order).data();
        counts[t] = collect(quad_table_scan(quads, indexes, 0, quad_order, 0, 0, 0,
                                            GraphMode::AllGraphs, 0))
                        .size();
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(indexes.is_built(quad_order));
    const std::span<const uint32_t> permutation = indexes.get(quads, quad_order);
    for (size_t t = 0; t < seen.size(); ++t) {
      EXPECT_EQ(seen[t], permutation.data());
      EXPECT_EQ(counts[t], quads.size());
    }
    ASSERT_EQ(permutation.size(), quads.size());
    for (size_t i = 1; i < permutation.size(); ++i) {
      ASSERT_TRUE(quad_order_cmp(quad_order, quads[permutation[i - 1]], quads[permutation[i]]));
    }
  }
}

}  // namespace
}  // namespace korvan::rdf_core
