#include "xsd/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "xsd/canonical.h"
#include "xsd/lexical.h"

namespace korvan::xsd {
namespace {

using C = XsdDatatypeCode;

XsdValue v(std::string_view lexical, C code) {
  auto r = xsd_parse_lexical(lexical, code);
  EXPECT_TRUE(r.has_value()) << lexical;
  return r ? *r : XsdValue{};
}

using BinaryOp = XsdResult<XsdValue> (*)(const XsdValue&, const XsdValue&);

TEST(XsdNumeric, PromotionAndExactResults) {
  struct Case {
    BinaryOp op;
    XsdValue left;
    XsdValue right;
    XsdValueTag tag;
    std::string_view canonical;
  };
  const Case cases[] = {
      {numeric_add, v("2", C::Byte), v("3", C::Byte), XsdValueTag::Integer, "5"},
      {numeric_add, v("1.5", C::Decimal), v("2", C::Integer), XsdValueTag::Decimal, "3.5"},
      {numeric_add, v("1.50", C::Decimal), v("1", C::Integer), XsdValueTag::Decimal, "2.5"},
      {numeric_sub, v("1", C::Integer), v("0.25", C::Decimal), XsdValueTag::Decimal, "0.75"},
      {numeric_mul, v("0.10", C::Decimal), v("0.5", C::Decimal), XsdValueTag::Decimal, "0.05"},
      {numeric_div, v("7", C::Integer), v("2", C::Integer), XsdValueTag::Decimal, "3.5"},
      {numeric_div, v("-7", C::Integer), v("2", C::Integer), XsdValueTag::Decimal, "-3.5"},
      {numeric_div, v("2", C::Integer), v("3", C::Integer), XsdValueTag::Decimal,
       "0.666666666666666666"},
      {numeric_div, v("-2", C::Integer), v("3", C::Integer), XsdValueTag::Decimal,
       "-0.666666666666666666"},
      {numeric_div, v("6", C::Integer), v("3", C::Integer), XsdValueTag::Decimal, "2"},
      {numeric_div, v("1.5", C::Decimal), v("2", C::Integer), XsdValueTag::Decimal, "0.75"},
      {numeric_add, v("16777216", C::Float), v("1", C::Integer), XsdValueTag::Float, "1.6777216E7"},
      {numeric_add, v("1", C::Float), v("0.5", C::Decimal), XsdValueTag::Float, "1.5E0"},
      {numeric_add, v("1", C::Float), v("1", C::Double), XsdValueTag::Double, "2.0E0"},
      {numeric_div, v("1.0e0", C::Double), v("0", C::Integer), XsdValueTag::Double, "INF"},
      {numeric_div, v("0", C::Float), v("0", C::Float), XsdValueTag::Float, "NaN"},
      {numeric_mul, v("1e308", C::Double), v("10", C::Integer), XsdValueTag::Double, "INF"},
  };
  for (const Case& c : cases) {
    auto r = c.op(c.left, c.right);
    ASSERT_TRUE(r.has_value()) << c.canonical << " " << r.error().message();
    EXPECT_EQ(xsd_value_tag(*r), c.tag) << c.canonical;
    EXPECT_EQ(xsd_value_canonical_lexical(*r), c.canonical);
  }
  auto sum = numeric_add(v("2", C::Byte), v("3", C::Byte));
  EXPECT_EQ(std::get<XsdInteger>(*sum).datatype, C::Integer);
  auto kept = numeric_add(v("1.50", C::Decimal), v("1", C::Integer));
  EXPECT_EQ(std::get<XsdDecimal>(*kept).mantissa, 250);
  EXPECT_EQ(std::get<XsdDecimal>(*kept).scale, 2);
  auto quotient = numeric_div(v("7", C::Integer), v("2", C::Integer));
  EXPECT_EQ(std::get<XsdDecimal>(*quotient).mantissa, static_cast<Int128>(3500000000000000000));
  EXPECT_EQ(std::get<XsdDecimal>(*quotient).scale, 18);
  // Two scale-18 factors are truncated back to scale 18.
  auto tiny =
      numeric_mul(v("0.000000000000000009", C::Decimal), v("0.500000000000000000", C::Decimal));
  EXPECT_EQ(std::get<XsdDecimal>(*tiny).mantissa, 4);
  EXPECT_EQ(std::get<XsdDecimal>(*tiny).scale, 18);
}

TEST(XsdNumeric, Errors) {
  struct Case {
    BinaryOp op;
    XsdValue left;
    XsdValue right;
    XsdErrorKind kind;
    C datatype;
    std::string_view lexical;
    std::string_view reason;
  };
  const XsdValue max = XsdInteger{kInt128Max, C::Integer};
  const XsdValue min = XsdInteger{kInt128Min, C::Integer};
  const XsdValue big_decimal = XsdDecimal{kInt128Max, 0};
  const Case cases[] = {
      {numeric_add, max, v("1", C::Integer), XsdErrorKind::OutOfRange, C::Integer,
       "overflow in integer arithmetic", "integer arithmetic overflow"},
      {numeric_sub, min, v("1", C::Integer), XsdErrorKind::OutOfRange, C::Integer,
       "overflow in integer arithmetic", "integer arithmetic overflow"},
      {numeric_mul, max, v("2", C::Integer), XsdErrorKind::OutOfRange, C::Integer,
       "overflow in integer arithmetic", "integer arithmetic overflow"},
      {numeric_add, big_decimal, v("0.5", C::Decimal), XsdErrorKind::OutOfRange, C::Decimal, "",
       "decimal addition overflow"},
      {numeric_sub, big_decimal, v("-1", C::Decimal), XsdErrorKind::OutOfRange, C::Decimal, "",
       "decimal subtraction overflow"},
      {numeric_mul, big_decimal, v("0.5", C::Decimal), XsdErrorKind::OutOfRange, C::Decimal, "",
       "decimal multiplication overflow"},
      {numeric_div, v("170141183460469231732", C::Integer), v("1", C::Integer),
       XsdErrorKind::OutOfRange, C::Decimal, "", "decimal division intermediate overflow"},
      {numeric_div, XsdDecimal{kInt128Min, 18}, v("-1", C::Integer), XsdErrorKind::OutOfRange,
       C::Decimal, "", "decimal division intermediate overflow"},
      {numeric_div, v("1", C::Integer), v("0", C::Integer), XsdErrorKind::DivisionByZero,
       C::Integer, "", ""},
      {numeric_div, v("1.0", C::Decimal), v("0", C::Integer), XsdErrorKind::DivisionByZero,
       C::Decimal, "", ""},
      {numeric_div, v("1", C::Integer), v("0.0", C::Decimal), XsdErrorKind::DivisionByZero,
       C::Decimal, "", ""},
  };
  for (const Case& c : cases) {
    auto r = c.op(c.left, c.right);
    ASSERT_FALSE(r.has_value()) << c.reason;
    EXPECT_EQ(r.error().kind, c.kind) << c.reason;
    EXPECT_EQ(r.error().datatype, c.datatype) << c.reason;
    EXPECT_EQ(r.error().lexical, c.lexical) << c.reason;
    EXPECT_EQ(r.error().reason, c.reason);
  }
  EXPECT_TRUE(numeric_div(v("170141183460469231731", C::Integer), v("1", C::Integer)));
  auto mismatch = numeric_add(v("1", C::Integer), v("true", C::Boolean));
  EXPECT_EQ(mismatch.error().reason, "non-numeric operand in add");
  EXPECT_EQ(numeric_sub(XsdString{"a"}, v("1", C::Integer)).error().reason,
            "non-numeric operand in sub");
  EXPECT_EQ(numeric_mul(XsdString{"a"}, v("1", C::Integer)).error().reason,
            "non-numeric operand in mul");
  EXPECT_EQ(numeric_div(XsdString{"a"}, v("1", C::Integer)).error().kind,
            XsdErrorKind::TypeMismatch);
}

TEST(XsdNegate, NumbersAndDurations) {
  // A derived integer type's negation is an xsd:integer: 5 as byte gives −5 as integer, and −5
  // as negativeInteger gives 5, which that type could not hold.
  auto a = xsd_value_negate(v("5", C::Byte));
  EXPECT_EQ(std::get<XsdInteger>(*a).value, -5);
  EXPECT_EQ(std::get<XsdInteger>(*a).datatype, C::Integer);
  auto b = xsd_value_negate(v("-5", C::NegativeInteger));
  EXPECT_EQ(std::get<XsdInteger>(*b).value, 5);
  EXPECT_EQ(std::get<XsdInteger>(*b).datatype, C::Integer);

  auto overflow = xsd_value_negate(XsdInteger{kInt128Min, C::NegativeInteger});
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error().datatype, C::NegativeInteger);
  EXPECT_EQ(overflow.error().lexical, "-170141183460469231731687303715884105728");
  EXPECT_EQ(overflow.error().reason,
            "integer unary minus overflow (i128::MIN has no positive counterpart)");
  auto dec = xsd_value_negate(XsdDecimal{kInt128Min, 18});
  EXPECT_EQ(dec.error().lexical, "-170141183460469231731.687303715884105728");
  EXPECT_EQ(dec.error().reason, "decimal unary minus overflow (mantissa is i128::MIN)");
  EXPECT_EQ(std::get<XsdDecimal>(*xsd_value_negate(v("1.50", C::Decimal))).mantissa, -150);

  auto z = xsd_value_negate(v("0.0", C::Double));
  EXPECT_TRUE(std::signbit(std::get<XsdDouble>(*z).value));
  auto nz = xsd_value_negate(v("-0.0", C::Double));
  EXPECT_FALSE(std::signbit(std::get<XsdDouble>(*nz).value));
  EXPECT_TRUE(std::isnan(std::get<XsdFloat>(*xsd_value_negate(v("NaN", C::Float))).value));

  auto d = xsd_value_negate(v("P1M", C::YearMonthDuration));
  EXPECT_EQ(xsd_value_canonical_lexical(*d), "-P1M");
  EXPECT_EQ(std::get<XsdDuration>(*d).datatype, C::YearMonthDuration);
  XsdValue min_months = XsdDuration{INT64_MIN, {0, 0}, C::Duration};
  EXPECT_EQ(xsd_value_negate(min_months).error().reason, "duration negation overflow");
  XsdValue min_seconds = XsdDuration{0, {kInt128Min, 0}, C::DayTimeDuration};
  EXPECT_EQ(xsd_value_negate(min_seconds).error().reason,
            "decimal negation overflow (mantissa is i128::MIN)");
  XsdValue mixed = XsdDuration{1, {-1, 0}, C::Duration};
  EXPECT_EQ(xsd_value_negate(mixed).error().reason,
            "duration months and seconds components have differing signs");
  EXPECT_EQ(xsd_value_negate(XsdBoolean{true}).error().reason,
            "unary minus: operand has no XSD arithmetic value");
}

TEST(XsdDecimalCmp, ExactOrder) {
  struct Case {
    XsdDecimal a;
    XsdDecimal b;
    int expected;
  };
  const Case cases[] = {
      {{150, 2}, {15, 1}, 0},
      {{-5, 1}, {25, 2}, -1},
      {{-15, 1}, {-125, 2}, -1},
      {{0, 0}, {0, 18}, 0},
      {{1, 1}, {100000000000000001, 18}, -1},
      {{kInt128Max, 0}, {kInt128Max, 18}, 1},
      {{kInt128Min, 18}, {kInt128Min, 17}, 1},
      {{3, 0}, {2, 0}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xsd_decimal_cmp(c.a, c.b), c.expected);
    EXPECT_EQ(xsd_decimal_cmp(c.b, c.a), -c.expected);
  }
}

}  // namespace
}  // namespace korvan::xsd
