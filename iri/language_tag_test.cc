#include "iri/language_tag.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan::iri {
namespace {

constexpr LanguageTagMode kModes[] = {LanguageTagMode::Strict, LanguageTagMode::LongPrivateUse,
                                      LanguageTagMode::Lenient};

TEST(LanguageTag, WellFormedTagsInEveryMode) {
  const std::pair<const char*, LanguageTagKind> cases[] = {
      {"en", LanguageTagKind::Langtag},
      {"de-419", LanguageTagKind::Langtag},
      {"zh-yue-HK", LanguageTagKind::Langtag},
      {"sl-rozaj-biske", LanguageTagKind::Langtag},
      {"de-1996", LanguageTagKind::Langtag},
      {"en-a-bbb-x-ccc", LanguageTagKind::Langtag},
      {"zh-Hant-CN-x-private1", LanguageTagKind::Langtag},
      {"x-whatever", LanguageTagKind::PrivateUse},
      {"EN-gb-OED", LanguageTagKind::Grandfathered},
      {"i-ami", LanguageTagKind::Grandfathered},
      {"zh-min-nan", LanguageTagKind::Grandfathered},
  };
  for (LanguageTagMode mode : kModes) {
    for (const auto& [text, kind] : cases) {
      auto tag = language_tag_parse(text, mode);
      ASSERT_TRUE(tag) << text << ": " << language_tag_error_message(tag.error());
      EXPECT_EQ(tag->kind, kind) << text;
      EXPECT_EQ(tag->text, text);
    }
  }
}

TEST(LanguageTag, LocatesSubtagsWithoutChangingCase) {
  auto tag =
      language_tag_parse("zh-Yue-Hant-HK-1994-rozaj-a-bcd-efg-u-ca-X-AbC", LanguageTagMode::Strict);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->slice(*tag->language), "zh");
  EXPECT_EQ(tag->slice(*tag->extlang[0]), "Yue");
  EXPECT_FALSE(tag->extlang[1]);
  EXPECT_EQ(tag->slice(*tag->script), "Hant");
  EXPECT_EQ(tag->slice(*tag->region), "HK");
  EXPECT_EQ(tag->slice(*tag->variants), "1994-rozaj");
  EXPECT_EQ(tag->slice(*tag->extensions), "a-bcd-efg-u-ca");
  EXPECT_EQ(tag->slice(*tag->private_use), "X-AbC");
}

TEST(LanguageTag, ErrorsByMode) {
  using E = LanguageTagError;
  using R = std::optional<E>;  // none: accepted
  struct Case {
    const char* text;
    R strict, long_private_use, lenient;
  };
  const Case cases[] = {
      {"", E::SubtagLengthZero, E::SubtagLengthZero, E::SubtagLengthZero},
      {"en--US", E::SubtagLengthZero, E::SubtagLengthZero, E::SubtagLengthZero},
      {"en-", E::SubtagLengthZero, E::SubtagLengthZero, E::SubtagLengthZero},
      {"abcdefghi", E::SubtagLengthOverEight, E::SubtagLengthOverEight, E::SubtagLengthOverEight},
      {"en-US-x-abcdefghijk", E::SubtagLengthOverEight, std::nullopt, std::nullopt},
      {"zh-aaa-bbb-ccc-ddd", E::ExtlangRepetitionExceeded, E::ExtlangRepetitionExceeded,
       std::nullopt},
      {"en-a", E::SingletonWithoutSubtag, E::SingletonWithoutSubtag, std::nullopt},
      {"en-x", E::PrivateUseWithoutSubtag, E::PrivateUseWithoutSubtag, std::nullopt},
      {"x", E::PrivateUseWithoutSubtag, E::PrivateUseWithoutSubtag, std::nullopt},
      {"x-a-b$", E::UnconsumedSubtag, E::UnconsumedSubtag, E::TerminalSubtagNotAlphanum},
      {"en-US-US", E::UnconsumedSubtag, E::UnconsumedSubtag, std::nullopt},
      {"a-b", E::LanguageProductionUnmatched, E::LanguageProductionUnmatched, std::nullopt},
      {"i-foo", E::LanguageProductionUnmatched, E::LanguageProductionUnmatched, std::nullopt},
      {"1en", E::LanguageProductionUnmatched, E::LanguageProductionUnmatched,
       E::TerminalPrimaryNotAlpha},
      {"en-u$", E::UnconsumedSubtag, E::UnconsumedSubtag, E::TerminalSubtagNotAlphanum},
      {"en-abcdefghi-x", E::SubtagLengthOverEight, E::SubtagLengthOverEight,
       E::SubtagLengthOverEight},
  };
  for (const auto& c : cases) {
    const R expected[] = {c.strict, c.long_private_use, c.lenient};
    for (int m = 0; m < 3; ++m) {
      auto tag = language_tag_parse(c.text, kModes[m]);
      if (expected[m]) {
        ASSERT_FALSE(tag) << c.text << " mode " << m;
        EXPECT_EQ(tag.error(), *expected[m]) << c.text << " mode " << m;
      } else {
        ASSERT_TRUE(tag) << c.text << " mode " << m << ": "
                         << language_tag_error_message(tag.error());
        if (m == 2 && c.long_private_use) {
          EXPECT_EQ(tag->kind, LanguageTagKind::LangtagTerminal) << c.text;
        }
      }
    }
  }
}

TEST(LanguageTag, LabelsAndMessages) {
  EXPECT_EQ(language_tag_error_label(LanguageTagError::SubtagLengthZero),
            "langtag-subtag-length-zero");
  EXPECT_EQ(language_tag_error_message(LanguageTagError::SubtagLengthZero),
            "language tag has a zero-length subtag");
  EXPECT_EQ(language_tag_error_label(LanguageTagError::TerminalSubtagNotAlphanum),
            "langtag-terminal-subtag-not-alphanum");
  EXPECT_EQ(language_tag_error_message(LanguageTagError::TerminalSubtagNotAlphanum),
            "`LANGTAG` subtag after the first holds a character outside [a-zA-Z0-9]");
}

TEST(AsciiLowercaseCopy, MapsOnlyAsciiCapitals) {
  EXPECT_EQ(ascii_lowercase_copy("EN-gb-\xC3\x89-X1"), "en-gb-\xC3\x89-x1");
}

}  // namespace
}  // namespace korvan::iri
