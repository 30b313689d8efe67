#include "rdf-core/mutable/internal/quad_position_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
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
  for (const Case c : {Case{0, 100, 50}, Case{5000, 20000, 30000}, Case{150000, 100000, 200000},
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

// Rows handed over whole stay where they are until the array first changes size; then seeded
// appends, removals from the end, erasures and reservations give the rows a vector given the
// same steps holds, across growth past the size where the array's pages are remapped.
TEST(QuadRowArray, ActsAsAVectorAndKeepsHandedRowsInPlace) {
  for (const size_t handed : {size_t{0}, size_t{7}, size_t{150000}}) {
    std::mt19937_64 rng(handed + 3);
    std::vector<QuadRow> want;
    for (uint32_t i = 0; i < handed; ++i) want.push_back({1 + i, 2, 3, i % 2});
    std::vector<QuadRow> given = want;
    const QuadRow* given_data = given.data();
    QuadRowArray rows;
    rows = std::move(given);
    ASSERT_EQ(rows.size(), handed);
    if (handed != 0) {
      EXPECT_EQ(rows.data(), given_data);
      rows.pop_back();
      want.pop_back();
      EXPECT_EQ(rows.data(), given_data);
    }
    for (int step = 0; step < 400; ++step) {
      const uint32_t r = static_cast<uint32_t>(rng());
      switch (rng() % 8) {
        case 0:
          if (!want.empty()) {
            want.pop_back();
            rows.pop_back();
          }
          break;
        case 1:
          rows.erase_if([&](const QuadRow& q) { return q.o == r % 5; });
          std::erase_if(want, [&](const QuadRow& q) { return q.o == r % 5; });
          break;
        case 2:
          rows.reserve(want.size() + r % 100000);
          break;
        default:
          for (uint32_t i = 0; i < r % 2000; ++i) {
            want.push_back({r, i, r % 7, 0});
            rows.push_back(want.back());
          }
          break;
      }
      ASSERT_EQ(rows.size(), want.size()) << handed << " " << step;
    }
    ASSERT_GE(rows.capacity(), rows.size());
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), want.begin(), want.end()));
    const std::span<const QuadRow> view = rows;
    EXPECT_EQ(view.size(), want.size());
  }
}

}  // namespace
}  // namespace korvan::rdf_core::internal
