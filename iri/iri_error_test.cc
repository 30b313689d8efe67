#include "iri/iri_error.h"

#include <gtest/gtest.h>

#include <string>

#include "lex/diagnostic.h"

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
      {IriError::not_absolute_by_grammar("x",
                                         BaseContext{"http://e/", BaseSource::directive(2, 1)}),
       "iri-not-absolute-by-grammar",
       "relative IRI reference \"x\" is not permitted by this syntax (the `@base` at line 2 "
       "column 1, <http://e/>, is in scope but is never applied here); write the IRI in absolute "
       "form; this syntax admits no relative IRI reference, so supplying a base will not help"},
      {IriError::not_absolute_by_grammar("x",
                                         BaseContext{"http://e/", BaseSource::caller_supplied()}),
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

TEST(IriErrorDiagnostic, CodeMessageIdentifierAndParameters) {
  const auto empty = iri_error_to_diagnostic(IriError::empty());
  EXPECT_EQ(empty.to_string(), "error iri-empty: empty IRI/URI string");
  EXPECT_FALSE(empty.location);
  EXPECT_FALSE(empty.detail);

  const IriError disallowed = IriError::disallowed_char(10, U' ');
  const auto d = iri_error_to_diagnostic(disallowed);
  EXPECT_EQ(d.severity, lex::DiagnosticSeverity::Error);
  EXPECT_EQ(d.code, "iri-disallowed-char");
  EXPECT_EQ(d.message, disallowed.message());
  ASSERT_TRUE(d.presentation);
  EXPECT_EQ(d.presentation->message_id, "iri-disallowed-char");
  EXPECT_EQ(d.presentation->english, d.message);
  const std::vector<lex::DiagnosticParameter> expected = {{"character", char32_t{U' '}},
                                                          {"offset", uint64_t{10}}};
  EXPECT_EQ(d.presentation->parameters, expected);
}

TEST(IriErrorDiagnostic, NotAbsoluteByGrammarByContext) {
  const BaseContext directive{"http://e/", BaseSource::directive(2, 1)};
  const std::tuple<std::optional<BaseContext>, const char*, size_t> cases[] = {
      {std::nullopt, "iri-not-absolute-by-grammar.absent", 1},
      {BaseContext{"http://e/", BaseSource::caller_supplied()},
       "iri-not-absolute-by-grammar.caller", 2},
      {directive, "iri-not-absolute-by-grammar.directive", 4},
      {BaseContext{"http://e/", BaseSource::enclosing_scope()},
       "iri-not-absolute-by-grammar.enclosing", 2},
  };
  for (const auto& [context, message_id, parameter_count] : cases) {
    const IriError e = IriError::not_absolute_by_grammar("x", context);
    const auto d = iri_error_to_diagnostic(e);
    EXPECT_EQ(d.code, "iri-not-absolute-by-grammar");
    EXPECT_EQ(d.presentation->message_id, message_id);
    EXPECT_EQ(d.presentation->parameters.size(), parameter_count);
    EXPECT_EQ(d.message, e.message());
  }
  const auto d = iri_error_to_diagnostic(IriError::not_absolute_by_grammar("x", directive));
  EXPECT_NE(d.message.find("the `@base` at line 2 column 1, <http://e/>, is in scope but is "
                           "never applied here)"),
            std::string::npos);
}

}  // namespace
}  // namespace korvan::iri
