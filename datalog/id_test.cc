#include "datalog/id.h"

#include <gtest/gtest.h>

#include "base/internal_failure.h"

namespace korvan::datalog {
namespace {

TEST(IdSpace, MintsDenseOneBasedIds) {
  IdSpace space;
  EXPECT_EQ(space.lookup("a"), 0u);
  EXPECT_EQ(space.intern("a"), 1u);
  EXPECT_EQ(space.intern("a"), 1u);
  EXPECT_EQ(space.name_bytes(), 1u);
  EXPECT_EQ(space.intern(""), 2u);  // the empty name is a name
  EXPECT_EQ(space.intern("ab"), 3u);
  EXPECT_EQ(space.lookup("abc"), 0u);
  EXPECT_EQ(space.size(), 3u);
  EXPECT_EQ(space.name_bytes(), 3u);
  EXPECT_EQ(space.name(3), "ab");
  EXPECT_EQ(space.name(2), "");
}

TEST(IdSpace, ManyNamesKeepTheirIds) {
  IdSpace space;
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(space.intern("n" + std::to_string(i)), uint32_t(i + 1));
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(space.lookup("n" + std::to_string(i)), uint32_t(i + 1));
}

TEST(IdSpace, ForeignIdsAreInternalErrors) {
  IdSpace space;
  space.intern("a");
  for (const uint32_t id : {0u, 2u}) {
    try {
      (void)space.name(id);
      ADD_FAILURE();
    } catch (const base::InternalFailure& e) {
      EXPECT_EQ(e.message(), "TermId " + engine_id_display(id) +
                                 " was not minted by this interner (len 1): term ids are per-store "
                                 "handles and must never cross store boundaries");
    }
  }
  EXPECT_EQ(engine_id_display(1), "Id(0)");
  EXPECT_EQ(engine_next_id(0), 1u);
  EXPECT_THROW((void)engine_next_id(kMaxEngineIds), base::InternalFailure);
}

}  // namespace
}  // namespace korvan::datalog
