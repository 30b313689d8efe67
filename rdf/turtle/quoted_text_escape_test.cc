#include "rdf/turtle/quoted_text_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan::rdf {
namespace {

TEST(QuotedTextEscape, Modes) {
  struct Case {
    std::string text;
    QuotedTextMode mode;
    std::string expected;
  };
  const Case cases[] = {
      {"\xC2\x85\xEF\xBF\xBE\xC3\xA9", QuotedTextMode::TurtleShort, "\\u0085\\uFFFE\xC3\xA9"},
      {"\xC2\x85\xEF\xBF\xBF\xC3\xA9", QuotedTextMode::TurtleLong, "\\u0085\\uFFFF\xC3\xA9"},
      {"a\nb\rc\x01", QuotedTextMode::TurtleLong, "a\nb\\rc\\u0001"},
      {"x\"y\"\"z\"", QuotedTextMode::TurtleLong, "x\"y\\\"\"z\\\""},
      {"\"\\", QuotedTextMode::TurtleShort, "\\\"\\\\"},
  };
  for (const Case& c : cases) {
    std::string out;
    escape_quoted_text(c.text, c.mode, out);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace korvan::rdf
