#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "lex/cbor/cbor_decode.h"
#include "lex/cbor/cbor_value.h"

namespace korvan::lex {
namespace {

std::vector<uint8_t> hex(std::string_view text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits.push_back(c);
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string to_hex(const std::vector<uint8_t>& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

TEST(CborEncode, IntegersFloatsAndSimpleValues) {
  const std::pair<__int128, const char*> ints[] = {
      {0, "00"},
      {23, "17"},
      {24, "18 18"},
      {255, "18 FF"},
      {256, "19 01 00"},
      {65535, "19 FF FF"},
      {65536, "1A 00 01 00 00"},
      {__int128{4294967296}, "1B 00 00 00 01 00 00 00 00"},
      {static_cast<__int128>(UINT64_MAX), "1B FF FF FF FF FF FF FF FF"},
      {-1, "20"},
      {-24, "37"},
      {-25, "38 18"},
      {-256, "38 FF"},
      {-257, "39 01 00"},
      {-static_cast<__int128>(UINT64_MAX) - 1, "3B FF FF FF FF FF FF FF FF"},
  };
  for (auto [v, expected] : ints) EXPECT_EQ(to_hex(cbor_to_vec(CborValue::integer(v))), expected);
  const std::pair<double, const char*> floats[] = {
      {0.0, "F9 00 00"},
      {-0.0, "F9 80 00"},
      {1.0, "F9 3C 00"},
      {1.5, "F9 3E 00"},
      {-4.0, "F9 C4 00"},
      {65504.0, "F9 7B FF"},
      {65536.0, "FA 47 80 00 00"},
      {100000.0, "FA 47 C3 50 00"},
      {16777216.0, "FA 4B 80 00 00"},
      {16777217.0, "FB 41 70 00 00 10 00 00 00"},
      {1.1, "FB 3F F1 99 99 99 99 99 9A"},
      {std::ldexp(1.0, -24), "F9 00 01"},
      {std::ldexp(1.0, -14), "F9 04 00"},
      {std::ldexp(1.0, -25), "FA 33 00 00 00"},
      {std::ldexp(1.0, -149), "FA 00 00 00 01"},
      {3.4028234663852886e38, "FA 7F 7F FF FF"},
      {1e300, "FB 7E 37 E4 3C 88 00 75 9C"},
      {INFINITY, "F9 7C 00"},
      {-INFINITY, "F9 FC 00"},
      {std::bit_cast<double>(0x7FF8000000000000ULL), "F9 7E 00"},
      {std::bit_cast<double>(0xFFF8000000000000ULL), "F9 FE 00"},
      {std::bit_cast<double>(0x7FF4000000000000ULL), "F9 7D 00"},
      {std::bit_cast<double>(0x7FF0000020000000ULL), "FA 7F 80 00 01"},
      {std::bit_cast<double>(0x7FF0000000000001ULL), "FB 7F F0 00 00 00 00 00 01"},
  };
  for (auto [v, expected] : floats) {
    EXPECT_EQ(to_hex(cbor_to_vec(CborValue::float64(v))), expected) << v;
  }
  EXPECT_EQ(to_hex(cbor_to_vec(CborValue::simple(19))), "F3");
  EXPECT_EQ(to_hex(cbor_to_vec(CborValue::simple(32))), "F8 20");
  EXPECT_EQ(to_hex(cbor_to_vec(CborValue::tag(1, CborValue::array({})))), "C1 80");
}

CborValue pair_map(std::vector<std::pair<CborValue, CborValue>> entries) {
  return CborValue::map(std::move(entries));
}

TEST(CborEncode, MapsSortByEncodedKeysUnlessStoredOrderIsAsked) {
  std::vector<std::pair<CborValue, CborValue>> e;
  e.emplace_back(cbor_text_from_str("b"), CborValue::integer(1));
  e.emplace_back(CborValue::integer(256), CborValue::integer(2));
  e.emplace_back(cbor_text_from_str("b"), CborValue::integer(3));
  const CborValue map = pair_map(std::move(e));
  EXPECT_EQ(to_hex(cbor_to_vec(map)), "A3 19 01 00 02 61 62 01 61 62 03");
  EXPECT_EQ(to_hex(cbor_to_vec_in_stored_order(map)), "A3 61 62 01 19 01 00 02 61 62 03");
  // A map as a key is sorted too.
  std::vector<std::pair<CborValue, CborValue>> inner;
  inner.emplace_back(CborValue::integer(2), CborValue::null());
  inner.emplace_back(CborValue::integer(1), CborValue::null());
  std::vector<std::pair<CborValue, CborValue>> outer;
  outer.emplace_back(pair_map(std::move(inner)), CborValue::boolean(true));
  EXPECT_EQ(to_hex(cbor_to_vec(pair_map(std::move(outer)))), "A1 A2 01 F6 02 F6 F5");
  std::vector<std::pair<CborValue, CborValue>> h;
  h.emplace_back(cbor_text_from_str("h"), CborValue::integer(1));
  h.emplace_back(cbor_text_from_str("a"), CborValue::integer(2));
  h.emplace_back(CborValue::bytes({0x68}), CborValue::integer(3));
  const std::string_view excluded[] = {"h"};
  EXPECT_EQ(cbor_sorted_map_entries(pair_map(std::move(h)), excluded).size(), 2u);
}

TEST(CborValue, DeepValuesAndDiagnosticNotation) {
  CborValue deep = CborValue::integer(0);
  for (int i = 0; i < 100000; ++i) {
    std::vector<CborValue> one;
    one.push_back(std::move(deep));
    deep = CborValue::array(std::move(one));
  }
  const std::vector<uint8_t> bytes = cbor_to_vec(deep);
  EXPECT_EQ(bytes.size(), 100001u);
  EXPECT_EQ(cbor_to_vec(cbor_value_clone(deep)), bytes);
  EXPECT_EQ(cbor_diagnostic_text(deep).size(), 200001u);

  std::vector<CborValue> a;
  a.push_back(CborValue::float64(1.5));
  a.push_back(CborValue::float64(NAN));
  a.push_back(CborValue::float64(-INFINITY));
  std::vector<std::pair<CborValue, CborValue>> e;
  e.emplace_back(CborValue::integer(1), CborValue::bytes({0x00, 0xFF}));
  e.emplace_back(cbor_text_from_str("a"), CborValue::array(std::move(a)));
  e.emplace_back(CborValue::integer(2), CborValue::simple(32));
  EXPECT_EQ(cbor_diagnostic_text(pair_map(std::move(e))),
            "{1: h'00ff', \"a\": [1.5, NaN, -Infinity], 2: simple(32)}");
  const std::pair<double, const char*> floats[] = {
      {1e16, "1e16"}, {123.0, "123.0"}, {0.00001, "1e-5"}, {-0.0, "-0.0"},
      {100.25, "100.25"}, {1.5e-7, "1.5e-7"}, {0.5, "0.5"}};
  for (auto [v, expected] : floats) {
    EXPECT_EQ(cbor_diagnostic_text(CborValue::float64(v)), expected);
  }
  EXPECT_EQ(cbor_diagnostic_text(CborValue::tag(32, cbor_text_from_str("x"))), "32(\"x\")");
  EXPECT_EQ(cbor_diagnostic_text(CborValue::integer(-static_cast<__int128>(UINT64_MAX) - 1)),
            "-18446744073709551616");
}

std::string decode(std::string_view bytes_hex) {
  const std::vector<uint8_t> bytes = hex(bytes_hex);
  auto v = cbor_decode_exact(bytes);
  return v ? cbor_diagnostic_text(*v) : v.error().to_string();
}

TEST(CborDecode, ItemsAndRefusals) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "CBOR byte 0: the input ends inside an item"},
      {"1C", "CBOR byte 0: not well-formed: additional information 28 to 30 is reserved"},
      {"FF", "CBOR byte 0: not well-formed: a break outside an indefinite array or map"},
      {"1F", "CBOR byte 0: not well-formed: only strings, arrays and maps have an indefinite "
             "length"},
      {"DF", "CBOR byte 0: not well-formed: only strings, arrays and maps have an indefinite "
             "length"},
      {"9F 01 FF", "[1]"},
      {"9F 01", "CBOR byte 2: the input ends inside an item"},
      {"81 01 FF", "CBOR byte 2: bytes follow the item"},
      {"82 01", "CBOR byte 2: the input ends inside an item"},
      {"18", "CBOR byte 1: the input ends inside an item"},
      {"BF 61 61 FF", "CBOR byte 3: not well-formed: a break outside an indefinite array or map"},
      {"C1 FF", "CBOR byte 1: not well-formed: a break outside an indefinite array or map"},
      {"5F 41 00 61 61 FF",
       "CBOR byte 3: not well-formed: an indefinite string's chunks must be strings of its own "
       "type"},
      {"5F 5F", "CBOR byte 1: not well-formed: an indefinite string's chunks must be definite"},
      {"5F 41 00 42 01 02 FF", "h'000102'"},
      {"7F FF", "\"\""},
      {"7F 61 FF FF", "CBOR byte 1: a text string is not UTF-8"},
      {"62 C3 28", "CBOR byte 0: a text string is not UTF-8"},
      {"F8 1F", "CBOR byte 0: not well-formed: a two-byte simple value must be at least 32"},
      {"F8 20", "simple(32)"},
      {"F7", "undefined"},
      {"F4 ", "false"},
      {"F9 7C 00", "Infinity"},
      {"F9 7E 00", "NaN"},
      {"FA 3F C0 00 00", "1.5"},
      {"18 05", "5"},
      {"3B FF FF FF FF FF FF FF FF", "-18446744073709551616"},
      {"1B FF FF FF FF FF FF FF FF", "18446744073709551615"},
      {"A2 01 02 01 03", "{1: 2, 1: 3}"},
      {"5A FF FF FF FF", "CBOR byte 5: the input ends inside an item"},
      {"9B FF FF FF FF FF FF FF FF", "CBOR byte 9: the input ends inside an item"},
      {"80", "[]"},
      {"A0", "{}"},
      {"C2 40", "2(h'')"},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(decode(in), expected) << in;
  EXPECT_EQ(std::bit_cast<uint64_t>(cbor_decode_exact(hex("F9 00 01"))->as_float()),
            std::bit_cast<uint64_t>(std::ldexp(1.0, -24)));
  // cbor_decode leaves what follows the item to the caller.
  const std::vector<uint8_t> two = hex("81 01 FF");
  CborReader reader{two, 0};
  ASSERT_TRUE(cbor_decode(reader));
  EXPECT_EQ(reader.position, 2u);
}

TEST(CborDecode, OpenContainersStopAt256) {
  auto nested = [](uint8_t opener, size_t n, std::vector<uint8_t> tail) {
    std::vector<uint8_t> bytes(n, opener);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  EXPECT_TRUE(cbor_decode_exact(nested(0x81, 256, {0x00})));
  for (const auto& bytes : {nested(0x81, 257, {0x00}), nested(0x81, 256, {0x80}),
                            nested(0xC1, 256, {0x81, 0x00})}) {
    auto refused = cbor_decode_exact(bytes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(),
              "CBOR byte 256: more than 256 nested arrays, maps and tags");
  }
}

}  // namespace
}  // namespace korvan::lex
