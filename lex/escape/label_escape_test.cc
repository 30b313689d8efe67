#include "lex/escape/label_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lex/text/grammar_terminals.h"
#include "lex/text/utf8.h"

namespace korvan::lex {
namespace {

constexpr LabelKind kAllKinds[] = {LabelKind::BlankNodeLabel, LabelKind::XmlName,
                                   LabelKind::XmlToken, LabelKind::AnyText};

std::string u8(char32_t c) {
  std::string s;
  utf8_append(s, c);
  return s;
}

TEST(LabelEscape, FittingLabelInScopeZeroIsBorrowed) {
  std::string label = "b1";
  for (LabelKind kind : kAllKinds) {
    CowText written = escape_label_if_unsafe(label, 0, kind);
    EXPECT_TRUE(written.borrowed());
    EXPECT_EQ(written.view().data(), label.data());
  }
}

struct EscapeCase {
  std::string label;
  uint32_t scope;
  LabelKind kind;
  std::string written;
};

TEST(LabelEscape, WrittenFormsRoundTrip) {
  const std::vector<EscapeCase> cases = {
      {"b1", 7, LabelKind::BlankNodeLabel, "korvanesc7_b1"},
      {"b1", 7, LabelKind::XmlName, "korvanesc7_b1"},
      {"b1", 7, LabelKind::XmlToken, "korvanesc7_b1"},
      {"b1", 7, LabelKind::AnyText, "korvanesc7_b1"},
      {"a.b", 0, LabelKind::BlankNodeLabel, "a.b"},
      {"a b", 0, LabelKind::BlankNodeLabel, "korvanesc_a_000020b"},
      {"a b", 0, LabelKind::AnyText, "a b"},
      {u8(0xE9), 0, LabelKind::BlankNodeLabel, u8(0xE9)},
      {u8(0xE9), 3, LabelKind::BlankNodeLabel, "korvanesc3__0000E9"},
      {"x" + u8(0x1F600), 1, LabelKind::AnyText, "korvanesc1_x_01F600"},
      {"korvanesc_x", 0, LabelKind::AnyText, "korvanesc_korvanesc_00005Fx"},
      {"korvanesc", 0, LabelKind::BlankNodeLabel, "korvanesc_korvanesc"},
      {"korvanes", 0, LabelKind::BlankNodeLabel, "korvanes"},
      {"1a", 0, LabelKind::BlankNodeLabel, "1a"},
      {"1a", 0, LabelKind::XmlName, "korvanesc_1a"},
      {"a.", 0, LabelKind::XmlName, "a."},
      {"a.", 0, LabelKind::BlankNodeLabel, "korvanesc_a_00002E"},
      {"a:b", 0, LabelKind::XmlToken, "a:b"},
      {"a:b", 0, LabelKind::XmlName, "korvanesc_a_00003Ab"},
      {"", 0, LabelKind::AnyText, ""},
      {"", 0, LabelKind::BlankNodeLabel, "korvanesc_"},
      {"", 9, LabelKind::AnyText, "korvanesc9_"},
      {"z", 4294967295u, LabelKind::BlankNodeLabel, "korvanesc4294967295_z"},
      {std::string("\0", 1), 0, LabelKind::XmlToken, "korvanesc__000000"},
  };
  for (const EscapeCase& c : cases) {
    CowText written = escape_label_if_unsafe(c.label, c.scope, c.kind);
    EXPECT_EQ(written.view(), c.written) << c.label;
    EXPECT_EQ(written.borrowed(), c.written == c.label && c.scope == 0);
    DecodedLabel back = decode_escaped_label(c.written, c.kind);
    EXPECT_EQ(back.label.view(), c.label) << c.written;
    EXPECT_EQ(back.scope, c.scope) << c.written;
  }
}

// Escaped forms fit every label grammar, whatever the label.
TEST(LabelEscape, EscapedFormFitsEveryGrammar) {
  for (const std::string& label :
       {std::string("a b"), std::string("-."), std::string("."), u8(0xFFFF), std::string("\xFF")}) {
    std::string written(escape_label_if_unsafe(label, 12, LabelKind::BlankNodeLabel).view());
    EXPECT_TRUE(is_blank_node_label(written)) << written;
    EXPECT_TRUE(xml_scan_ncname(written)) << written;
    EXPECT_TRUE(is_xml_label_token(written)) << written;
  }
}

TEST(LabelDecode, TextsTheEncoderWouldNotWriteArePlainLabels) {
  const std::vector<std::pair<std::string, LabelKind>> cases = {
      {"korvanesc_abc", LabelKind::BlankNodeLabel},
      {"korvanesc07_x", LabelKind::BlankNodeLabel},
      {"korvanesc0_x", LabelKind::BlankNodeLabel},
      {"korvanesc_a_0000e9", LabelKind::BlankNodeLabel},
      {"korvanesc_a_00D800", LabelKind::BlankNodeLabel},
      {"korvanesc_a_110000", LabelKind::BlankNodeLabel},
      {"korvanesc_a_00DC80", LabelKind::BlankNodeLabel},
      {"korvanesc4294967296_x", LabelKind::BlankNodeLabel},
      {"korvanesc99999999999999999999_x", LabelKind::BlankNodeLabel},
      {"korvanesc", LabelKind::BlankNodeLabel},
      {"korvanesc12", LabelKind::BlankNodeLabel},
      {"korvanescx", LabelKind::BlankNodeLabel},
      {"korvanesc_a_00002", LabelKind::BlankNodeLabel},
      {"korvanesc_a_", LabelKind::BlankNodeLabel},
      {"korvanesc_a-b", LabelKind::BlankNodeLabel},
      {"korvanesc_a_000020b", LabelKind::AnyText},
      {"korvanesc_\xC3\xA9", LabelKind::AnyText},
      {"korvanes", LabelKind::BlankNodeLabel},
      {"b1", LabelKind::XmlName},
      {"", LabelKind::AnyText},
  };
  for (const auto& [text, kind] : cases) {
    DecodedLabel d = decode_escaped_label(text, kind);
    EXPECT_TRUE(d.label.borrowed()) << text;
    EXPECT_EQ(d.label.view().data(), text.data()) << text;
    EXPECT_EQ(d.scope, 0u) << text;
  }
  // The same text decodes under the kind it was written for.
  DecodedLabel d = decode_escaped_label("korvanesc_a_000020b", LabelKind::BlankNodeLabel);
  EXPECT_EQ(d.label.view(), "a b");
  EXPECT_EQ(d.scope, 0u);
}

// An ill-formed UTF-8 label gets a written form of its own that no other label shares, and
// reads back as that plain text.
TEST(LabelEscape, IllFormedUtf8Label) {
  CowText written = escape_label_if_unsafe("a\xFF\xC3", 0, LabelKind::BlankNodeLabel);
  EXPECT_EQ(written.view(), "korvanesc_a_00DCFF_00DCC3");
  EXPECT_NE(written.view(), escape_label_if_unsafe("a" + u8(0xFF) + u8(0xC3), 0,
                                                   LabelKind::BlankNodeLabel).view());
  DecodedLabel back = decode_escaped_label(written.view(), LabelKind::BlankNodeLabel);
  EXPECT_EQ(back.label.view(), written.view());
  EXPECT_EQ(back.scope, 0u);
  EXPECT_TRUE(escape_label_if_unsafe("a\xFF", 0, LabelKind::AnyText).borrowed());
}

TEST(BlankLabelForTurtle, ExplicitScopeAndDecodedForms) {
  std::string plain = "b1";
  CowText same = blank_label_for_turtle(plain, 0u);
  EXPECT_TRUE(same.borrowed());
  EXPECT_EQ(blank_label_for_turtle(plain, 5u).view(), "korvanesc5_b1");

  // A Python-side label in AnyText form carries its scope inside.
  std::string from_python = "korvanesc5_b1";
  CowText kept = blank_label_for_turtle(from_python, LabelKind::AnyText);
  EXPECT_TRUE(kept.borrowed());
  EXPECT_EQ(kept.view().data(), from_python.data());

  // A label that fits AnyText but not BlankNodeLabel is escaped for Turtle.
  EXPECT_EQ(blank_label_for_turtle(std::string("a b"), LabelKind::AnyText).view(),
            "korvanesc_a_000020b");
  // A decoded label that fits BlankNodeLabel is written plain.
  EXPECT_EQ(blank_label_for_turtle(std::string("korvanesc_a_000020b"), LabelKind::XmlToken).view(),
            "korvanesc_a_000020b");
  std::string xml_escaped = "korvanesc_1a";
  EXPECT_EQ(blank_label_for_turtle(xml_escaped, LabelKind::XmlName).view(), "1a");
}

}  // namespace
}  // namespace korvan::lex
