#include "bindings/python/borrow_flag.h"

#include <gtest/gtest.h>

#include <string_view>

namespace korvan::py {
namespace {

TEST(BorrowFlag, ReadersShareAndBlockAWriter) {
  BorrowFlag flag;
  {
    SharedBorrow first(flag);
    SharedBorrow second(flag);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(flag.load(), 2);
    ExclusiveBorrow writer(flag);
    EXPECT_FALSE(writer);
    EXPECT_EQ(std::string_view(borrow_conflict_message(writer.conflict())), "Already borrowed");
    EXPECT_EQ(flag.load(), 2);
  }
  EXPECT_EQ(flag.load(), 0);
}

TEST(BorrowFlag, AWriterBlocksReadersAndWriters) {
  BorrowFlag flag;
  {
    ExclusiveBorrow writer(flag);
    ASSERT_TRUE(writer);
    EXPECT_EQ(flag.load(), BorrowFlag::kExclusive);
    SharedBorrow reader(flag);
    EXPECT_FALSE(reader);
    EXPECT_EQ(std::string_view(borrow_conflict_message(reader.conflict())),
              "Already mutably borrowed");
    EXPECT_FALSE(ExclusiveBorrow(flag));
  }
  EXPECT_EQ(flag.load(), 0);
  EXPECT_TRUE(ExclusiveBorrow(flag));
}

TEST(BorrowFlag, AMovedBorrowReleasesOnce) {
  BorrowFlag flag;
  {
    SharedBorrow first(flag);
    SharedBorrow moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_TRUE(moved);
    EXPECT_EQ(flag.load(), 1);
  }
  EXPECT_EQ(flag.load(), 0);
}

}  // namespace
}  // namespace korvan::py
