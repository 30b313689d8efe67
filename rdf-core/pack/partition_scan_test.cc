#include "rdf-core/pack/partition_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rdf-core/testing/pack_sections.h"

namespace korvan::rdf_core {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::scan_all;
using testing::section;

PartitionScan::Kind kind_of(const TriplesSection& s, const PackPattern& pattern) {
  return PartitionScan(s.partitions[0], pattern).kind();
}

TEST(PartitionScan, TheFourTriplesOfTheExample) {
  const Bytes bytes = section(
      {pack_triples_partition_encode(std::nullopt, {{1, 5, 9}, {1, 5, 8}, {2, 5, 9}, {2, 6, 9}})});
  const TriplesSection s = *pack_triples_section_parse(bytes);
  using Q = PackQuad;
  EXPECT_EQ(scan_all(s, {}), (std::vector<Q>{{1, 5, 8}, {1, 5, 9}, {2, 5, 9}, {2, 6, 9}}));
  EXPECT_EQ(scan_all(s, {.o = 9}), (std::vector<Q>{{1, 5, 9}, {2, 5, 9}, {2, 6, 9}}));
  EXPECT_EQ(scan_all(s, {.p = 5}), (std::vector<Q>{{1, 5, 8}, {1, 5, 9}, {2, 5, 9}}));
  EXPECT_TRUE(scan_all(s, {.s = 9}).empty());          // 9 is no subject
  EXPECT_TRUE(scan_all(s, {.s = 1, .p = 6}).empty());  // 6 is a predicate, not of subject 1
  EXPECT_EQ(kind_of(s, {.s = 9}), PartitionScan::Kind::Empty);
  // Object 9 has three pairs, predicate 6 one: the shorter list, the predicate's, is walked;
  // on a tie the object's.
  EXPECT_EQ(kind_of(s, {.p = 6, .o = 9}), PartitionScan::Kind::PredicateObjectByPredicate);
  EXPECT_EQ(kind_of(s, {.p = 5, .o = 8}), PartitionScan::Kind::PredicateObjectByObject);

  PartitionScan full(s.partitions[0], {});
  EXPECT_EQ(full.size_hint(), (PackSizeHint{2, std::nullopt}));  // the pair (1, 5) and more
  EXPECT_EQ(full.nth(2), (LocalTriple{1, 0, 1}));
  EXPECT_EQ(full.size_hint(), (PackSizeHint{1, 1}));
  EXPECT_EQ(full.advance(4), 3u);
  EXPECT_FALSE(full.next().has_value());
}

// Every pattern kind on random partitions gives what a filter of the triples gives, in
// ascending (s, p, o) order, and every default partition of a named-graph section is skipped.
TEST(PartitionScan, EveryKindAgreesWithAFilter) {
  uint64_t state = 9;
  auto next = [&] { return (state = state * 6364136223846793005u + 1442695040888963407u) >> 33; };
  for (int round = 0; round < 12; ++round) {
    std::vector<PackTriple> triples;
    for (uint64_t i = 0, n = 1 + next() % 200; i < n; ++i) {
      triples.push_back({1 + next() % 12, 1 + next() % 4, 1 + next() % 15});
    }
    const Bytes bytes = section({pack_triples_partition_encode(std::nullopt, {}),
                                 pack_triples_partition_encode(3, triples)});
    const TriplesSection s = *pack_triples_section_parse(bytes);
    std::ranges::sort(triples);
    triples.erase(std::unique(triples.begin(), triples.end()), triples.end());
    for (int probe = 0; probe < 40; ++probe) {
      PackPattern pattern;
      if (next() % 2) pattern.s = 1 + next() % 13;
      if (next() % 2) pattern.p = 1 + next() % 5;
      if (next() % 2) pattern.o = 1 + next() % 16;
      std::vector<PackQuad> expected;
      for (const PackTriple& t : triples) {
        if ((!pattern.s || *pattern.s == t[0]) && (!pattern.p || *pattern.p == t[1]) &&
            (!pattern.o || *pattern.o == t[2])) {
          expected.push_back({t[0], t[1], t[2], 3});
        }
      }
      ASSERT_EQ(scan_all(s, pattern), expected) << round << " " << probe;
      // The size hints bound what is left at every step.
      PartitionScan scan(s.partitions[1], pattern);
      for (uint64_t left = expected.size();; --left) {
        const PackSizeHint hint = scan.size_hint();
        ASSERT_LE(hint.first, left);
        if (hint.second) {
          ASSERT_GE(*hint.second, left);
        }
        if (!scan.next()) break;
      }
    }
  }
}

}  // namespace
}  // namespace korvan::rdf_core
