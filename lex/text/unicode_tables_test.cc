#include "lex/text/unicode_tables.h"

#include <gtest/gtest.h>

namespace korvan::lex {
namespace {

TEST(UnicodeTables, GeneralCategories) {
  EXPECT_EQ(general_category(U'A'), GeneralCategory::Lu);
  EXPECT_EQ(general_category(U'5'), GeneralCategory::Nd);
  EXPECT_EQ(general_category(0x0378), GeneralCategory::Cn);
  EXPECT_EQ(general_category(0xD800), GeneralCategory::Cs);
  EXPECT_EQ(general_category(0x10FFFF), GeneralCategory::Cn);
  EXPECT_EQ(general_category(0x110000), GeneralCategory::Cn);
  EXPECT_EQ(general_category_name(GeneralCategory::Zs), "Zs");
  char32_t next = 0;
  for (const CategoryRun& r : general_category_runs()) {
    ASSERT_EQ(r.first, next);
    next = r.last + 1;
  }
  EXPECT_EQ(next, 0x110000u);
}

TEST(UnicodeTables, Blocks) {
  EXPECT_EQ(unicode_blocks_by_name().size(), 338u);
  const UnicodeBlock* b = find_unicode_block("IsGreekandCoptic");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->first, 0x370u);
  EXPECT_EQ(b->last, 0x3FFu);
  ASSERT_NE(find_unicode_block("IsSupplementaryPrivateUseArea-B"), nullptr);
  EXPECT_EQ(find_unicode_block("IsBasicLatin")->order, 0);
  EXPECT_EQ(find_unicode_block("IsGreek"), nullptr);
  EXPECT_EQ(find_unicode_block("isBasicLatin"), nullptr);
}

TEST(UnicodeTables, CaseMappings) {
  EXPECT_EQ(simple_uppercase(U'a'), U'A');
  EXPECT_EQ(simple_lowercase(0x100), 0x101u);
  EXPECT_EQ(simple_lowercase(0x101), 0x101u);  // stride-2 run skips the lower-case member
  EXPECT_EQ(simple_case_fold(0x212A), U'k');   // KELVIN SIGN
  EXPECT_EQ(simple_case_fold(0xB5), 0x3BCu);   // MICRO SIGN
  EXPECT_EQ(simple_case_fold(U'1'), U'1');
  char32_t out[3];
  ASSERT_EQ(full_uppercase(0xDF, out), 2u);
  EXPECT_EQ(out[0], U'S');
  EXPECT_EQ(out[1], U'S');
  ASSERT_EQ(full_lowercase(0x130, out), 2u);  // I WITH DOT ABOVE -> i + combining dot
  ASSERT_EQ(full_lowercase(U'Q', out), 1u);
  EXPECT_EQ(out[0], U'q');
  EXPECT_TRUE(is_cased(U'a'));
  EXPECT_FALSE(is_cased(U'1'));
  EXPECT_TRUE(is_case_ignorable(U'\''));
}

}  // namespace
}  // namespace korvan::lex

namespace korvan::lex {
namespace {

TEST(UnicodeTables, WholeTextCaseMapping) {
  EXPECT_EQ(utf8_to_upper("stra\u00DFe"), "STRASSE");
  EXPECT_EQ(utf8_to_lower("\u039F\u0394\u039F\u03A3"), "\u03BF\u03B4\u03BF\u03C2");  // ΟΔΟΣ
  EXPECT_EQ(utf8_to_lower("\u03A3\u0391"), "\u03C3\u03B1");                          // not final
  EXPECT_EQ(utf8_to_lower("\u0391\u03A3'"), "\u03B1\u03C2'");    // ignorable after it
  EXPECT_EQ(utf8_to_lower("\u0391\u03A3 x"), "\u03B1\u03C2 x");  // ends a word
  EXPECT_EQ(utf8_to_lower("\u03A3"), "\u03C3");                  // no cased letter before
  EXPECT_EQ(utf8_to_upper("\xFF"
                          "a"),
            "\uFFFD"
            "A");
}

}  // namespace
}  // namespace korvan::lex
