#include "lex/escape/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan::lex {
namespace {

TEST(QuoteText, EscapesAsMessagesShowThem) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"a b", R"("a b")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"it's", R"("it's")"},
      {"a\\b", R"("a\\b")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\x01\x7f", R"("\u{1}\u{7f}")"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},            // printable non-ASCII as itself
      {"e\xCC\x81", R"("e\u{301}")"},                // combining acute accent
      {"\xC2\xA0", R"("\u{a0}")"},                   // no-break space (Zs)
      {"\xE2\x80\x8B", R"("\u{200b}")"},             // zero width space (Cf)
      {"\xEE\x80\x80", R"("\u{e000}")"},             // private use
      {"\xEF\xBF\xBF", R"("\u{ffff}")"},             // noncharacter
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // emoji, printable
      {"a\xFF\x62", "\"a\xEF\xBF\xBD\x62\""},        // invalid byte shown as U+FFFD
      {"\xE2\x82", "\"\xEF\xBF\xBD\""},              // truncated sequence: one U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(quote_text(c.in), c.out) << c.in;
}

TEST(QuoteChar, EscapesSingleQuoteButNotDoubleQuote) {
  EXPECT_EQ(quote_char(U' '), "' '");
  EXPECT_EQ(quote_char(U'\''), R"('\'')");
  EXPECT_EQ(quote_char(U'"'), R"('"')");
  EXPECT_EQ(quote_char(U'\t'), R"('\t')");
  EXPECT_EQ(quote_char(U'\\'), R"('\\')");
  EXPECT_EQ(quote_char(0), R"('\0')");
  EXPECT_EQ(quote_char(0x2028), R"('\u{2028}')");
  EXPECT_EQ(quote_char(0xE9), "'\xC3\xA9'");
  EXPECT_EQ(quote_char(0xD800), R"('\u{d800}')");
  EXPECT_EQ(quote_char(0x110000), R"('\u{110000}')");
}

TEST(QuoteChar, AppendsToExistingText) {
  std::string s = "disallowed character ";
  append_quoted_char(s, U'#');
  append_quoted_text(s, "x");
  EXPECT_EQ(s, R"(disallowed character '#'"x")");
}

}  // namespace
}  // namespace korvan::lex
