#include "rdf-core/spog_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace korvan::rdf_core {
namespace {

TEST(SpogOrderTest, RadixSortAndBucketWalkGiveTheFullOrder) {
  // Subject ranges that take one, two and three radix passes, with passes whose digit is the
  // same for every row; few subjects, so runs of one subject need their own sort.
  for (const uint32_t max_id : {1u, 7u, 5000u, 1u << 20, 0xfffffffeu}) {
    SCOPED_TRACE(max_id);
    std::mt19937 rng(max_id);
    std::vector<uint32_t> subjects;
    for (int i = 0; i < 40; ++i) subjects.push_back(1 + static_cast<uint32_t>(rng() % max_id));
    std::vector<QuadRow> rows;
    for (int i = 0; i < 3000; ++i) {
      rows.push_back({subjects[rng() % subjects.size()], static_cast<uint32_t>(rng() % 5),
                      static_cast<uint32_t>(rng() % 9), static_cast<uint32_t>(rng() % 3)});
    }
    std::vector<QuadRow> want = rows;
    std::sort(want.begin(), want.end());
    std::vector<QuadRow> sorted = rows;
    std::vector<QuadRow> scratch(rows.size());
    sort_in_spog_order(sorted, scratch, max_id);
    EXPECT_EQ(sorted, want);
    if (max_id < (1u << 21)) {  // the walk's table holds one entry per id
      std::vector<QuadRow> walked;
      for_each_in_spog_order(rows, max_id, [&](const QuadRow& q) { walked.push_back(q); });
      EXPECT_EQ(walked, want);
    }
  }
}

TEST(SpogOrderTest, ASubjectOutsideTheTableIsAnInternalError) {
  std::vector<QuadRow> rows = {{3, 1, 1, 0}, {9, 1, 1, 0}};
  std::vector<QuadRow> scratch(rows.size());
  EXPECT_ANY_THROW(sort_in_spog_order(rows, scratch, 8));
  rows[1].s = 0;
  EXPECT_ANY_THROW(sort_in_spog_order(rows, scratch, 8));
}

}  // namespace
}  // namespace korvan::rdf_core
