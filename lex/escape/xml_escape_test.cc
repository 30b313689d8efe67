#include "lex/escape/xml_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/internal_failure.h"
#include "lex/text/utf8.h"

namespace korvan::lex {
namespace {

std::string u8(char32_t c) {
  std::string s;
  utf8_append(s, c);
  return s;
}

struct Case {
  std::string input;
  std::string text_content;
  std::string attribute_value;
};

TEST(XmlEscape, Replacements) {
  const std::string kPassing = u8(0xFFFD) + u8(0x10000) + u8(0xF000) + u8(0x85) + u8(0xD7FF);
  const std::vector<Case> cases = {
      {"", "", ""},
      {"plain 'text'", "plain 'text'", "plain 'text'"},
      {"\t\n\"", "\t\n\"", "&#x9;&#xA;&quot;"},
      {"a\rb", "a&#xD;b", "a&#xD;b"},
      {"<a & b>", "&lt;a &amp; b&gt;", "&lt;a &amp; b&gt;"},
      {kPassing, kPassing, kPassing},
      {std::string(40, 'x') + "&", std::string(40, 'x') + "&amp;", std::string(40, 'x') + "&amp;"},
      // Ill-formed UTF-8 is copied as it stands.
      {"\xEF<\xFF", "\xEF&lt;\xFF", "\xEF&lt;\xFF"},
      {"\xEF\xBF", "\xEF\xBF", "\xEF\xBF"},
  };
  for (const Case& c : cases) {
    auto text = xml_escape_write(c.input, XmlEscapeMode::kTextContent);
    ASSERT_TRUE(text.has_value()) << c.input;
    EXPECT_EQ(text->view(), c.text_content);
    EXPECT_EQ(text->borrowed(), c.text_content == c.input);
    auto attribute = xml_escape_write(c.input, XmlEscapeMode::kAttributeValue);
    ASSERT_TRUE(attribute.has_value()) << c.input;
    EXPECT_EQ(attribute->view(), c.attribute_value);
  }
}

TEST(XmlEscape, RefusesCharactersOutsideXml10) {
  struct Refusal {
    std::string input;
    char32_t character;
    size_t offset;
    std::string message;
  };
  const std::vector<Refusal> cases = {
      {"\x01" "abc", 0x1, 0, "U+0001 at byte 0 is not permitted in XML 1.0"},
      {std::string("ab\0", 3), 0x0, 2, "U+0000 at byte 2 is not permitted in XML 1.0"},
      {"a&\x0B", 0xB, 2, "U+000B at byte 2 is not permitted in XML 1.0"},
      {"\x1F", 0x1F, 0, "U+001F at byte 0 is not permitted in XML 1.0"},
      {"x" + u8(0xFFFE), 0xFFFE, 1, "U+FFFE at byte 1 is not permitted in XML 1.0"},
      {u8(0xE9) + u8(0xFFFF), 0xFFFF, 2, "U+FFFF at byte 2 is not permitted in XML 1.0"},
  };
  for (const Refusal& c : cases) {
    for (XmlEscapeMode mode : {XmlEscapeMode::kTextContent, XmlEscapeMode::kAttributeValue}) {
      auto result = xml_escape_write(c.input, mode);
      ASSERT_FALSE(result.has_value()) << c.input;
      EXPECT_EQ(result.error().character, c.character);
      EXPECT_EQ(result.error().offset, c.offset);
      EXPECT_EQ(result.error().message, c.message);
    }
  }
}

TEST(XmlEscapeToSink, WritesWhatTheStringEscaperReturns) {
  for (const std::string& text : {std::string("a\"b\t\n\r'<&>"), std::string(40, '&'),
                                  "x" + u8(0xFFFD) + std::string(35, '<') + "y"}) {
    for (XmlEscapeMode mode : {XmlEscapeMode::kTextContent, XmlEscapeMode::kAttributeValue}) {
      BufferedSink sink;
      ASSERT_TRUE(xml_escape_to_sink(text, mode, sink));
      EXPECT_EQ(sink.buffer(), xml_escape_write(text, mode)->view());
    }
  }
  // The 35th special character refuses the text before any of it is written.
  BufferedSink sink;
  const std::string late = std::string(34, '&') + "\x01";
  auto refused = xml_escape_to_sink(late, XmlEscapeMode::kTextContent, sink);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "U+0001 at byte 34 is not permitted in XML 1.0");
  EXPECT_TRUE(sink.buffer().empty());
}

TEST(XmlEscapeCharAt, DecodesAtBoundariesOnly) {
  const std::string text = "a" + u8(0xFFFE) + u8(0x1F600);
  EXPECT_EQ(xml_escape_char_at(text, 0), U'a');
  EXPECT_EQ(xml_escape_char_at(text, 1), char32_t{0xFFFE});
  EXPECT_EQ(xml_escape_char_at(text, 4), char32_t{0x1F600});
  EXPECT_THROW(xml_escape_char_at(text, 2), base::InternalFailure);
  EXPECT_THROW(xml_escape_char_at(text, text.size()), base::InternalFailure);
}

TEST(CypherEscape, Cases) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"it's a \"quote\"", "it\\'s a \"quote\""},
      {"a\\b", "a\\\\b"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {std::string("\0\x01\x1F", 3), "\\u0000\\u0001\\u001f"},
      {"\x7F", "\\u007f"},
      {u8(0x85) + u8(0x9F), "\\u0085\\u009f"},
      {u8(0xA0) + u8(0xFFFF), u8(0xA0) + u8(0xFFFF)},
      {std::string(33, 'x') + "'", std::string(33, 'x') + "\\'"},
      // Ill-formed UTF-8: stray bytes copied, the ASCII after them still escaped.
      {"\xC2'", "\xC2\\'"},
      {"\xC2", "\xC2"},
  };
  for (const auto& [input, expected] : cases) {
    CowText out = cypher_escape_string(input);
    EXPECT_EQ(out.view(), expected) << input;
    EXPECT_EQ(out.borrowed(), input == expected);
  }
}

}  // namespace
}  // namespace korvan::lex
