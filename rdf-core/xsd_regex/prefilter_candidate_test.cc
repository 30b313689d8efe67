#include "rdf-core/xsd_regex/prefilter_candidate.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace korvan::rdf_core {
namespace {

using Pairs = std::vector<std::pair<int, uint64_t>>;  // (rarity, position)

Pairs sorted(const Pairs& in) {
  std::vector<PrefilterCandidate> c;
  for (auto [rarity, position] : in) {
    c.push_back({position, 0, static_cast<uint32_t>(position % 1000003), static_cast<uint8_t>(rarity)});
  }
  sort_prefilter_candidates(c);
  Pairs out;
  for (const PrefilterCandidate& x : c) {
    EXPECT_EQ(x.bytes, x.position % 1000003);  // the other fields travel with their candidate
    out.emplace_back(x.rarity, x.position);
  }
  return out;
}

TEST(PrefilterCandidate, Order) {
  const std::pair<Pairs, Pairs> cases[] = {
      {{{3, 0}, {0, 5}, {0, 2}, {1, 9}}, {{0, 2}, {0, 5}, {1, 9}, {3, 0}}},
      {{{1, 0}, {0, 7}}, {{0, 7}, {1, 0}}},
      {{{255, 1}, {200, 1ull << 40}, {200, 3}}, {{200, 3}, {200, 1ull << 40}, {255, 1}}},
      {{}, {}},
      {{{4, 4}}, {{4, 4}}},
      {{{0, 1}, {0, 2}, {2, 0}}, {{0, 1}, {0, 2}, {2, 0}}},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(sorted(in), want);
}

}  // namespace
}  // namespace korvan::rdf_core
