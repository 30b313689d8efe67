#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <string>

#include "base/narrow.h"
#include "base/try.h"

namespace korvan::base {
namespace {

struct Wrapped {
  std::string text;
};

[[nodiscard]] std::expected<int, std::string> half(int v) {
  if (v % 2 != 0) return std::unexpected("odd " + std::to_string(v));
  return v / 2;
}

[[nodiscard]] std::expected<void, std::string> check_positive(int v) {
  if (v <= 0) return std::unexpected(std::string("not positive"));
  return {};
}

[[nodiscard]] std::expected<int, std::string> quarter_of_positive(int v) {
  KORVAN_TRY(check_positive(v));
  const int h = KORVAN_TRY(half(v));
  return KORVAN_TRY(half(h));
}

[[nodiscard]] std::expected<int, Wrapped> wrapped_half(int v) {
  return KORVAN_TRY_MAP(half(v), [](std::string e) { return Wrapped{"wrapped: " + e}; });
}

TEST(TryTest, PropagatesTheFirstFailureAndYieldsValues) {
  EXPECT_EQ(quarter_of_positive(8), 2);
  EXPECT_EQ(quarter_of_positive(-4).error(), "not positive");
  EXPECT_EQ(quarter_of_positive(6).error(), "odd 3");
  EXPECT_EQ(wrapped_half(4), 2);
  EXPECT_EQ(wrapped_half(5).error().text, "wrapped: odd 5");
}

TEST(NarrowTest, RefusesWhatDoesNotFitAndNamesIt) {
  EXPECT_EQ(to_u32(std::uint64_t{4294967295u}, "rows"), 4294967295u);
  const auto too_big = to_u32(std::uint64_t{1} << 32, "rows");
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().message(), "rows count 4294967296 exceeds the 32-bit limit 4294967295");
  EXPECT_FALSE(to_u32(-1, "rows"));
  EXPECT_EQ(add_u32(4294967290u, 5, "terms"), 4294967295u);
  EXPECT_FALSE(add_u32(4294967290u, 6, "terms"));
  EXPECT_FALSE(add_u32(0, std::uint64_t{1} << 33, "terms"));
  EXPECT_THROW((void)to_u32_or_fail(std::size_t{1} << 32, "bounded earlier"), InternalFailure);
}

}  // namespace
}  // namespace korvan::base
