#include "iri/iri_error.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan::iri {
namespace {

TEST(IriErrorMessage, ShowsInputQuotedWithHints) {
  struct Case {
    IriError error;
    std::string code;
    std::string message;
  };
  const Case cases[] = {
      {IriError::empty(), "iri-empty", "empty IRI/URI string"},
      {IriError::missing_scheme(), "iri-missing-scheme",
       "missing scheme; write the IRI in absolute form, with a scheme"},
      {IriError::bad_scheme("a b"), "iri-bad-scheme", R"(malformed scheme: "a b")"},
      {IriError::bad_percent_encoding(10), "iri-bad-percent-encoding",
       "malformed percent-encoding at byte 10"},
      {IriError::disallowed_char(10, U' '), "iri-disallowed-char",
       "disallowed character ' ' at byte 10"},
      {IriError::disallowed_char(3, U'\t'), "iri-disallowed-char",
       R"(disallowed character '\t' at byte 3)"},
      {IriError::bad_authority("trailing characters after IP-literal"), "iri-bad-authority",
       "malformed authority: trailing characters after IP-literal"},
      {IriError::non_absolute_base("foo/"), "iri-non-absolute-base",
       "base IRI is not absolute (no scheme): \"foo/\"; supply a base IRI that has a scheme, "
       "e.g. `http://example.org/base/`"},
      {IriError::relative_no_base("x"), "iri-relative-no-base",
       "relative IRI reference \"x\" cannot be resolved: no base IRI is in scope; add a base to "
       "the document (`@base`/`BASE` in Turtle-family syntaxes, `xml:base` in RDF/XML) or pass "
       "a base IRI to the API"},
      {IriError::not_absolute_by_grammar("x", std::nullopt), "iri-not-absolute-by-grammar",
       "relative IRI reference \"x\" is not permitted by this syntax (no base IRI is in scope); "
       "write the IRI in absolute form; this syntax admits no relative IRI reference, so "
       "supplying a base will not help"},
      {IriError::not_absolute_by_grammar(
           "x", BaseContext{"http://e/", BaseSource::directive(2, 1)}),
       "iri-not-absolute-by-grammar",
       "relative IRI reference \"x\" is not permitted by this syntax (the `@base` at line 2 "
       "column 1, <http://e/>, is in scope but is never applied here); write the IRI in absolute "
       "form; this syntax admits no relative IRI reference, so supplying a base will not help"},
      {IriError::not_absolute_by_grammar(
           "x", BaseContext{"http://e/", BaseSource::caller_supplied()}),
       "iri-not-absolute-by-grammar",
       "relative IRI reference \"x\" is not permitted by this syntax (the caller-supplied base, "
       "<http://e/>, is in scope but is never applied here); write the IRI in absolute form; "
       "this syntax admits no relative IRI reference, so supplying a base will not help"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(c.error.message(), c.message);
  }
}

TEST(BaseContextDisplay, NamesTheSource) {
  EXPECT_EQ(base_context_display(std::nullopt), "no base IRI is in scope");
  EXPECT_EQ(base_context_display(BaseContext{"http://e/", BaseSource::enclosing_scope()}),
            "the enclosing scope's base, <http://e/>, is in scope");
}

}  // namespace
}  // namespace korvan::iri
