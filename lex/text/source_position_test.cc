#include "lex/text/source_position.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan::lex {
namespace {

TEST(SourcePositionTest, Locate) {
  struct Case {
    std::string text;
    size_t offset;
    uint64_t line;
    size_t used;
    uint32_t column;
  };
  const Case cases[] = {
      {"ab\ncd", 0, 1, 0, 1},
      {"ab\ncd", 2, 1, 2, 3},
      {"ab\ncd", 3, 2, 3, 1},
      {"ab\ncd", 5, 2, 5, 3},
      {"ab\ncd", 99, 2, 5, 3},
      {"a\r\nb", 1, 1, 1, 2},
      {"a\r\nb", 3, 2, 3, 1},
      {"\xc3\xa9\nx", 1, 1, 0, 1},
      {"\xc3\xa9\nx", 3, 2, 3, 1},
      {"\xc3\xa9x", 2, 1, 2, 2},
      {"a\n", 2, 2, 2, 1},
      {"", 0, 1, 0, 1},
      {"", 7, 1, 0, 1},
      {"\xf0\x9f\x98\x80z", 3, 1, 0, 1},
  };
  for (const Case& c : cases) {
    LineIndex index = line_index_new(c.text);
    auto pos = line_index_locate(index, c.text, c.offset);
    ASSERT_TRUE(pos);
    EXPECT_EQ(*pos, (SourcePosition{c.line, c.used, c.column})) << c.text << " @" << c.offset;
  }
  EXPECT_EQ(line_index_new("a\n").line_starts, (std::vector<size_t>{0, 2}));
  EXPECT_EQ(line_index_new("").line_starts, (std::vector<size_t>{0}));
}

TEST(SourcePositionTest, LongLineCountsCharacters) {
  std::string text = "x\n";
  for (int i = 0; i < 1000; ++i) text += "\xc3\xa9";
  LineIndex index = line_index_new(text);
  EXPECT_EQ(line_index_locate_checked(index, text, text.size()),
            (SourcePosition{2, text.size(), 1001}));
}

}  // namespace
}  // namespace korvan::lex
