#include "rdf-core/xsd_regex/xsd_regex_classes.h"

#include <gtest/gtest.h>

namespace korvan::rdf_core {
namespace {

TEST(XsdRegexClasses, RangeText) {
  std::string s;
  push_code_point_range(s, 0x3A, 0x3A);
  push_code_point_range(s, 0x41, 0x5A);
  push_code_point_range(s, 0x0, 0x10FFFF);
  EXPECT_EQ(s, "\\u{3a}\\u{41}-\\u{5a}\\u{0}-\\u{10ffff}");
}

TEST(XsdRegexClasses, NameClassBodies) {
  const std::string start = xml_name_start_class_body();
  EXPECT_TRUE(start.starts_with("\\u{3a}\\u{41}-\\u{5a}\\u{5f}\\u{61}-\\u{7a}\\u{c0}-\\u{d6}"));
  EXPECT_TRUE(start.ends_with("\\u{fdf0}-\\u{fffd}\\u{10000}-\\u{effff}"));
  const std::string chars = xml_name_char_class_body();
  EXPECT_TRUE(chars.starts_with("\\u{2d}\\u{2e}\\u{30}-\\u{39}\\u{3a}"));
  EXPECT_NE(chars.find("\\u{b7}"), std::string::npos);
  // MICRO SIGN folds together with U+039C and U+03BC: only the case-closed bodies hold it.
  EXPECT_EQ(start.find("\\u{b5}"), std::string::npos);
  EXPECT_NE(case_closed_name_start_body().find("\\u{b5}"), std::string::npos);
  EXPECT_NE(case_closed_name_char_body().find("\\u{b5}"), std::string::npos);
  EXPECT_EQ(&case_closed_name_start_body(), &case_closed_name_start_body());
}

TEST(XsdRegexClasses, PropertyNames) {
  struct Case {
    std::string_view name;
    bool negated;
    std::string_view text;
  };
  const Case ok[] = {
      {"Lu", false, "\\p{Lu}"},
      {"Nd", true, "\\P{Nd}"},
      {"IsBasicLatin", false, "[\\u{0}-\\u{7f}]"},
      {"IsGreekandCoptic", true, "[^\\u{370}-\\u{3ff}]"},
      {"IsSpecials", false, "[\\u{fff0}-\\u{ffff}]"},
      {"IsSupplementaryPrivateUseArea-B", false, "[\\u{100000}-\\u{10ffff}]"},
      {"IsHighPrivateUseSurrogates", false, "[^\\s\\S]"},
      {"IsHighSurrogates", true, "[\\s\\S]"},
  };
  for (const Case& c : ok) {
    auto text = lookup_property_name(c.name, c.negated);
    ASSERT_TRUE(text.has_value()) << c.name;
    EXPECT_EQ(*text, c.text);
  }
  for (std::string_view block :
       {"IsGreek", "IsPrivateUse", "Is", "IsBasiclatin", "isBasicLatin", "ISBasicLatin"}) {
    auto e = lookup_property_name(block, false);
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error().kind, XsdRegexErrorKind::UnrecognizedBlockName) << block;
  }
  for (std::string_view name : {"lu", "Greek", "L&", "", "I"}) {
    auto e = lookup_property_name(name, false);
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error().kind, XsdRegexErrorKind::UnrecognizedPropertyName) << name;
  }
}

TEST(XsdRegexClasses, CategorySetsAndCaseClosure) {
  const CodePointSet letters = *general_category_set("L");
  EXPECT_TRUE(letters.contains(U'a'));
  EXPECT_TRUE(letters.contains(0x4E00));
  EXPECT_FALSE(letters.contains(U'1'));
  EXPECT_TRUE(general_category_set("Cn")->contains(0x378));
  EXPECT_FALSE(general_category_set("Lx").has_value());

  CodePointSet lower = CodePointSet::of(U'a', U'z');
  lower.case_close();
  for (char32_t c : {U'A', U'Z', char32_t{0x17F}, char32_t{0x212A}}) {
    EXPECT_TRUE(lower.contains(c)) << static_cast<uint32_t>(c);
  }
  EXPECT_FALSE(lower.contains(U'0'));
  const CodePointSet consonants = CodePointSet::of(U'a', U'z').minus([] {
    CodePointSet v;
    for (char32_t c : std::u32string_view(U"aeiou")) v.add(c);
    return v;
  }());
  EXPECT_FALSE(consonants.contains(U'e'));
  EXPECT_TRUE(consonants.contains(U'b'));
  EXPECT_EQ(consonants.complement().complement(), consonants);
}

}  // namespace
}  // namespace korvan::rdf_core
