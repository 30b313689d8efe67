#include "xsd/bigint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvan::xsd {
namespace {

XsdBigInt big(Int128 v) { return xsd_bigint_from_i128(v); }

TEST(XsdBigInt, Addition) {
  XsdBigInt a = big(5);
  xsd_bigint_add(a, big(-5));
  EXPECT_TRUE(a.limbs.empty());
  EXPECT_FALSE(a.negative);
  EXPECT_EQ(xsd_bigint_to_text(a), "0");

  XsdBigInt b = big(999999999);
  xsd_bigint_add(b, big(1));
  EXPECT_EQ(b.limbs, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(xsd_bigint_to_text(b), "1000000000");

  XsdBigInt c = big(-1000000000);
  xsd_bigint_add(c, big(1));
  EXPECT_EQ(c.limbs, (std::vector<uint32_t>{999999999}));
  EXPECT_TRUE(c.negative);

  XsdBigInt d = big(3);
  xsd_bigint_add(d, big(-10));
  EXPECT_EQ(xsd_bigint_to_text(d), "-7");

  XsdBigInt e = big(kInt128Max);
  xsd_bigint_add(e, big(kInt128Max));
  EXPECT_EQ(xsd_bigint_to_text(e), "340282366920938463463374607431768211454");
  XsdBigInt zero;
  xsd_bigint_add(zero, big(-42));
  EXPECT_EQ(xsd_bigint_to_text(zero), "-42");
}

TEST(XsdBigInt, TextAndMultiplication) {
  XsdBigInt a;
  a.limbs = {7, 1};
  EXPECT_EQ(xsd_bigint_to_text(a), "1000000007");
  EXPECT_EQ(xsd_bigint_to_text(xsd_bigint_mul_pow2(big(1), 64)), "18446744073709551616");
  XsdBigInt p = xsd_bigint_mul_pow10(big(3), 20);
  EXPECT_EQ(p.limbs, (std::vector<uint32_t>{0, 0, 300}));
  EXPECT_EQ(xsd_bigint_to_text(p), "300000000000000000000");
  EXPECT_EQ(xsd_bigint_to_text(xsd_bigint_mul_pow10(big(-12), 9)), "-12000000000");
  EXPECT_EQ(xsd_bigint_mul_small(std::vector<uint32_t>{999999999}, 1u << 29),
            (std::vector<uint32_t>{463129088, 536870911}));
  EXPECT_TRUE(xsd_bigint_mul_pow2(XsdBigInt{}, 100).limbs.empty());
}

TEST(XsdBigInt, Order) {
  EXPECT_EQ(xsd_bigint_cmp(big(-5), big(3)), -1);
  EXPECT_EQ(xsd_bigint_cmp(big(-5), big(-3)), -1);
  EXPECT_EQ(xsd_bigint_cmp(big(1000000000), big(999999999)), 1);
  EXPECT_EQ(xsd_bigint_cmp(big(0), XsdBigInt{}), 0);
}

TEST(XsdBigInt, ToFloatAndDouble) {
  XsdBigInt two128 = xsd_bigint_mul_pow2(big(1), 128);
  EXPECT_TRUE(std::isinf(xsd_bigint_to_f32(two128)));
  EXPECT_EQ(xsd_bigint_to_f64(two128), 3.402823669209385e38);
  EXPECT_TRUE(std::isinf(xsd_bigint_to_f64(xsd_bigint_mul_pow2(big(1), 1024))));
  EXPECT_EQ(xsd_bigint_to_f64(xsd_bigint_mul_pow2(big(-3), 1000)), std::ldexp(-3.0, 1000));
  EXPECT_EQ(xsd_bigint_to_f64(xsd_bigint_mul_pow10(big(1), 300)), 1e300);
  EXPECT_EQ(xsd_bigint_to_f32(big(16777217)), 16777216.0f);
  // 2^200 + 2^147 + 1: just above halfway between two doubles; the sticky bit rounds it up.
  XsdBigInt v = xsd_bigint_mul_pow2(big(1), 200);
  xsd_bigint_add(v, xsd_bigint_mul_pow2(big(1), 147));
  xsd_bigint_add(v, big(1));
  EXPECT_EQ(xsd_bigint_to_f64(v), std::ldexp(1.0, 200) + std::ldexp(1.0, 148));
  EXPECT_EQ(xsd_bigint_to_f64(XsdBigInt{}), 0.0);
}

}  // namespace
}  // namespace korvan::xsd
