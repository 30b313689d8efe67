#include "lex/small_vector.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace korvan::lex {
namespace {

TEST(SmallVectorTest, StaysInlineThenMovesToPowerOfTwoHeapBlock) {
  SmallVector<uint64_t, 4> row;
  for (uint64_t i = 0; i < 4; ++i) row.push_back(i);
  EXPECT_TRUE(row.is_inline());
  EXPECT_EQ(row.capacity(), 4u);
  row.push_back(4);
  EXPECT_FALSE(row.is_inline());
  EXPECT_EQ(row.capacity(), 8u);
  EXPECT_EQ(row, (SmallVector<uint64_t, 4>{0, 1, 2, 3, 4}));
}

TEST(SmallVectorTest, ReserveRounding) {
  struct Case {
    size_t additional;
    bool power_of_two;
    size_t capacity;
  };
  for (Case c : {Case{5, true, 8}, Case{5, false, 5}, Case{3, true, 4}, Case{16, true, 16},
                 Case{17, true, 32}}) {
    SmallVector<uint32_t, 4> v;
    v.small_vec_reserve(c.additional, c.power_of_two);
    EXPECT_EQ(v.capacity(), c.capacity) << c.additional << " " << c.power_of_two;
  }
  // The heap block grows only when the free room does not suffice.
  SmallVector<uint32_t, 4> v(6, 1u);
  size_t cap = v.capacity();
  v.small_vec_reserve(cap - 6, true);
  EXPECT_EQ(v.capacity(), cap);
}

TEST(SmallVectorTest, CapacityOverflowIsAnInternalFailureAndLeavesTheVectorValid) {
  SmallVector<uint64_t, 4> v{1, 2, 3};
  for (size_t additional : {std::numeric_limits<size_t>::max(),
                            std::numeric_limits<size_t>::max() / 8, (size_t{1} << 63) + 1}) {
    try {
      v.small_vec_reserve(additional, true);
      FAIL() << additional;
    } catch (const base::InternalFailure& e) {
      EXPECT_STREQ(e.what(), "capacity overflow");
    }
  }
  EXPECT_EQ(v, (SmallVector<uint64_t, 4>{1, 2, 3}));
  EXPECT_TRUE(v.is_inline());
}

TEST(SmallVectorTest, OwnedElementsCopyMoveAndShrink) {
  SmallVector<std::string, 2> a;
  for (int i = 0; i < 5; ++i) a.push_back(std::string(30, static_cast<char>('a' + i)));
  SmallVector<std::string, 2> b = a;
  EXPECT_EQ(a, b);
  SmallVector<std::string, 2> c = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b, c);
  c.erase(c.begin() + 1, c.end());
  c.shrink_to_fit();
  EXPECT_TRUE(c.is_inline());
  EXPECT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0], std::string(30, 'a'));

  // Moving an inline vector moves its elements.
  SmallVector<std::unique_ptr<int>, 2> p;
  p.push_back(std::make_unique<int>(1));
  SmallVector<std::unique_ptr<int>, 2> q = std::move(p);
  EXPECT_EQ(*q[0], 1);
  p = std::move(q);
  EXPECT_EQ(*p.back(), 1);
}

TEST(SmallVectorTest, PushOfOwnElementWhileGrowing) {
  SmallVector<std::string, 2> v{"first", "second"};
  v.push_back(v[0]);
  v.append(3, v[1]);
  EXPECT_EQ(
      v, (SmallVector<std::string, 2>{"first", "second", "first", "second", "second", "second"}));
}

TEST(SmallIdVecTest, FullInlineVectorGrowsToSixteen) {
  SmallIdVec<8> ids;
  for (uint32_t i = 0; i < 8; ++i) ids.push_back(i);
  ids.small_vec_reserve(1, true);
  EXPECT_FALSE(ids.is_inline());
  EXPECT_EQ(ids.capacity(), 16u);
}

}  // namespace
}  // namespace korvan::lex
