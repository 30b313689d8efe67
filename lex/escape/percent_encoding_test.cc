#include "lex/escape/percent_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lex/text/byte_scan.h"

namespace korvan::lex {
namespace {

TEST(PercentEncoding, Cases) {
  struct Case {
    std::string input;
    ByteSetFinder finder;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a b", scan_non_unreserved, "a%20b"},
      {"\xC3\xA9", scan_non_unreserved, "%C3%A9"},
      {"a/b", scan_non_unreserved, "a%2Fb"},
      {"/x:y z", scan_path_escape, "/x:y%20z"},
      {"/x:y", scan_component_escape, "%2Fx%3Ay"},
      {"100%", scan_non_unreserved, "100%25"},
      {"%41", scan_path_escape, "%2541"},
      {"  ", scan_non_unreserved, "%20%20"},
      {"\x7F\xFF", scan_path_escape, "%7F%FF"},
      {std::string("\0", 1), scan_component_escape, "%00"},
      {"\xC3", scan_non_unreserved, "%C3"},  // ill-formed UTF-8 is encoded byte by byte
      {std::string(40, 'a') + "?", scan_path_escape, std::string(40, 'a') + "%3F"},
  };
  for (const Case& c : cases) {
    CowText out = percent_encode_with_set(c.input, c.finder);
    EXPECT_EQ(out.view(), c.expected) << c.input;
    EXPECT_FALSE(out.borrowed());
  }
}

TEST(PercentEncoding, NothingToEncodeBorrowsTheInput) {
  for (std::string text : {"", "Az09-._~", "/a:b@c"}) {
    CowText out = percent_encode_with_set(text, scan_path_escape);
    EXPECT_TRUE(out.borrowed()) << text;
    EXPECT_EQ(out.view().data(), text.data());
  }
}

}  // namespace
}  // namespace korvan::lex
