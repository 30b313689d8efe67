#include "iri/curie.h"

#include <gtest/gtest.h>

namespace korvan::iri {
namespace {

TEST(NamespaceSplit, LastSeparator) {
  EXPECT_EQ(iri_split_namespace("http://x/a#b"), "b");
  EXPECT_EQ(iri_split_namespace("http://x/a/b"), "b");
  EXPECT_EQ(iri_split_namespace("urn:isbn:123"), "123");
  EXPECT_EQ(iri_split_namespace("abc"), "abc");
  EXPECT_EQ(iri_split_namespace("http://x/"), "");
  using Parts = std::pair<std::string_view, std::string_view>;
  EXPECT_EQ(iri_split_namespace_parts("http://x/a#b"), (Parts{"http://x/a#", "b"}));
  EXPECT_EQ(iri_split_namespace_parts("abc"), (Parts{"", "abc"}));
}

TEST(CompactIriSplit, PrefixOrNone) {
  EXPECT_EQ(compact_iri_split("ex:a"), "ex");
  EXPECT_EQ(compact_iri_split("ex:/a"), "ex");
  EXPECT_EQ(compact_iri_split(":a"), std::nullopt);
  EXPECT_EQ(compact_iri_split("abc"), std::nullopt);
  EXPECT_EQ(compact_iri_split("http://x"), std::nullopt);
}

TEST(CurieCompact, LongestNamespaceThenFirstPrefix) {
  const PrefixMap nested{{"ex", "http://x/"}, {"exa", "http://x/a/"}};
  EXPECT_EQ(curie_compact("http://x/a/b", nested), "exa:b");
  EXPECT_EQ(curie_compact_for_turtle("http://x/a/b", nested), (TurtleCurie{"exa:b", 3}));

  const PrefixMap twins{{"b", "http://x/"}, {"a", "http://x/"}};
  EXPECT_EQ(curie_compact("http://x/y", twins), "a:y");
  EXPECT_EQ(curie_compact_for_turtle("http://x/y", twins), (TurtleCurie{"a:y", 1}));

  const PrefixMap ex{{"ex", "http://x/"}};
  EXPECT_EQ(curie_compact("http://x/", ex), "ex:");
  EXPECT_EQ(curie_compact("http://y/", ex), std::nullopt);
  EXPECT_EQ(curie_compact("http://x/a%20b", ex), "ex:a%20b");
}

TEST(CurieCompact, EmptyPrefixOnlyForTurtle) {
  const PrefixMap empty_prefix{{"", "http://x/"}};
  EXPECT_EQ(curie_compact("http://x/y", empty_prefix), std::nullopt);
  EXPECT_EQ(curie_compact_for_turtle("http://x/y", empty_prefix), (TurtleCurie{":y", 0}));
  const PrefixMap empty_namespace{{"e", ""}};
  EXPECT_EQ(curie_compact("http://x/y", empty_namespace), std::nullopt);
  EXPECT_EQ(curie_compact_for_turtle("http://x/y", empty_namespace), std::nullopt);
}

TEST(CurieCompactForTurtle, OnlyTurtleSafeLocalNames) {
  const PrefixMap ex{{"ex", "http://x/"}};
  for (const char* iri : {"http://x/", "http://x/a.", "http://x/-a", "http://x/a%20b",
                          "http://x/a/b", "http://x/\xC3\xA9"}) {
    EXPECT_EQ(curie_compact_for_turtle(iri, ex), std::nullopt) << iri;
  }
  EXPECT_EQ(curie_compact_for_turtle("http://x/1a", ex), (TurtleCurie{"ex:1a", 2}));
  EXPECT_EQ(curie_compact_for_turtle("http://x/_a.b-c", ex), (TurtleCurie{"ex:_a.b-c", 2}));
  // A shorter namespace still serves when the longer one leaves an unsafe local name.
  const PrefixMap nested{{"ex", "http://x/"}, {"exa", "http://x/a"}};
  EXPECT_EQ(curie_compact_for_turtle("http://x/a-b", nested), (TurtleCurie{"ex:a-b", 2}));
  EXPECT_EQ(curie_compact("http://x/a-b", nested), "exa:-b");
}

}  // namespace
}  // namespace korvan::iri
