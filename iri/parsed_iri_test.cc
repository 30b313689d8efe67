#include "iri/parsed_iri.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan::iri {
namespace {

TEST(IriParse, KeepsComponentsAsWritten) {
  auto iri = iri_parse("HTTP://User@Example.ORG:80/a/./b/../%7e?q=1?x#f/?");
  ASSERT_TRUE(iri);
  EXPECT_TRUE(iri->is_absolute());
  EXPECT_EQ(iri->text(), "HTTP://User@Example.ORG:80/a/./b/../%7e?q=1?x#f/?");
  EXPECT_EQ(iri->scheme(), "HTTP");
  EXPECT_EQ(iri->authority(), "User@Example.ORG:80");
  EXPECT_EQ(iri->path(), "/a/./b/../%7e");
  EXPECT_EQ(iri->query(), "q=1?x");
  EXPECT_EQ(iri->fragment(), "f/?");
}

TEST(IriParse, PresenceOfEmptyComponents) {
  struct Case {
    std::string text;
    std::optional<std::string_view> scheme, authority;
    std::string_view path;
    std::optional<std::string_view> query, fragment;
  };
  const std::optional<std::string_view> none;
  const Case cases[] = {
      {"http:", "http", none, "", none, none},
      {"http://", "http", "", "", none, none},
      {"file:///etc", "file", "", "/etc", none, none},
      {"//host/p", none, "host", "/p", none, none},
      {"?q", none, none, "", "q", none},
      {"#f", none, none, "", none, "f"},
      {"a:b", "a", none, "b", none, none},
      {"./a:b", none, none, "./a:b", none, none},
      {"x?#", none, none, "x", "", ""},
      {"http://[::1]:8080/", "http", "[::1]:8080", "/", none, none},
      {"http://[v1.a:b]/", "http", "[v1.a:b]", "/", none, none},
      {"http://h:/", "http", "h:", "/", none, none},
      {"http://h:123456/", "http", "h:123456", "/", none, none},
      {"http://h/%00", "http", "h", "/%00", none, none},
      {"urn:a\xC3\xA9\xE4\xB8\xAD", "urn", none, "a\xC3\xA9\xE4\xB8\xAD", none, none},
      {"http://h/?\xEE\x80\x80", "http", "h", "/", "\xEE\x80\x80", none},  // U+E000 in a query
  };
  for (const auto& c : cases) {
    auto iri = iri_parse(c.text);
    ASSERT_TRUE(iri) << c.text << ": " << iri.error().message();
    EXPECT_EQ(iri->scheme(), c.scheme) << c.text;
    EXPECT_EQ(iri->authority(), c.authority) << c.text;
    EXPECT_EQ(iri->path(), c.path) << c.text;
    EXPECT_EQ(iri->query(), c.query) << c.text;
    EXPECT_EQ(iri->fragment(), c.fragment) << c.text;
  }
}

TEST(IriParse, AcceptsIpLiterals) {
  for (const char* host :
       {"[::]", "[::1]", "[1:2:3:4:5:6:7:8]", "[1::8]", "[1:2:3:4:5:6:7::]", "[::2:3:4:5:6:7:8]",
        "[::ffff:192.0.2.1]", "[1:2:3:4:5:6:1.2.3.4]", "[fe80::ABCD]", "[V7.x:y!]"}) {
    std::string text = std::string("http://") + host + "/";
    EXPECT_TRUE(iri_parse(text)) << text;
  }
}

TEST(IriParse, RefusesWithKindOffsetAndCharacter) {
  struct Case {
    std::string text;
    IriError error;
  };
  const Case cases[] = {
      {"", IriError::empty()},
      {"1abc:x", IriError::disallowed_char(4, U':')},
      {"a b:c", IriError::bad_scheme("a b")},
      {"a\xC3\xA9:c", IriError::bad_scheme("a\xC3\xA9")},
      {"a b", IriError::disallowed_char(1, U' ')},
      {"http://h/p q", IriError::disallowed_char(10, U' ')},
      {"http://h/p%2", IriError::bad_percent_encoding(10)},
      {"http://h/%zz", IriError::bad_percent_encoding(9)},
      {"http://h/%G1", IriError::bad_percent_encoding(9)},
      {"http://h/?q#f#g", IriError::disallowed_char(13, U'#')},
      {"http://h/\xEE\x80\x80", IriError::disallowed_char(9, 0xE000)},
      {"http://h/#\xEE\x80\x80", IriError::disallowed_char(10, 0xE000)},
      {"http://h/\xEF\xBF\xBE", IriError::disallowed_char(9, 0xFFFE)},
      {"http://h/\xEF\xBF\xB0", IriError::disallowed_char(9, 0xFFF0)},
      {"http://h/\xF0\x9F\xBF\xBE", IriError::disallowed_char(9, 0x1FFFE)},
      {"http://h/a\xFF", IriError::disallowed_char(10, 0xFFFD)},  // not UTF-8
      {"http://h/<>", IriError::disallowed_char(9, U'<')},
      {"http://h/a\tb", IriError::disallowed_char(10, U'\t')},
      {"http://h/[x]", IriError::disallowed_char(9, U'[')},
      {"http://[::1", IriError::bad_authority("unterminated IP-literal '['")},
      {"http://[::1]x/", IriError::bad_authority("trailing characters after IP-literal")},
      {"http://[]/", IriError::bad_authority("invalid IPv6 address \"\" at byte 8")},
      {"http://[1:2:3:4:5:6:7:8:9]/",
       IriError::bad_authority("invalid IPv6 address \"1:2:3:4:5:6:7:8:9\" at byte 8")},
      {"http://[1::2::3]/", IriError::bad_authority("invalid IPv6 address \"1::2::3\" at byte 8")},
      {"http://[::1%25eth0]/",
       IriError::bad_authority("invalid IPv6 address \"::1%25eth0\" at byte 8")},
      {"http://[::256.1.1.1]/",
       IriError::bad_authority("invalid IPv6 address \"::256.1.1.1\" at byte 8")},
      {"http://[1:2:3:4:5:6:7:8::]/",
       IriError::bad_authority("invalid IPv6 address \"1:2:3:4:5:6:7:8::\" at byte 8")},
      {"http://[v1]/", IriError::bad_authority("IPvFuture at byte 8 requires a version and '.'")},
      {"http://[v.x]/",
       IriError::bad_authority("IPvFuture at byte 8 needs a nonempty version and address")},
      {"http://[v1.]/",
       IriError::bad_authority("IPvFuture at byte 8 needs a nonempty version and address")},
      {"http://[vG.x]/", IriError::disallowed_char(9, U'G')},
      {"http://[v1.%41]/", IriError::disallowed_char(11, U'%')},
      {"http://[::1]:8a/", IriError::disallowed_char(14, U'a')},
      {"http://h:80x/", IriError::disallowed_char(11, U'x')},
      {"http://a@b@c/", IriError::disallowed_char(10, U'@')},
      {"http://h:1:2/", IriError::disallowed_char(8, U':')},
      {"http://u%4@h/", IriError::bad_percent_encoding(8)},
  };
  for (const auto& c : cases) {
    auto iri = iri_parse(c.text);
    ASSERT_FALSE(iri) << c.text;
    EXPECT_EQ(iri.error(), c.error) << c.text << ": " << iri.error().message();
  }
}

TEST(IriCheckComponent, OffsetsCountFromTheWholeInput) {
  EXPECT_TRUE(
      iri_check_component("a:b@c/d", 100, kIriExtraColon | kIriExtraAt | kIriExtraSlash, false));
  EXPECT_EQ(iri_check_component("ab/", 100, kIriExtraNone, false).error(),
            IriError::disallowed_char(102, U'/'));
  EXPECT_EQ(iri_check_component("abcdefghijk%4", 7, kIriExtraNone, false).error(),
            IriError::bad_percent_encoding(18));
  EXPECT_TRUE(iri_check_component("\xEE\x80\x80", 0, kIriExtraNone, true));
}

TEST(IriParse, ComponentsMatchBorrowedParse) {
  const std::string text = "s://a/b?c#d";
  auto positions = iri_parse_components(text);
  ASSERT_TRUE(positions);
  EXPECT_EQ(positions->authority, (IriRange{4, 5}));
  EXPECT_EQ(iri_parse(text)->positions(), *positions);
}

}  // namespace
}  // namespace korvan::iri
