#include "xsd/lexical.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace korvan::xsd {
namespace {

using C = XsdDatatypeCode;

struct BadCase {
  C code;
  std::string_view lexical;
  XsdErrorKind kind;
  std::string_view reason;
};

void expect_error(const BadCase& c) {
  auto v = xsd_parse_lexical(c.lexical, c.code);
  ASSERT_FALSE(v.has_value()) << c.lexical;
  EXPECT_EQ(v.error().kind, c.kind) << c.lexical;
  EXPECT_EQ(v.error().reason, c.reason) << c.lexical;
  EXPECT_EQ(v.error().datatype, c.code) << c.lexical;
  EXPECT_EQ(v.error().lexical, c.lexical);
}

Int128 parse_int(std::string_view lexical, C code) {
  auto v = xsd_parse_lexical(lexical, code);
  EXPECT_TRUE(v.has_value()) << lexical;
  if (!v) return 0;
  EXPECT_EQ(std::get<XsdInteger>(*v).datatype, code);
  return std::get<XsdInteger>(*v).value;
}

TEST(XsdParseInteger, ValidForms) {
  EXPECT_EQ(parse_int("127", C::Byte), 127);
  EXPECT_EQ(parse_int("-128", C::Byte), -128);
  EXPECT_EQ(parse_int("+0", C::Byte), 0);
  EXPECT_EQ(parse_int("-0", C::Byte), 0);
  EXPECT_EQ(parse_int("007", C::Integer), 7);
  EXPECT_EQ(parse_int("170141183460469231731687303715884105727", C::Integer), kInt128Max);
  EXPECT_EQ(parse_int("-170141183460469231731687303715884105728", C::Integer), kInt128Min);
  EXPECT_EQ(parse_int("18446744073709551615", C::UnsignedLong), static_cast<Int128>(UINT64_MAX));
  EXPECT_EQ(parse_int("1", C::PositiveInteger), 1);
  EXPECT_EQ(parse_int("-1", C::NegativeInteger), -1);
}

TEST(XsdParseInteger, MinusZeroIsZeroForEveryUnsignedType) {
  for (C code : {C::UnsignedLong, C::UnsignedInt, C::UnsignedShort, C::UnsignedByte,
                 C::NonNegativeInteger, C::NonPositiveInteger}) {
    EXPECT_EQ(parse_int("-0", code), 0) << static_cast<int>(code);
    EXPECT_EQ(parse_int("-000", code), 0) << static_cast<int>(code);
  }
  expect_error(
      {C::PositiveInteger, "-0", XsdErrorKind::OutOfRange, "value outside datatype range"});
}

TEST(XsdParseInteger, InvalidForms) {
  constexpr std::string_view kGrammar = "expected an optional sign then digits";
  constexpr std::string_view kRange = "value outside datatype range";
  const BadCase cases[] = {
      {C::Integer, "", XsdErrorKind::InvalidLexical, kGrammar},
      {C::Integer, "-", XsdErrorKind::InvalidLexical, kGrammar},
      {C::Integer, " 1", XsdErrorKind::InvalidLexical, kGrammar},
      {C::Integer, "1 ", XsdErrorKind::InvalidLexical, kGrammar},
      {C::Integer, "+-1", XsdErrorKind::InvalidLexical, kGrammar},
      {C::Integer, "1.0", XsdErrorKind::InvalidLexical, kGrammar},
      {C::Integer, "\xd9\xa1", XsdErrorKind::InvalidLexical, kGrammar},
      {C::Integer, "170141183460469231731687303715884105728", XsdErrorKind::OutOfRange,
       "integer magnitude exceeds i128"},
      {C::Integer, "-170141183460469231731687303715884105729", XsdErrorKind::OutOfRange,
       "integer magnitude exceeds i128"},
      {C::Byte, "128", XsdErrorKind::OutOfRange, kRange},
      {C::Byte, "-129", XsdErrorKind::OutOfRange, kRange},
      {C::Short, "32768", XsdErrorKind::OutOfRange, kRange},
      {C::Int, "2147483648", XsdErrorKind::OutOfRange, kRange},
      {C::Long, "9223372036854775808", XsdErrorKind::OutOfRange, kRange},
      {C::UnsignedLong, "18446744073709551616", XsdErrorKind::OutOfRange, kRange},
      {C::UnsignedInt, "-1", XsdErrorKind::OutOfRange, kRange},
      {C::UnsignedByte, "256", XsdErrorKind::OutOfRange, kRange},
      {C::PositiveInteger, "0", XsdErrorKind::OutOfRange, kRange},
      {C::NegativeInteger, "0", XsdErrorKind::OutOfRange, kRange},
      {C::NonPositiveInteger, "1", XsdErrorKind::OutOfRange, kRange},
  };
  for (const BadCase& c : cases) expect_error(c);
}

TEST(XsdParseDecimal, ValidForms) {
  struct Case {
    std::string_view lexical;
    Int128 mantissa;
    int scale;
  };
  const Case cases[] = {
      {"1.50", 150, 2},
      {"5.", 5, 0},
      {"5", 5, 0},
      {".5", 5, 1},
      {"-0.0", 0, 1},
      {"+1.25", 125, 2},
      {"-007.10", -710, 2},
      {"0.123456789012345678", 123456789012345678, 18},
      {"170141183460469231731687303715884105727", kInt128Max, 0},
  };
  for (const Case& c : cases) {
    auto v = xsd_parse_lexical(c.lexical, C::Decimal);
    ASSERT_TRUE(v.has_value()) << c.lexical;
    const XsdDecimal& d = std::get<XsdDecimal>(*v);
    EXPECT_EQ(d.mantissa, c.mantissa) << c.lexical;
    EXPECT_EQ(d.scale, c.scale) << c.lexical;
  }
}

TEST(XsdParseDecimal, InvalidForms) {
  const BadCase cases[] = {
      {C::Decimal, "1.2.3", XsdErrorKind::InvalidLexical, "more than one decimal point"},
      {C::Decimal, "", XsdErrorKind::InvalidLexical, "no digits"},
      {C::Decimal, "+", XsdErrorKind::InvalidLexical, "no digits"},
      {C::Decimal, ".", XsdErrorKind::InvalidLexical, "no digits"},
      {C::Decimal, "1e3", XsdErrorKind::InvalidLexical, "non-digit character"},
      {C::Decimal, " 1", XsdErrorKind::InvalidLexical, "non-digit character"},
      {C::Decimal, "+-1", XsdErrorKind::InvalidLexical, "non-digit character"},
      {C::Decimal, "0.1234567890123456789", XsdErrorKind::OutOfRange, "decimal scale exceeds 18"},
      {C::Decimal, "170141183460469231731687303715884105728", XsdErrorKind::OutOfRange,
       "integer magnitude exceeds i128"},
      {C::Decimal, "-170141183460469231731687303715884105728", XsdErrorKind::OutOfRange,
       "integer magnitude exceeds i128"},
  };
  for (const BadCase& c : cases) expect_error(c);
}

TEST(XsdDecimalLexicalIsValid, GrammarWithoutLimits) {
  EXPECT_FALSE(xsd_decimal_lexical_is_valid("."));
  EXPECT_FALSE(xsd_decimal_lexical_is_valid(""));
  EXPECT_FALSE(xsd_decimal_lexical_is_valid("1.2.3"));
  EXPECT_FALSE(xsd_decimal_lexical_is_valid("1e3"));
  EXPECT_TRUE(xsd_decimal_lexical_is_valid("+.5"));
  EXPECT_TRUE(xsd_decimal_lexical_is_valid("5."));
  EXPECT_TRUE(xsd_decimal_lexical_is_valid("0.1234567890123456789012345678901234567890"));
}

double parse_double(std::string_view lexical) {
  auto v = xsd_parse_lexical(lexical, C::Double);
  EXPECT_TRUE(v.has_value()) << lexical;
  return v ? std::get<XsdDouble>(*v).value : 0;
}

float parse_float(std::string_view lexical) {
  auto v = xsd_parse_lexical(lexical, C::Float);
  EXPECT_TRUE(v.has_value()) << lexical;
  return v ? std::get<XsdFloat>(*v).value : 0;
}

TEST(XsdParseFloating, SpecialAndEdgeValues) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(parse_double("INF"), kInf);
  EXPECT_EQ(parse_double("+INF"), kInf);
  EXPECT_EQ(parse_double("-INF"), -kInf);
  EXPECT_EQ(std::bit_cast<uint64_t>(parse_double("NaN")), 0x7ff8000000000000ULL);
  EXPECT_EQ(std::bit_cast<uint32_t>(parse_float("NaN")), 0x7fc00000U);
  EXPECT_EQ(parse_double("1e400"), kInf);
  EXPECT_EQ(parse_double("-1e400"), -kInf);
  EXPECT_EQ(parse_float("1e39"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(parse_double("1e-400"), 0.0);
  EXPECT_TRUE(std::signbit(parse_double("-1e-400")));
  EXPECT_EQ(parse_double("4.9e-324"), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(parse_float("1.4e-45"), std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(parse_double("2.2250738585072011e-308"), 2.2250738585072011e-308);
  double negative_zero = parse_double("-0");
  EXPECT_EQ(negative_zero, 0.0);
  EXPECT_TRUE(std::signbit(negative_zero));
  EXPECT_EQ(parse_double("+1.5E2"), 150.0);
  EXPECT_EQ(parse_double("1."), 1.0);
  EXPECT_EQ(parse_double(".5e-1"), 0.05);
  EXPECT_EQ(parse_double("0.1"), 0.1);
  // Straight to binary32: rounding through binary64 first would give 1.0000001f.
  EXPECT_EQ(parse_float("1.00000005960464477539062500001"), 1.00000012f);
  EXPECT_EQ(parse_float("0.1"), 0.1f);
  EXPECT_EQ(parse_float("16777217"), 16777216.0f);
}

TEST(XsdParseFloating, InvalidForms) {
  constexpr std::string_view kToken = "non-XSD numeric token";
  constexpr std::string_view kDouble = "not a valid double lexical";
  const BadCase cases[] = {
      {C::Double, "inf", XsdErrorKind::InvalidLexical, kToken},
      {C::Double, "Infinity", XsdErrorKind::InvalidLexical, kToken},
      {C::Double, "nan", XsdErrorKind::InvalidLexical, kToken},
      {C::Double, "-NaN", XsdErrorKind::InvalidLexical, kToken},
      {C::Double, "+NaN", XsdErrorKind::InvalidLexical, kToken},
      {C::Double, "0x1p3", XsdErrorKind::InvalidLexical, kToken},
      {C::Double, "1.0E", XsdErrorKind::InvalidLexical, kDouble},
      {C::Double, "", XsdErrorKind::InvalidLexical, kDouble},
      {C::Double, ".", XsdErrorKind::InvalidLexical, kDouble},
      {C::Double, "E5", XsdErrorKind::InvalidLexical, kDouble},
      {C::Double, "1e", XsdErrorKind::InvalidLexical, kDouble},
      {C::Double, "1 ", XsdErrorKind::InvalidLexical, kDouble},
      {C::Double, "++1", XsdErrorKind::InvalidLexical, kDouble},
      {C::Float, "1..0", XsdErrorKind::InvalidLexical, "not a valid float lexical"},
  };
  for (const BadCase& c : cases) expect_error(c);
}

TEST(XsdParseFloating, Xsd10RefusesPlusInf) {
  for (C code : {C::Float, C::Double}) {
    auto v = xsd_parse_lexical_xsd10("+INF", code);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().reason, "XSD 1.0 spells positive infinity INF");
    EXPECT_TRUE(xsd_parse_lexical_xsd10("INF", code).has_value());
  }
  EXPECT_FALSE(xsd_parse_double_xsd10("+INF").has_value());
  EXPECT_FALSE(xsd_parse_float_xsd10("+INF").has_value());
  EXPECT_EQ(*xsd_parse_double_xsd10("-INF"), -std::numeric_limits<double>::infinity());
}

TEST(XsdParseBoolean, Forms) {
  EXPECT_TRUE(std::get<XsdBoolean>(*xsd_parse_lexical("1", C::Boolean)).value);
  EXPECT_TRUE(std::get<XsdBoolean>(*xsd_parse_lexical("true", C::Boolean)).value);
  EXPECT_FALSE(std::get<XsdBoolean>(*xsd_parse_lexical("0", C::Boolean)).value);
  expect_error(
      {C::Boolean, "TRUE", XsdErrorKind::InvalidLexical, "expected one of: true, false, 1, 0"});
}

TEST(XsdParseString, KeepsBytes) {
  EXPECT_EQ(std::get<XsdString>(*xsd_parse_lexical(" a\tb ", C::String)).text, " a\tb ");
}

std::string octets(std::string_view lexical, C code) {
  auto v = xsd_parse_lexical(lexical, code);
  EXPECT_TRUE(v.has_value()) << lexical;
  return v ? std::get<XsdBinary>(*v).octets : "";
}

TEST(XsdParseBinary, HexAndBase64) {
  EXPECT_EQ(octets("0aFF", C::HexBinary), "\x0a\xff");
  EXPECT_EQ(octets("", C::HexBinary), "");
  EXPECT_EQ(
      octets("000102030405060708090A0B0C0D0E0Fff", C::HexBinary),
      std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\xff", 17));
  EXPECT_EQ(octets("QQ==", C::Base64Binary), "A");
  EXPECT_EQ(octets(" Q\nQ =\t= ", C::Base64Binary), "A");
  EXPECT_EQ(octets("QR==", C::Base64Binary), "A");
  EXPECT_EQ(octets("YWJj", C::Base64Binary), "abc");
  EXPECT_EQ(octets("YWI=", C::Base64Binary), "ab");
  EXPECT_EQ(octets(" \n\t ", C::Base64Binary), "");
  EXPECT_EQ(*parse_binary("0A", C::HexBinary), "\x0a");
  auto wrong = parse_binary("0A", C::String);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().reason, "parse_binary called with non-binary datatype");
}

TEST(XsdParseBinary, InvalidForms) {
  const BadCase cases[] = {
      {C::HexBinary, "abc", XsdErrorKind::InvalidLexical,
       "hexBinary lexical must have an even number of digits"},
      {C::HexBinary, "zz", XsdErrorKind::InvalidLexical,
       "non-hexadecimal character in hexBinary lexical"},
      {C::HexBinary, "0011223344556677 8", XsdErrorKind::InvalidLexical,
       "non-hexadecimal character in hexBinary lexical"},
      {C::HexBinary, "00112233445566778g", XsdErrorKind::InvalidLexical,
       "non-hexadecimal character in hexBinary lexical"},
      {C::Base64Binary, "QQ=", XsdErrorKind::InvalidLexical,
       "base64Binary lexical length (after stripping whitespace) must be a multiple of 4"},
      {C::Base64Binary, "Q===", XsdErrorKind::InvalidLexical,
       "base64Binary lexical has more than 2 padding characters"},
      {C::Base64Binary, "Q=Q=", XsdErrorKind::InvalidLexical,
       "internal padding character '=' in base64Binary lexical"},
      {C::Base64Binary, "QQ-_", XsdErrorKind::InvalidLexical,
       "invalid character in base64Binary lexical"},
  };
  for (const BadCase& c : cases) expect_error(c);
}

TEST(XsdParseTypedLiteral, Outcomes) {
  auto other = xsd_parse_typed_literal("1", "http://example.org/int");
  EXPECT_FALSE(other.has_value());
  EXPECT_EQ(xsd_typed_literal_outcome_tag(other), kXsdOutcomeUnsupported);
  auto unsupported =
      xsd_parse_typed_literal("a", "http://www.w3.org/2001/XMLSchema#normalizedString");
  EXPECT_EQ(xsd_typed_literal_outcome_tag(unsupported), kXsdOutcomeUnsupported);
  EXPECT_EQ(xsd_typed_literal_outcome_tag(xsd_parse_typed_literal("http", "http")),
            kXsdOutcomeUnsupported);
  auto bad = xsd_parse_typed_literal("x", "http://www.w3.org/2001/XMLSchema#int");
  ASSERT_TRUE(bad.has_value());
  EXPECT_FALSE(bad->has_value());
  EXPECT_EQ(xsd_typed_literal_outcome_tag(bad), kXsdOutcomeError);
  auto good = xsd_parse_typed_literal("2.5", "http://www.w3.org/2001/XMLSchema#double");
  EXPECT_EQ(xsd_typed_literal_outcome_tag(good), 3);
}

TEST(FindTabOrLineBreak16, FirstIndexOrSixteen) {
  char block[16];
  std::memset(block, 'a', 16);
  EXPECT_EQ(find_tab_or_line_break16(block), 16);
  for (int pos : {0, 7, 8, 15}) {
    for (char c : {'\t', '\n', '\r'}) {
      std::memset(block, 'a', 16);
      block[pos] = c;
      if (pos < 15) block[15] = '\n';
      EXPECT_EQ(find_tab_or_line_break16(block), pos);
    }
  }
  std::memset(block, 0x01, 16);  // bytes just below the sought ones never match
  block[3] = 0x0b;
  EXPECT_EQ(find_tab_or_line_break16(block), 16);
}

}  // namespace
}  // namespace korvan::xsd
