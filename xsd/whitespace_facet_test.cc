#include "xsd/whitespace_facet.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan::xsd {
namespace {

struct FacetCase {
  std::string input;
  std::string expected;
  bool borrowed;
};

TEST(WhitespaceFacetTest, Replace) {
  const FacetCase cases[] = {
      {"", "", true},
      {"a b", "a b", true},
      {"a\tb", "a b", false},
      {"\r\n", "  ", false},
      // Past the first 16-byte block, and in the tail after it.
      {"0123456789abcdef0123\n", "0123456789abcdef0123 ", false},
      {"0123456789abcde\t0123456789abcdef", "0123456789abcde 0123456789abcdef", false},
      {"0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef", true},
  };
  for (const FacetCase& c : cases) {
    lex::CowText out = xsd_whitespace_replace(c.input);
    EXPECT_EQ(out.view(), c.expected) << c.input;
    EXPECT_EQ(out.borrowed(), c.borrowed) << c.input;
  }
}

TEST(WhitespaceFacetTest, Collapse) {
  const FacetCase cases[] = {
      {"", "", true},
      {"a b", "a b", true},
      {"  a \n\n b  ", "a b", false},
      {" \t\r\n ", "", false},
      {"a  b", "a b", false},
      {" a", "a", false},
      {"a ", "a", false},
      {"x\ty", "x y", false},
      {"one two three four five", "one two three four five", true},
  };
  for (const FacetCase& c : cases) {
    lex::CowText out = xsd_whitespace_collapse(c.input);
    EXPECT_EQ(out.view(), c.expected) << c.input;
    EXPECT_EQ(out.borrowed(), c.borrowed) << c.input;
  }
}

}  // namespace
}  // namespace korvan::xsd
