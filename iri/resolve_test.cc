#include "iri/resolve.h"

#include <gtest/gtest.h>

#include <string>

#include "iri/base_scope.h"

namespace korvan::iri {
namespace {

ParsedIri parse(std::string_view text) {
  auto iri = iri_parse(text);
  if (!iri) ADD_FAILURE() << text << ": " << iri.error().message();
  return *std::move(iri);
}

// The normal and abnormal examples of RFC 3986 section 5.4, for a strict parser.
TEST(IriResolve, Rfc3986Examples) {
  const ParsedIri base = parse("http://a/b/c/d;p?q");
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  for (const auto& [reference, expected] : cases) {
    auto resolved = iri_resolve_against_base(base, reference);
    ASSERT_TRUE(resolved) << reference;
    EXPECT_EQ(resolved->text(), expected) << reference;
  }
}

TEST(IriResolve, FragmentsMergingAndAbsoluteReferences) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"http://a/b#f", "", "http://a/b"},
      {"http://a/b#f", "?x", "http://a/b?x"},
      {"http://a/b", "http://x/a/../b", "http://x/b"},
      {"http://h", "x", "http://h/x"},
      {"urn:x", "y", "urn:y"},
      {"http://h/a?q", "#f", "http://h/a?q#f"},
      // A path left beginning with "//" without an authority stays a path.
      {"s:/a", "..//g", "s:/.//g"},
      {"s:/a", "/.//g", "s:/.//g"},
      {"s:/a", "t:/.//g", "t:/.//g"},
  };
  for (const auto& [base, reference, expected] : cases) {
    auto resolved = iri_resolve_against_base(parse(base), reference);
    ASSERT_TRUE(resolved) << reference;
    EXPECT_EQ(resolved->text(), expected) << base << " + " << reference;
    EXPECT_TRUE(resolved->is_absolute());
  }
}

TEST(IriResolve, Errors) {
  EXPECT_EQ(iri_resolve_against_base(parse("a/b"), "c").error(),
            IriError::non_absolute_base("a/b"));
  EXPECT_EQ(iri_resolve_against_base(parse("http://h/"), "a b").error(),
            IriError::disallowed_char(1, U' '));
  EXPECT_EQ(iri_resolve_parsed_against_base(parse("x"), parse("y")).error(),
            IriError::non_absolute_base("x"));
  EXPECT_EQ(iri_require_absolute_base(parse("foo/")).error(), IriError::non_absolute_base("foo/"));
  EXPECT_EQ(iri_require_absolute_base(parse("s:x"))->text(), "s:x");
}

TEST(RemoveDotSegments, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/c/./../../g", "/a/g"},
      {"mid/content=5/../6", "mid/6"},
      {"/..", "/"},
      {"../x", "x"},
      {".", ""},
      {"", ""},
      {"/a/b/..", "/a/"},
      {"a/..", "/"},
      {"/a//../b", "/a/b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(remove_dot_segments(in), out) << in;
}

TEST(IriRelativize, ShortestReferenceThatResolvesBack) {
  const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
      {"http://x/a/d", "http://x/a/b/c", "../d"},     {"http://x/a/b/c", "http://x/a/b/c", ""},
      {"http://x/a/b/c?q", "http://x/a/b/c", "?q"},   {"http://x/a/b/c", "http://x/a/b/c?q", "c"},
      {"http://x/a/b/c#f", "http://x/a/b/c", "#f"},   {"http://x/a/b/", "http://x/a/b/c", "./"},
      {"http://x/a/e/f", "http://x/a/b/c", "../e/f"}, {"http://x/p:q", "http://x/", "./p:q"},
      {"http://x/a//b", "http://x/c", "a//b"},        {"https://x/a", "http://x/a", std::nullopt},
      {"http://y/a", "http://x/a", std::nullopt},     {"http://x", "http://x/y", std::nullopt},
  };
  for (const auto& [target, base, expected] : cases) {
    EXPECT_EQ(iri_relativize(parse(target), parse(base)), expected) << target << " vs " << base;
  }
}

TEST(BaseScope, InnermostBaseResolution) {
  BaseStack bases;
  EXPECT_EQ(iri_resolve_against_innermost_base(bases, "x").error(),
            IriError::relative_no_base("x"));
  EXPECT_EQ(iri_resolve_against_innermost_base(bases, "").error(), IriError::relative_no_base(""));
  EXPECT_EQ(iri_resolve_against_innermost_base(bases, "http://x/a/../b")->text(),
            "http://x/a/../b");
  EXPECT_EQ(iri_resolve_against_innermost_base(bases, "a b").error(),
            IriError::disallowed_char(1, U' '));

  ASSERT_TRUE(iri_scope_set_base(bases, "http://e/a/#top", BaseSource::caller_supplied()));
  EXPECT_EQ(iri_resolve_against_innermost_base(bases, "c")->text(), "http://e/a/c");
  EXPECT_EQ(iri_resolve_against_innermost_base(bases, "")->text(), "http://e/a/");
  // An absolute reference is taken as written, dot segments included.
  EXPECT_EQ(iri_resolve_against_innermost_base(bases, "http://x/a/../b")->text(),
            "http://x/a/../b");
}

TEST(BaseScope, SettingTheBase) {
  BaseStack bases;
  EXPECT_EQ(iri_scope_set_base(bases, "foo/", BaseSource::caller_supplied()).error(),
            IriError::non_absolute_base("foo/"));
  EXPECT_EQ(iri_scope_set_base(bases, "", BaseSource::caller_supplied()).error(),
            IriError::empty());
  EXPECT_TRUE(bases.empty());

  ASSERT_TRUE(iri_scope_set_base(bases, "http://e/a/", BaseSource::caller_supplied()));
  ASSERT_TRUE(iri_scope_set_base(bases, "b/", BaseSource::directive(3, 1)));
  ASSERT_EQ(bases.size(), 1u);
  EXPECT_EQ(bases.back().iri.text(), "http://e/a/b/");
  EXPECT_EQ(bases.back().source, BaseSource::directive(3, 1));

  // A failed directive leaves the stack as it was.
  EXPECT_FALSE(iri_scope_set_base(bases, "<bad>", BaseSource::directive(4, 1)));
  EXPECT_EQ(bases.back().iri.text(), "http://e/a/b/");
  EXPECT_EQ(bases.back().source, BaseSource::directive(3, 1));
}

TEST(BaseScope, RequireAbsoluteNamesTheBaseInScope) {
  BaseStack bases;
  EXPECT_EQ(iri_require_absolute_in_scope(bases, 0, "http://x/a/../b")->text(), "http://x/a/../b");
  EXPECT_EQ(iri_require_absolute_in_scope(bases, 0, "x").error(),
            IriError::not_absolute_by_grammar("x", std::nullopt));
  ASSERT_TRUE(iri_scope_set_base(bases, "http://e/", BaseSource::directive(3, 1)));
  EXPECT_EQ(iri_require_absolute_in_scope(bases, 1, "x").error(),
            IriError::not_absolute_by_grammar(
                "x", BaseContext{"http://e/", BaseSource::directive(3, 1)}));
  EXPECT_EQ(iri_require_absolute_in_scope(bases, 0, "").error(),
            IriError::not_absolute_by_grammar("", std::nullopt));
}

}  // namespace
}  // namespace korvan::iri
