#include "lex/text/utf8.h"

#include <gtest/gtest.h>

namespace korvan::lex {
namespace {

TEST(Utf8, DecodesAndRejects) {
  struct Case {
    std::string_view in;
    char32_t c;
    size_t length;
    bool valid;
  };
  const Case cases[] = {
      {"a", U'a', 1, true},
      {"\xC3\xA9", 0xE9, 2, true},
      {"\xE2\x82\xAC", 0x20AC, 3, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xC0\x80", 0xFFFD, 1, false},      // overlong
      {"\xED\xA0\x80", 0xFFFD, 1, false},  // surrogate
      {"\xE2\x82", 0xFFFD, 2, false},      // truncated
      {"\x80", 0xFFFD, 1, false},
  };
  for (const Case& k : cases) {
    const Utf8Decoded d = utf8_decode(k.in);
    EXPECT_EQ(d.c, k.c) << k.in;
    EXPECT_EQ(d.length, k.length) << k.in;
    EXPECT_EQ(d.valid, k.valid) << k.in;
  }
}

TEST(Utf8, EncodesRoundTripAndBoundaries) {
  std::string s;
  for (char32_t c : {U'a', char32_t{0x7FF}, char32_t{0xFFFD}, char32_t{0x10FFFF}}) {
    utf8_append(s, c);
  }
  EXPECT_EQ(s.size(), 1u + 2 + 3 + 4);
  EXPECT_TRUE(utf8_is_valid(s));
  EXPECT_FALSE(utf8_is_valid("a\xFF"));
  EXPECT_EQ(utf8_char_start(s, 2), 1u);  // inside the 2-byte character
  EXPECT_EQ(utf8_next_char_start(s, 2), 3u);
  EXPECT_EQ(utf8_char_start(s, s.size()), s.size());
}

TEST(Utf8, ValidPrefixStopsAtTheFirstMalformedSequence) {
  // Long ASCII runs go through the block scan; the fault lands before, on and past its edges.
  const std::string ascii(70, 'a');
  struct Case {
    std::string in;
    size_t prefix;
  };
  const Case cases[] = {
      {ascii, 70},
      {ascii + "\xC3\xA9" + ascii, 142},
      {ascii.substr(0, 15) + "\xFF" + ascii, 15},
      {ascii.substr(0, 64) + "\xC3\xA9\xE2\x82" + ascii, 66},  // a cut 3-byte character
      {ascii + "\xED\xA0\x80", 70},                            // a surrogate
      {"\xF0\x9F\x98\x80" + ascii.substr(0, 20) + "\x80", 24},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(utf8_valid_prefix(k.in), k.prefix) << k.prefix;
    EXPECT_EQ(utf8_is_valid(k.in), k.prefix == k.in.size());
  }
}

}  // namespace
}  // namespace korvan::lex
