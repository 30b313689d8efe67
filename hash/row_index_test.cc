#include "hash/row_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "hash/fixed_hash.h"
#include "hash/row_index_build.h"

namespace korvan::hash {
namespace {

// Rows are 64-bit keys; a dead row (erased from the index) is 0. Hashes (fixed, so that a run
// repeats) either spread keys over the whole index or crowd them into a few home groups, which
// makes probes run across full groups, wrap around the end, and pass erased lanes.
struct Rows {
  std::vector<uint64_t> keys;
  bool crowded = false;

  uint64_t hash(uint64_t key) const {
    FixedHasher h;
    h.write_int(key);
    const uint64_t v = h.finish();
    // Crowded: the home group is one of eight near the end of the index (low bits), the tag
    // still varies.
    return crowded ? (v & ~uint64_t{0xffff}) | (0xfff8 + (v & 7)) : v;
  }
  uint64_t hash_at(uint32_t p) const { return hash(keys[p]); }
  bool live(uint32_t p) const { return keys[p] != 0; }
};

// Seeded random edits against a std::map model: find-or-insert, erase, lookups of present and
// absent keys, and re-placements in order, by stretches (on several threads) and from the
// index's own entries, with and without crowding.
TEST(RowIndex, MatchesAMapUnderRandomEditsAndGrowth) {
  for (const bool crowded : {false, true}) {
    std::mt19937_64 rng(crowded ? 7 : 8);
    Rows rows{{}, crowded};
    RowIndex index;
    std::map<uint64_t, uint32_t> model;
    auto hash_at = [&](uint32_t p) { return rows.hash_at(p); };
    auto live = [&](uint32_t p) { return rows.live(p); };
    auto check_all = [&] {
      ASSERT_EQ(index.size(), model.size());
      for (const auto& [key, p] : model) {
        ASSERT_EQ(index.find(rows.hash(key), [&](uint32_t q) { return rows.keys[q] == key; }), p);
      }
    };
    // Crowded probes are long, so that run is smaller.
    const uint64_t key_space = crowded ? 3000 : 60000;
    const int steps = crowded ? 30000 : 200000;
    for (int step = 0; step < steps; ++step) {
      const uint64_t key = 1 + rng() % key_space;
      const uint64_t h = rows.hash(key);
      auto same = [&](uint32_t q) { return rows.keys[q] == key; };
      switch (rng() % 8) {
        case 0:
        case 1:
        case 2: {
          index.reserve(1, rows.keys.size(), hash_at, live);
          rows.keys.push_back(key);
          const uint32_t p = static_cast<uint32_t>(rows.keys.size() - 1);
          const uint32_t found = index.find_or_insert(h, p, same);
          if (found == RowIndex::kAbsent) {
            ASSERT_TRUE(model.emplace(key, p).second);
          } else {
            ASSERT_EQ(model.at(key), found);
            rows.keys.pop_back();
          }
          break;
        }
        case 3:
        case 4: {
          // An absent key: a position never indexed is not found to erase.
          auto it = model.find(key);
          const uint32_t p =
              it == model.end() ? static_cast<uint32_t>(rows.keys.size()) : it->second;
          ASSERT_EQ(index.erase(h, p), it != model.end());
          if (it != model.end()) {
            rows.keys[it->second] = 0;
            model.erase(it);
          }
          break;
        }
        case 5:
        case 6: {
          auto it = model.find(key);
          ASSERT_EQ(index.find(h, same), it == model.end() ? RowIndex::kAbsent : it->second);
          break;
        }
        default:
          if (step % 2000 == 7) {
            const size_t groups = RowIndex::groups_for(model.size() + 1);
            switch (step / 2000 % 3) {
              case 0:
                index.rebuild_in_order(groups, rows.keys.size(), hash_at, live);
                break;
              case 1:
                index.rebuild(groups * 16, rows.keys.size(), hash_at, live);
                break;
              default:
                index.regrow(groups, hash_at);
            }
            check_all();
          }
      }
    }
    check_all();
  }
}

// A batch placed at once adds the same keys, at the same positions, as probing and placing
// them one by one in batch order, into an index holding erased lanes; big enough to be cut
// into stretches placed on several threads, and crowded so that probes leave their stretch.
TEST(RowIndex, BatchPlacementAgreesWithPlacingOneByOne) {
  for (const bool crowded : {false, true}) {
    std::mt19937_64 rng(crowded ? 3 : 4);
    Rows rows{{}, crowded};
    RowIndex index;
    auto hash_at = [&](uint32_t p) { return rows.hash_at(p); };
    auto live = [&](uint32_t p) { return rows.live(p); };
    const uint64_t key_space = crowded ? 10000 : 40000;
    for (uint64_t i = 0; i < key_space * 3 / 4; ++i) {
      const uint64_t key = 1 + rng() % key_space;
      index.reserve(1, rows.keys.size(), hash_at, live);
      rows.keys.push_back(key);
      if (index.find_or_insert(rows.hash(key), static_cast<uint32_t>(rows.keys.size() - 1),
                               [&](uint32_t q) { return rows.keys[q] == key; }) !=
          RowIndex::kAbsent) {
        rows.keys.pop_back();
      }
    }
    for (size_t p = 0; p < rows.keys.size(); p += 4) {
      ASSERT_TRUE(index.erase(rows.hash(rows.keys[p]), static_cast<uint32_t>(p)));
      rows.keys[p] = 0;
    }
    std::vector<uint64_t> batch;
    std::vector<uint64_t> hashes;
    std::vector<uint8_t> want;
    for (uint64_t i = 0; i < key_space / 2; ++i) {
      batch.push_back(1 + rng() % key_space);
      hashes.push_back(rows.hash(batch.back()));
      want.push_back(i % 13 == 0 ? 0 : 1);
    }
    index.reserve(30000, rows.keys.size(), hash_at, live);
    ASSERT_GE(index.group_count(), size_t{2048});  // cut into stretches
    Rows one_rows = rows;
    RowIndex one = index;
    std::vector<uint8_t> one_want = want;
    std::vector<uint32_t> one_where(batch.size(), RowIndex::kAbsent);
    for (size_t i = 0; i < batch.size(); ++i) {
      if (!want[i]) continue;
      one_rows.keys.push_back(batch[i]);
      const uint32_t p = static_cast<uint32_t>(one_rows.keys.size() - 1);
      const uint32_t found = one.find_or_insert(
          hashes[i], p, [&](uint32_t q) { return one_rows.keys[q] == batch[i]; });
      one_want[i] = found == RowIndex::kAbsent;
      one_where[i] = one_want[i] ? p : found;
      if (!one_want[i]) one_rows.keys.pop_back();
    }
    const uint32_t first = static_cast<uint32_t>(rows.keys.size());
    std::vector<uint32_t> where(batch.size(), RowIndex::kAbsent);
    const size_t added =
        index.insert_batch(first, hashes, want, where, [&](uint32_t value, uint32_t i) {
          return value >= first ? batch[value - first] == batch[i] : rows.keys[value] == batch[i];
        });
    for (size_t i = 0; i < batch.size(); ++i) {
      if (want[i]) rows.keys.push_back(batch[i]);
    }
    ASSERT_EQ(want, one_want);
    ASSERT_EQ(where, one_where);
    ASSERT_EQ(rows.keys, one_rows.keys);
    EXPECT_EQ(added, rows.keys.size() - first);
    EXPECT_EQ(index.size(), one.size());
    for (uint32_t p = 0; p < rows.keys.size(); ++p) {
      if (!rows.live(p)) continue;
      ASSERT_EQ(
          index.find(rows.hash_at(p), [&](uint32_t q) { return rows.keys[q] == rows.keys[p]; }), p);
    }
  }
}

}  // namespace
}  // namespace korvan::hash
