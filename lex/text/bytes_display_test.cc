#include "lex/text/bytes_display.h"

#include <gtest/gtest.h>

namespace korvan::lex {
namespace {

TEST(BytesDisplayTest, TextOrHex) {
  struct Case {
    std::string bytes;
    std::string want;
  };
  const Case cases[] = {
      {"abc", "\"abc\""},
      {"", "\"\""},
      {"caf\xc3\xa9 \"x\"", "\"caf\xc3\xa9 \"x\"\""},
      {"a\nb", "0x610a62"},
      {"\xff", "0xff"},
      {"\xc2\x85", "0xc285"},  // U+0085
      {"\x7f", "0x7f"},
      {"\xc2\xa0", "\"\xc2\xa0\""},  // U+00A0 is past the C1 controls
  };
  for (const Case& c : cases) EXPECT_EQ(bytes_display(c.bytes), c.want);
}

}  // namespace
}  // namespace korvan::lex
