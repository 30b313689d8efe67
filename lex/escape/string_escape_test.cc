#include "lex/escape/string_escape.h"

#include <gtest/gtest.h>

namespace korvan::lex {
namespace {

TEST(StringEscape, OneLetterEscapesAndTheirExtras) {
  struct Case {
    char letter;
    uint8_t extras;
    std::optional<char> decoded;
  } cases[] = {
      {'t', kEscapeNone, '\t'},         {'b', kEscapeNone, '\b'},
      {'n', kEscapeNone, '\n'},         {'r', kEscapeNone, '\r'},
      {'f', kEscapeNone, '\f'},         {'"', kEscapeNone, '"'},
      {'\\', kEscapeNone, '\\'},        {'\'', kEscapeNone, std::nullopt},
      {'\'', kEscapeApostrophe, '\''},  {'/', kEscapeNone, std::nullopt},
      {'/', kEscapeSolidus, '/'},       {'u', kEscapeSolidus | kEscapeApostrophe, std::nullopt},
      {'a', kEscapeNone, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_single_char_escape(c.letter, c.extras), c.decoded) << c.letter;
  }
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('a'), 10);
  EXPECT_EQ(hex_digit_value('F'), 15);
  EXPECT_EQ(hex_digit_value('g'), -1);
}

}  // namespace
}  // namespace korvan::lex
