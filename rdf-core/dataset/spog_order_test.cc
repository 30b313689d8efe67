#include "rdf-core/dataset/spog_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace korvan::rdf_core {
namespace {

TEST(SpogOrderTest, RadixSortAndBucketWalkGiveTheFullOrder) {
  // Subject ranges that take one, two and three radix passes, with passes whose digit is the
  // same for every row; few subjects, so runs of one subject need their own sort; and inputs
  // large enough to be spread in several blocks on the worker pool.
  struct Case {
    uint32_t max_id;
    int subjects;
    int rows;
  };
  for (const Case c :
       {Case{1, 40, 3000}, Case{7, 40, 3000}, Case{5000, 40, 3000}, Case{1u << 20, 40, 3000},
        Case{0xfffffffeu, 40, 3000}, Case{3000, 2000, 200000}, Case{1u << 23, 150000, 300000}}) {
    SCOPED_TRACE(c.max_id);
    std::mt19937 rng(c.max_id);
    std::vector<uint32_t> subjects;
    for (int i = 0; i < c.subjects; ++i) {
      subjects.push_back(1 + static_cast<uint32_t>(rng() % c.max_id));
    }
    std::vector<QuadRow> rows;
    for (int i = 0; i < c.rows; ++i) {
      rows.push_back({subjects[rng() % subjects.size()], static_cast<uint32_t>(rng() % 5),
                      static_cast<uint32_t>(rng() % 9), static_cast<uint32_t>(rng() % 3)});
    }
    std::vector<QuadRow> want = rows;
    std::sort(want.begin(), want.end());
    std::vector<QuadRow> sorted = rows;
    std::vector<QuadRow> scratch(rows.size());
    sort_in_spog_order(sorted, scratch, c.max_id);
    EXPECT_EQ(sorted, want);
    std::vector<QuadRow> from = rows;
    std::vector<QuadRow> into(rows.size());
    sort_in_spog_order_into(from, into, c.max_id);
    EXPECT_EQ(into, want);
    if (c.max_id < (1u << 21)) {  // the walk's table holds one entry per id
      std::vector<QuadRow> walked;
      for_each_in_spog_order(rows, c.max_id, [&](const QuadRow& q) { walked.push_back(q); });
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
  std::vector<QuadRow> short_target(1);
  EXPECT_ANY_THROW(sort_in_spog_order_into(rows, short_target, 8));
}

}  // namespace
}  // namespace korvan::rdf_core
