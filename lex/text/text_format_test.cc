#include "lex/text/text_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvan::lex {
namespace {

TEST(TextFormatTest, Numbers) {
  EXPECT_EQ(str_cat(uint64_t{18446744073709551615ULL}), "18446744073709551615");
  EXPECT_EQ(str_cat(int64_t{std::numeric_limits<int64_t>::min()}), "-9223372036854775808");
  EXPECT_EQ(str_cat(0.1), "0.1");
  EXPECT_EQ(str_cat(1e20), "1e+20");
  EXPECT_EQ(str_cat(-0.0), "-0");
  EXPECT_EQ(str_cat(0.1f), "0.1");
  EXPECT_EQ(str_cat(std::nan("")), "nan");
  EXPECT_EQ(str_cat(-HUGE_VAL), "-inf");
  std::string s;
  append_hex(s, 0xbeef, true, 6);
  append_hex(s, 0, false);
  EXPECT_EQ(s, "00BEEF0");
  s.clear();
  append_fixed(s, 2.5, 3);
  append_fixed(s, 1e300, 0);
  EXPECT_EQ(s.substr(0, 8), "2.500100");
  EXPECT_EQ(s.size(), 5 + 301u);
}

TEST(TextFormatTest, Joining) {
  std::string_view view = "view";
  EXPECT_EQ(str_cat("a", std::string("b"), view, 'c', U'é', 7, -3, 2.5), "abviewcé7-32.5");
  std::string out = "x";
  str_append(out, ':', 12u);
  EXPECT_EQ(out, "x:12");
}

}  // namespace
}  // namespace korvan::lex
