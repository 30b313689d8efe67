#include "hash/flat_hash_map.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace korvan::hash {
namespace {

TEST(FlatHashMapTest, InsertFindErase) {
  FlatHashMap<uint32_t, int> m;
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.find(1u), m.end());
  EXPECT_TRUE(m.try_emplace(1u, 10).second);
  EXPECT_FALSE(m.try_emplace(1u, 20).second);
  EXPECT_EQ(m.find(1u)->second, 10);
  m[2u] = 30;
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m.erase(1u), 1u);
  EXPECT_EQ(m.erase(1u), 0u);
  EXPECT_FALSE(m.contains(1u));
  // Keys convert to the key type as in the standard maps.
  FlatHashMap<uint64_t, int> wide;
  wide[3] = 1;
  EXPECT_TRUE(wide.contains(3));
}

// Against std::map under a long random mix of operations, with erasures dense enough to exercise
// erased slots, their reuse and the rebuilds they cause.
TEST(FlatHashMapTest, MatchesStdMapUnderRandomOperations) {
  std::mt19937_64 rng(42);
  FlatHashMap<uint64_t, uint64_t> m;
  std::map<uint64_t, uint64_t> ref;
  for (int step = 0; step < 200000; ++step) {
    uint64_t k = rng() % 2000;
    switch (rng() % 4) {
      case 0:
      case 1:
        m.insert_or_assign(k, uint64_t(step));
        ref[k] = step;
        break;
      case 2:
        EXPECT_EQ(m.erase(k), ref.erase(k));
        break;
      case 3: {
        auto it = m.find(k);
        auto rit = ref.find(k);
        ASSERT_EQ(it == m.end(), rit == ref.end());
        if (rit != ref.end()) {
          ASSERT_EQ(it->second, rit->second);
        }
      }
    }
  }
  EXPECT_EQ(m.size(), ref.size());
  std::map<uint64_t, uint64_t> walked(m.begin(), m.end());
  EXPECT_EQ(walked, ref);
  EXPECT_LE(m.capacity(), 8192u);
}

TEST(FlatHashMapTest, StringKeysFoundByStringView) {
  FlatHashMap<std::string, uint32_t> m;
  for (uint32_t i = 0; i < 1000; ++i) m.try_emplace("key" + std::to_string(i), i);
  std::string_view probe = "key500";
  ASSERT_NE(m.find(probe), m.end());
  EXPECT_EQ(m.find(probe)->second, 500u);
  EXPECT_FALSE(m.contains(std::string_view("nokey")));
  // Inserting by view builds the owned key only when it is absent.
  EXPECT_FALSE(m.try_emplace(probe, 0).second);
  EXPECT_TRUE(m.try_emplace(std::string_view("fresh"), 1).second);
  EXPECT_EQ(m["fresh"], 1u);
}

TEST(FlatHashMapTest, IterationOrderRepeats) {
  auto build = [] {
    FlatHashMap<std::string, int> m;
    for (int i = 0; i < 500; ++i) m.try_emplace("k" + std::to_string(i * 7919 % 1000), i);
    for (int i = 0; i < 100; ++i) m.erase("k" + std::to_string(i * 13 % 1000));
    std::vector<std::string> order;
    for (const auto& [k, v] : m) order.push_back(k);
    return order;
  };
  EXPECT_EQ(build(), build());
}

TEST(FlatHashMapTest, CopyMoveAndOwnedValues) {
  FlatHashMap<int, std::unique_ptr<int>> owned;
  for (int i = 0; i < 100; ++i) owned.try_emplace(i, std::make_unique<int>(i));
  FlatHashMap<int, std::unique_ptr<int>> moved = std::move(owned);
  EXPECT_EQ(moved.size(), 100u);
  EXPECT_EQ(*moved.find(42)->second, 42);
  EXPECT_TRUE(owned.empty());

  FlatHashMap<std::string, std::string> a = {{"x", "1"}, {"y", "2"}};
  FlatHashMap<std::string, std::string> b = a;
  b["x"] = "3";
  EXPECT_EQ(a.find("x")->second, "1");
  EXPECT_EQ(b.find("x")->second, "3");
  a = b;
  EXPECT_EQ(a.find("x")->second, "3");
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.begin(), a.end());
  a["z"] = "4";
  EXPECT_EQ(a.size(), 1u);
}

TEST(FlatHashMapTest, EraseDuringIteration) {
  FlatHashMap<int, int> m;
  for (int i = 0; i < 1000; ++i) m.try_emplace(i, i);
  for (auto it = m.begin(); it != m.end();) {
    it = it->first % 2 ? m.erase(it) : std::next(it);
  }
  EXPECT_EQ(m.size(), 500u);
  for (const auto& [k, v] : m) EXPECT_EQ(k % 2, 0);
}

TEST(FlatHashMapTest, ReserveAvoidsRehash) {
  FlatHashMap<uint32_t, uint32_t> m;
  m.reserve(1000);
  size_t cap = m.capacity();
  EXPECT_GE(cap * 3 / 4, 1000u);
  for (uint32_t i = 0; i < 1000; ++i) m.try_emplace(i, i);
  EXPECT_EQ(m.capacity(), cap);
}

struct Point {
  int x, y;
  bool operator==(const Point&) const = default;
};
void fixed_hash_append(FixedHasher& h, const Point& p) {
  h.write_int(static_cast<uint32_t>(p.x));
  h.write_int(static_cast<uint32_t>(p.y));
}

TEST(FlatHashSetTest, BasicsAndUserKeys) {
  FlatHashSet<Point> s;
  EXPECT_TRUE(s.insert(Point{1, 2}).second);
  EXPECT_FALSE(s.insert(Point{1, 2}).second);
  EXPECT_TRUE(s.contains(Point{1, 2}));
  EXPECT_FALSE(s.contains(Point{2, 1}));

  FlatHashSet<std::string> names = {"a", "b"};
  EXPECT_TRUE(names.contains(std::string_view("a")));
  EXPECT_TRUE(names.insert(std::string_view("c")).second);
  EXPECT_EQ(names.erase(std::string_view("a")), 1u);
  std::vector<std::string> left(names.begin(), names.end());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"b", "c"}));
}

}  // namespace
}  // namespace korvan::hash
