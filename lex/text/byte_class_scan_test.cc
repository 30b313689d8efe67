#include "lex/text/byte_class_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/internal_failure.h"

namespace korvan::lex {
namespace {

using Scanner = std::optional<size_t> (*)(std::string_view);

struct ClassCase {
  const char* name;
  Scanner scan;
  bool (*flagged)(int);
};

const ClassCase kClasses[] = {
    {"non-whitespace", lex_find_non_whitespace,
     [](int b) { return !(b == 0x20 || b == 0x09 || b == 0x0A || b == 0x0D); }},
    {"json-escape", json_escape_find_special,
     [](int b) { return b < 0x20 || b == '"' || b == '\\'; }},
};

// Every byte value, placed at the indices where the block and tail paths meet, is reported
// exactly when it belongs to the class.
TEST(JsonByteClassScan, EveryByteAtBlockBoundaries) {
  for (const ClassCase& k : kClasses) {
    for (size_t where : {0u, 14u, 15u, 16u, 17u, 31u, 32u}) {
      for (int b = 0; b < 256; ++b) {
        // A filler byte outside the class.
        std::string s(33, k.flagged(' ') ? 'a' : ' ');
        s[where] = static_cast<char>(b);
        auto found = k.scan(s);
        if (k.flagged(b)) {
          ASSERT_EQ(found, std::optional<size_t>(where)) << k.name << " byte " << b;
        } else {
          ASSERT_EQ(found, std::nullopt) << k.name << " byte " << b << " at " << where;
        }
      }
    }
  }
}

TEST(JsonByteClassScan, EdgeCases) {
  EXPECT_EQ(lex_find_non_whitespace(""), std::nullopt);
  EXPECT_EQ(json_escape_find_special(""), std::nullopt);
  EXPECT_EQ(lex_find_non_whitespace(std::string(15, ' ')), std::nullopt);
  EXPECT_EQ(lex_find_non_whitespace(std::string(16, '\t')), std::nullopt);
  // Form feed, vertical tab, NUL, U+00A0 and U+FEFF are not white space.
  const std::string_view not_space[] = {"\f", "\v", std::string_view("\0", 1), "\xC2\xA0",
                                        "\xEF\xBB\xBF"};
  for (std::string_view s : not_space) {
    EXPECT_EQ(lex_find_non_whitespace(std::string(" ") + std::string(s)), 1u);
  }
  EXPECT_EQ(json_escape_find_special("abc\x7F\xC3\xA9/"), std::nullopt);

  EXPECT_EQ(lex_skip_whitespace_at("  \r\n x", 1), 5u);
  EXPECT_EQ(lex_skip_whitespace_at("ab  ", 2), 4u);
  EXPECT_EQ(lex_skip_whitespace_at("ab", 2), 2u);
  EXPECT_THROW(lex_skip_whitespace_at("ab", 3), base::InternalFailure);
}

}  // namespace
}  // namespace korvan::lex
