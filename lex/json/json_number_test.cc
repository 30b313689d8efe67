#include "lex/json/json_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "lex/json/json_number_build.h"

namespace korvan::lex {
namespace {

TEST(JsonNumber, ScanToken) {
  struct Case {
    const char* text;
    size_t end;        // when `what` is null
    const char* what;  // expected text of a failure
  };
  const Case cases[] = {
      {"-0.10E+02", 9, nullptr},
      {"12a", 2, nullptr},
      {"0", 1, nullptr},
      {"1e5,", 3, nullptr},
      {"-0", 2, nullptr},
      {"01", 1, "no digit after a leading zero"},
      {"-", 1, "a digit"},
      {"-x", 1, "a digit"},
      {"1.", 2, "a fraction digit"},
      {"1.e3", 2, "a fraction digit"},
      {"1e+", 3, "an exponent digit"},
      {"1E", 2, "an exponent digit"},
  };
  for (const Case& c : cases) {
    auto r = json_scan_number_token(c.text, 0);
    if (c.what == nullptr) {
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(*r, c.end) << c.text;
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().what, c.what) << c.text;
      EXPECT_EQ(r.error().offset, c.end) << c.text;
    }
  }
  // The scan starts where it is told.
  EXPECT_EQ(*json_scan_number_token("[1.5]", 1), 4u);
}

TEST(JsonNumber, NormalForm) {
  auto nf = [](const char* t) { return json_number_normalize(t); };
  EXPECT_EQ(nf("1.50"), (JsonDecimal{false, "15", int64_t{-1}}));
  EXPECT_EQ(nf("15e-1"), nf("1.50"));
  EXPECT_EQ(nf("0.0012300"), (JsonDecimal{false, "123", int64_t{-5}}));
  EXPECT_EQ(nf("-12"), (JsonDecimal{true, "12", int64_t{0}}));
  for (const char* t : {"100", "1E2", "0.1e3", "1e+02"}) {
    EXPECT_EQ(nf(t), (JsonDecimal{false, "1", int64_t{2}})) << t;
  }
  for (const char* t : {"-0", "0.000", "0e99", "-0.0e-5"}) EXPECT_EQ(nf(t), JsonDecimal{}) << t;
  for (const char* t : {"1.0", "10E-1", "0.1e1", "1e0"}) EXPECT_EQ(nf(t), nf("1")) << t;
  EXPECT_NE(nf("1"), nf("1.01"));
  EXPECT_NE(nf("-1"), nf("1"));
  // Exponents beyond 64 bits are held as text and still compared exactly.
  EXPECT_EQ(nf("1e99999999999999999999"),
            (JsonDecimal{false, "1", std::string("99999999999999999999")}));
  EXPECT_EQ(nf("10e99999999999999999998"), nf("1e99999999999999999999"));
  EXPECT_EQ(nf("1e-9223372036854775808"),
            (JsonDecimal{false, "1", std::numeric_limits<int64_t>::min()}));
  EXPECT_EQ(nf("0.1e-9223372036854775807"), nf("1e-9223372036854775808"));
  EXPECT_EQ(nf("0.1e-9223372036854775808"),
            (JsonDecimal{false, "1", std::string("-9223372036854775809")}));
  EXPECT_EQ(nf("10e-9223372036854775809"), nf("1e-9223372036854775808"));
  EXPECT_EQ(nf("10e9223372036854775807"),
            (JsonDecimal{false, "1", std::string("9223372036854775808")}));
}

TEST(JsonNumber, IsU64) {
  EXPECT_TRUE(json_number_is_u64("18446744073709551615"));
  EXPECT_TRUE(json_number_is_u64("0"));
  for (const char* t : {"18446744073709551616", "-0", "1.0", "1e2",
                        "1000000000000000000000000000000000000000000"}) {
    EXPECT_FALSE(json_number_is_u64(t)) << t;
  }
}

TEST(JsonNumber, FromDouble) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {100.0, "100.0"},
      {123.0, "123.0"},
      {1.5, "1.5"},
      {12.25, "12.25"},
      {0.001, "0.001"},
      {1e21, "1e+21"},
      {123456789012345680000.0, "1.2345678901234568e+20"},
      {5e-324, "5e-324"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_number_from_f64(c.value), c.text) << c.text;
  EXPECT_EQ(json_number_from_f64(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(json_number_from_f64(std::nan("")), std::nullopt);
}

TEST(JsonNumber, FromIntegers) {
  EXPECT_EQ(json_number_zero().number_text(), "0");
  EXPECT_EQ(json_number_from_u32(0).number_text(), "0");
  EXPECT_EQ(json_number_from_u64(0).number_text(), "0");
  EXPECT_EQ(json_number_from_i64(0).number_text(), "0");
  EXPECT_EQ(json_number_from_u32(4294967295u).number_text(), "4294967295");
  EXPECT_EQ(json_number_from_u64(18446744073709551615u).number_text(), "18446744073709551615");
  EXPECT_EQ(json_number_from_i64(9223372036854775807).number_text(), "9223372036854775807");
  EXPECT_EQ(json_number_from_i64(std::numeric_limits<int64_t>::min()).number_text(),
            "-9223372036854775808");
  for (uint64_t v : {1000u, 9999u, 10000u, 100000000u}) {
    EXPECT_EQ(u64_to_decimal_string(v), std::to_string(v));
  }
}

}  // namespace
}  // namespace korvan::lex
