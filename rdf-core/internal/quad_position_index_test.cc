#include "rdf-core/internal/quad_position_index.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace korvan::rdf_core::internal {
namespace {

// Seeded batches over a small key space (so keys repeat within a batch and meet indexed ones),
// into indexes holding erased positions, big enough to be grown and placed in parallel
// stretches or not: the batch placement adds exactly the keys that find_or_insert one by one
// adds, in the same order, and every key is found afterwards at its position.
TEST(QuadPositionIndex, BatchPlacementAddsWhatPlacingOneByOneAdds) {
  struct Case {
    size_t indexed, batch, key_space;
  };
  for (const Case c : {Case{0, 100, 50}, Case{5000, 20000, 30000}, Case{150000, 40000, 200000},
                       Case{1000, 40000, 8000}}) {
    std::mt19937_64 rng(c.indexed + c.batch);
    auto key = [&] {
      const uint32_t k = static_cast<uint32_t>(rng() % c.key_space);
      return QuadRow{1 + k % 97, 1 + k / 97, 7, k % 3};
    };
    std::vector<QuadRow> rows;
    QuadPositionIndex index;
    for (size_t i = 0; i < c.indexed; ++i) {
      rows.push_back(key());
      if (index.find_or_insert(rows, static_cast<uint32_t>(rows.size() - 1),
                               quad_row_hash(rows.back())) != QuadPositionIndex::kAbsent) {
        rows.pop_back();
      }
    }
    // Every fifth indexed row is erased, as a removal leaves it.
    for (size_t p = 0; p < rows.size(); p += 5) {
      index.erase(rows, static_cast<uint32_t>(p));
      rows[p].s = 0;
    }
    std::vector<QuadRow> one_rows = rows;
    QuadPositionIndex one = index;
    std::vector<QuadRow> keys;
    std::vector<uint64_t> hashes;
    std::vector<uint8_t> want;
    for (size_t i = 0; i < c.batch; ++i) {
      keys.push_back(key());
      hashes.push_back(quad_row_hash(keys.back()));
      want.push_back(i % 11 == 0 ? 0 : 1);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!want[i]) continue;
      one_rows.push_back(keys[i]);
      if (one.find_or_insert(one_rows, static_cast<uint32_t>(one_rows.size() - 1), hashes[i]) !=
          QuadPositionIndex::kAbsent) {
        one_rows.pop_back();
      }
    }
    const size_t slots_before = index.memory_bytes();
    index.reserve_live(rows, keys.size());
    if (c.indexed == 150000) {
      EXPECT_GT(index.memory_bytes(), slots_before);  // grown, re-placed by stretches
    }
    const size_t before = rows.size();
    const size_t added = index.insert_batch(rows, keys, hashes, want);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (want[i]) rows.push_back(keys[i]);
    }
    ASSERT_EQ(rows, one_rows) << c.indexed;
    EXPECT_EQ(added, rows.size() - before);
    EXPECT_EQ(index.size(), one.size());
    for (size_t p = 0; p < rows.size(); ++p) {
      if (rows[p].s == 0) continue;
      ASSERT_EQ(index.find(rows, rows[p]), p) << c.indexed << " " << p;
    }
    EXPECT_EQ(index.find(rows, QuadRow{0, 1, 2, 3}), QuadPositionIndex::kAbsent);
  }
}

// Clearing hands the memory back and leaves an index that works as a fresh one.
TEST(QuadPositionIndex, ClearReleasesMemoryAndStartsAfresh) {
  std::vector<QuadRow> rows;
  QuadPositionIndex index;
  for (uint32_t i = 0; i < 1000; ++i) {
    rows.push_back({1, 2, 3 + i, 0});
    index.insert(rows, i);
  }
  index.clear();
  EXPECT_EQ(index.memory_bytes(), 0u);
  EXPECT_EQ(index.find(rows, rows[5]), QuadPositionIndex::kAbsent);
  index.insert(rows, 5);
  EXPECT_EQ(index.find(rows, rows[5]), 5u);
  EXPECT_EQ(index.find(rows, rows[6]), QuadPositionIndex::kAbsent);
}

}  // namespace
}  // namespace korvan::rdf_core::internal
