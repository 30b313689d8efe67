#include "xsd/decimal_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace korvan::xsd {
namespace {

Int128 from_text(const char* digits) {
  Int128 v = 0;
  for (const char* p = digits; *p; ++p) v = v * 10 + (*p - '0');
  return v;
}

TEST(XsdDecimalConvert, CorrectlyRounded) {
  EXPECT_EQ(xsd_decimal_to_f64(1, 1), 0.1);
  EXPECT_EQ(xsd_decimal_to_f32(1, 1), 0.1f);
  EXPECT_EQ(xsd_decimal_to_f32(16777217, 0), 16777216.0f);
  EXPECT_EQ(xsd_decimal_to_f64(9007199254740993, 0), 9007199254740992.0);
  Int128 big = from_text("123456789012345678901234567");
  EXPECT_EQ(xsd_decimal_to_f64(big, 18), std::strtod("123456789.012345678901234567", nullptr));
  EXPECT_EQ(xsd_decimal_to_f32(big, 18), std::strtof("123456789.012345678901234567", nullptr));
  EXPECT_EQ(xsd_decimal_to_f64(-5, 18), -5e-18);
  EXPECT_EQ(xsd_decimal_to_f32(-5, 18), -5e-18f);
  EXPECT_EQ(xsd_decimal_to_f32(from_text("100000000000000000000000000000000000000"), 0), 1e38f);
  float top = xsd_decimal_to_f32(kInt128Max, 0);
  EXPECT_TRUE(std::isfinite(top));
  EXPECT_EQ(top, 1.7014118e38f);
  EXPECT_EQ(xsd_decimal_to_f64(kInt128Min, 0), -1.7014118346046923e38);
  EXPECT_EQ(xsd_decimal_to_f64(0, 5), 0.0);
  EXPECT_FALSE(std::signbit(xsd_decimal_to_f64(0, 5)));
}

TEST(XsdDecimalConvert, FloatIsNotRoundedThroughDouble) {
  // 1 + 2^-24 + 10^-18: just above the midpoint between two floats. Through a double it would
  // land exactly on the midpoint and round down to 1.
  Int128 m = from_text("1000000059604644776");  // scale 18
  EXPECT_EQ(xsd_decimal_to_f32(m, 18), 1.00000012f);
}

TEST(XsdDecimalTrunc, TowardZero) {
  EXPECT_EQ(xsd_decimal_trunc(-15, 1), -1);
  EXPECT_EQ(xsd_decimal_trunc(15, 1), 1);
  EXPECT_EQ(xsd_decimal_trunc(7, 0), 7);
  EXPECT_EQ(xsd_decimal_trunc(-5, 18), 0);
}

}  // namespace
}  // namespace korvan::xsd
