#include "sparql-algebra/sparql_parse_error.h"

#include <gtest/gtest.h>

namespace korvan::sparql_algebra {
namespace {

TEST(SparqlParseError, DisplayOfEachKind) {
  using K = SparqlParseErrorKind;
  struct Case {
    SparqlParseError error;
    std::string_view text;
  } cases[] = {
      {SparqlParseError::lex("bad unicode escape", 0),
       "SPARQL lex error at byte 0: bad unicode escape"},
      {SparqlParseError::syntax("m", 1234), "SPARQL syntax error at byte 1234: m"},
      {{K::Arity, "at least 2 arguments", "f", 17, 1},
       "SPARQL syntax error at byte 17: <f> takes at least 2 arguments, not 1"},
      {{K::InvalidIri, "why", "a\"b\t\u0301", 0, 0},
       "invalid IRI \"a\\\"b\\t\\u{301}\" in term position: why"},
      {{K::Unsupported, "X", {}, 0, 0},
       "unsupported SPARQL construct: X is outside the SPARQL 1.2 query language this processor "
       "implements"},
  };
  for (const Case& c : cases) EXPECT_EQ(sparql_parse_error_fmt(c.error), c.text);
}

}  // namespace
}  // namespace korvan::sparql_algebra
