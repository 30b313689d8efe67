#include "lex/text/grammar_terminals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lex/text/utf8.h"

namespace korvan::lex {
namespace {

std::string u8(std::initializer_list<char32_t> cps) {
  std::string s;
  for (char32_t c : cps) utf8_append(s, c);
  return s;
}

// The edges of every range of the three classes, and the code points just outside them.
TEST(CharacterClasses, RangeEdges) {
  struct Edge {
    char32_t c;
    bool base, u, chars;
  };
  const std::vector<Edge> edges = {
      {'A', true, true, true},        {'z', true, true, true},        {'_', false, true, true},
      {'-', false, false, true},      {'0', false, false, true},      {'9', false, false, true},
      {'.', false, false, false},     {':', false, false, false},     {0xB7, false, false, true},
      {0xBF, false, false, false},    {0xC0, true, true, true},       {0xD6, true, true, true},
      {0xD7, false, false, false},    {0xD8, true, true, true},       {0xF6, true, true, true},
      {0xF7, false, false, false},    {0xF8, true, true, true},       {0xFF, true, true, true},
      {0x2FF, true, true, true},      {0x300, false, false, true},    {0x36F, false, false, true},
      {0x370, true, true, true},      {0x37D, true, true, true},      {0x37E, false, false, false},
      {0x37F, true, true, true},      {0x1FFF, true, true, true},     {0x2000, false, false, false},
      {0x200B, false, false, false},  {0x200C, true, true, true},     {0x200D, true, true, true},
      {0x200E, false, false, false},  {0x203E, false, false, false},  {0x203F, false, false, true},
      {0x2040, false, false, true},   {0x2041, false, false, false},  {0x206F, false, false, false},
      {0x2070, true, true, true},     {0x218F, true, true, true},     {0x2190, false, false, false},
      {0x2BFF, false, false, false},  {0x2C00, true, true, true},     {0x2FEF, true, true, true},
      {0x2FF0, false, false, false},  {0x3000, false, false, false},  {0x3001, true, true, true},
      {0xD7FF, true, true, true},     {0xE000, false, false, false},  {0xF8FF, false, false, false},
      {0xF900, true, true, true},     {0xFDCF, true, true, true},     {0xFDD0, false, false, false},
      {0xFDEF, false, false, false},  {0xFDF0, true, true, true},     {0xFFFD, true, true, true},
      {0xFFFE, false, false, false},  {0xFFFF, false, false, false},  {0x10000, true, true, true},
      {0xEFFFF, true, true, true},    {0xF0000, false, false, false},
      {0x10FFFF, false, false, false},
  };
  for (const Edge& e : edges) {
    EXPECT_EQ(is_pn_chars_base(e.c), e.base) << std::hex << int(e.c);
    EXPECT_EQ(is_pn_chars_u(e.c), e.u) << std::hex << int(e.c);
    EXPECT_EQ(is_pn_chars(e.c), e.chars) << std::hex << int(e.c);
  }
}

struct TextCase {
  std::string text;
  bool expected;
};

TEST(BlankNodeLabel, Cases) {
  const std::vector<TextCase> cases = {
      {"", false},
      {"a", true},
      {"7", true},
      {"a.", false},
      {"a.b", true},
      {"a-", true},
      {"-a", false},
      {".a", false},
      {"_", true},
      {"a:b", false},
      {"a b", false},
      {"a" + u8({0xB7}), true},
      {u8({0xB7}) + "a", false},
      {"a" + u8({0x301}), true},
      {u8({0x301}) + "a", false},
      {u8({0xE9}), true},
      {u8({0x10000, 0x203F}), true},
      {u8({0x2040}), false},
      {"a" + u8({0xFFFE}), false},
      {"a\xC3", false},          // truncated sequence
      {"a\xED\xA0\x80", false},  // encoded surrogate
      {"a\xC0\xAE", false},      // overlong "."
      {"a\xFF", false},
  };
  for (const TextCase& c : cases) EXPECT_EQ(is_blank_node_label(c.text), c.expected) << c.text;
}

TEST(BlankLabelPrefix, Cases) {
  const std::vector<TextCase> cases = {
      {"", true},   {"a.", true},     {"a-", true},      {"b0.", true}, {"-a", false},
      {"a b", false}, {".", false},   {"9x.", true},     {"a\xC3", false},
  };
  for (const TextCase& c : cases) EXPECT_EQ(is_blank_label_prefix(c.text), c.expected) << c.text;
}

TEST(XmlNcName, Cases) {
  const std::vector<TextCase> cases = {
      {"", false},         {"a", true},           {"a.", true},       {"_x-1.b", true},
      {"1a", false},       {"-a", false},         {".a", false},      {"a:b", false},
      {":a", false},       {u8({0xE9, 0x300}), true}, {"a b", false}, {"a\xFF", false},
  };
  for (const TextCase& c : cases) EXPECT_EQ(xml_scan_ncname(c.text), c.expected) << c.text;
}

TEST(XmlLabelToken, Cases) {
  const std::vector<TextCase> cases = {
      {"", false},
      {"a b", false},
      {"a" + u8({0xA0}), false},
      {"a" + u8({0x85}), false},
      {"a\tb", false},
      {u8({0x3000}), false},
      {u8({0x2028}), false},
      {"a\x7F", true},
      {"a" + u8({0xFFFE}), false},
      {"a" + u8({0xFFFD, 0x10FFFF, 0xE000}), true},
      {":#{}<>", true},
      {std::string("a\0", 2), false},
      {"a\x01", false},
      {"a\xC3", false},
      {"a\xED\xBF\xBF", false},
  };
  for (const TextCase& c : cases) EXPECT_EQ(is_xml_label_token(c.text), c.expected) << c.text;
}

TEST(XmlChar, Edges) {
  for (char32_t c : {0x9, 0xA, 0xD, 0x20, 0xD7FF, 0xE000, 0xFFFD, 0x10000, 0x10FFFF}) {
    EXPECT_TRUE(is_xml_char(c)) << std::hex << int(c);
  }
  for (char32_t c : {0x0, 0x8, 0xB, 0x1F, 0xD800, 0xDFFF, 0xFFFE, 0xFFFF, 0x110000}) {
    EXPECT_FALSE(is_xml_char(c)) << std::hex << int(c);
  }
}

TEST(UnescapeUchar, Cases) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"\\u0041", "A"},
      {"x\\u00e9y\\u00E9", "x" + u8({0xE9}) + "y" + u8({0xE9})},
      {"\\U0001F600", u8({0x1F600})},
      {"\\U0001f600!", u8({0x1F600}) + "!"},
      {"\\uD800", "\\uD800"},
      {"\\U0000DFFF", "\\U0000DFFF"},
      {"\\U00110000", "\\U00110000"},
      {"\\u004", "\\u004"},
      {"\\u004G", "\\u004G"},
      {"\\n\\t", "\\n\\t"},
      {"\\", "\\"},
      {"a\\u", "a\\u"},
      {"\\\\u0041", "\\A"},
      {"\\u0041\\u0042", "AB"},
      {"\\u0000", std::string("\0", 1)},
      {"\xFF\\u0041\xC3", "\xFF" "A\xC3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unescape_uchar_sequences(c.in).view(), c.out) << c.in;
  }
}

TEST(UnescapeUchar, BorrowsWhenNothingIsDecoded) {
  for (std::string text : {"plain", "", "back\\slash", "\\uD800"}) {
    CowText result = unescape_uchar_sequences(text);
    EXPECT_TRUE(result.borrowed()) << text;
    EXPECT_EQ(result.view().data(), text.data());
  }
  EXPECT_FALSE(unescape_uchar_sequences("\\u0041").borrowed());
}

}  // namespace
}  // namespace korvan::lex
