#include "rdf-core/dataset/quad_index.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvan::rdf_core {
namespace {

TEST(LargeArrayResizeOnPool, GivesZeroedRowsAndKeepsWhatAnArrayHolds) {
  // Sizes below and well above a huge page, so both kinds of block are touched.
  for (size_t n : {size_t{0}, size_t{3}, size_t{1} << 20}) {
    LargeArray<QuadRow> fresh;
    large_array_resize_on_pool(fresh, n);
    ASSERT_EQ(fresh.size(), n);
    EXPECT_TRUE(
        std::all_of(fresh.begin(), fresh.end(), [](const QuadRow& q) { return q == QuadRow{}; }));
  }
  LargeArray<QuadRow> held = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  large_array_resize_on_pool(held, 3);
  EXPECT_EQ(held, (LargeArray<QuadRow>{{1, 2, 3, 4}, {5, 6, 7, 8}, {}}));
}

}  // namespace
}  // namespace korvan::rdf_core
