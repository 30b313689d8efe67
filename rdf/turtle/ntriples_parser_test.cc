#include "rdf/turtle/ntriples_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "rdf/testing/parser_fuzz_check.h"

namespace korvan::rdf {
namespace {

// The display text of the first error, or "" with the statement count in `count`. The
// interning reader must agree.
std::string parse_error(std::string_view text, bool quads, size_t* count = nullptr) {
  iri::BaseStack bases;
  auto r = parse_ntriples_lines(text, quads, 1, bases);
  ParsedStatements set;
  StatementInterner interner(set);
  auto interned = parse_ntriples_lines_interned(text, quads, 1, bases, interner);
  EXPECT_EQ(interned.has_value(), r.has_value()) << text;
  if (!r) {
    if (!interned) {
      EXPECT_EQ(interned.error().to_string(), r.error().to_string());
    }
    return r.error().to_string();
  }
  EXPECT_EQ(set.rows.size() + set.triple_rows.size() > 0, !r->empty()) << text;
  if (count) *count = r->size();
  return "";
}

TEST(NTriplesParser, InterningReaderGivesTheTokenizedSet) {
  // Lines the one-pass reader takes and lines it leaves to the tokenizer, mixed, so that terms
  // first met on either road are numbered as the tokenizing parser numbers them.
  const std::string text =
      "<http://e.org/s> <http://e.org/p> \"plain\" .\n"
      "_:b.1 <http://e.org/p> \"a\\tb\\\"c\\\\\"@en-GB <http://e.org/g> .\n"
      "<http://e.org/s> <http://e.org/p> \"\\u00e9\"@fr--rtl .\n"
      "<http://e.org/s><http://e.org/p>\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>.#c\n"
      "<http://e.org/s> <http://e.org/p> \"1\" ^^ <http://www.w3.org/2001/XMLSchema#integer> .\n"
      "<rel> <http://e.org/p> <http://e.org/s> .\n"
      "_:x <http://e.org/q> <<( <http://e.org/s> <http://e.org/p> _:b.1 )>> .\n"
      "_:r <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> "
      "<<( _:x <http://e.org/p> \"t\" )>> .\n"
      "  <http://e.org/\\u0073> <http://e.org/p> 'single' <http://e.org/g> . \n"
      "<http://e.org/s> <http://e.org/p> \"\"\"long\"\"\" .\n"
      "_:\xC3\xA9 <http://e.org/p> \"\" .\n"
      "<http://e.org/s> <http://e.org/p> \"x\"@EN .\n";
  auto base = iri::iri_parse("http://base.org/dir/");
  ASSERT_TRUE(base);
  iri::BaseStack bases;
  bases.push_back(iri::ScopedBase{std::move(*base), iri::BaseSource::caller_supplied()});
  auto statements = parse_ntriples_lines(text, true, 1, bases);
  ASSERT_TRUE(statements) << statements.error().to_string();
  ParsedStatements tokenized;
  StatementInterner by_statement(tokenized);
  for (const ParsedStatement& st : *statements) by_statement.add_statement(st);
  ParsedStatements interned;
  StatementInterner by_line(interned);
  ASSERT_TRUE(parse_ntriples_lines_interned(text, true, 1, bases, by_line));
  EXPECT_EQ(fuzz::statement_set_text(interned), fuzz::statement_set_text(tokenized));
  EXPECT_EQ(interned.rows.size(), 11u);
}

TEST(NTriplesParser, AcceptedLines) {
  struct Case {
    std::string_view text;
    bool quads;
    size_t statements;
  } cases[] = {
      {"", false, 0},
      {"   \n\t# comment\n", false, 0},
      {"<urn:s> <urn:p> <urn:o> . # trailing comment\n", false, 1},
      {"<urn:s> <urn:p> 'single' .\r<urn:s> <urn:p> \"\"\"long\"\"\" .\r\n", false, 2},
      {"_:a <urn:p> \"x\"@en--ltr <urn:g> .", true, 1},
      {"<urn:s> <urn:p> <<( _:a <urn:q> <<( <urn:a> <urn:b> \"c\" )>> )>> .", false, 1},
  };
  for (const Case& c : cases) {
    size_t count = 99;
    EXPECT_EQ(parse_error(c.text, c.quads, &count), "") << c.text;
    EXPECT_EQ(count, c.statements) << c.text;
  }
}

TEST(NTriplesParser, RefusedLines) {
  struct Case {
    std::string text;
    bool quads;
    std::string expected;
  } cases[] = {
      {"<urn:s> <urn:p> <urn:o> <urn:g> .", false,
       "error native-codec-parse: expected 3 terms, got 4 at <unknown>:1:1"},
      {"<urn:s> <urn:p> <urn:o> . <urn:s> <urn:p> <urn:o> .", false,
       "error native-codec-parse: unexpected token Some(Iri(\"urn:s\")) after the statement "
       "terminator '.'; a line of this grammar holds at most one statement (`ntriplesDoc ::= "
       "triple? (EOL triple?)* EOL?`), so a second statement must begin on its own line at "
       "<unknown>:1:27"},
      {"\n  \"s\" <urn:p> <urn:o> .", false,
       "error native-codec-parse: invalid subject term at <unknown>:2:3"},
      {"<urn:s> _:p <urn:o> .", false,
       "error native-codec-parse: predicate must be IRI at <unknown>:1:1"},
      {"<urn:s> <urn:p> <urn:o> \"g\" .", true,
       "error native-codec-parse: invalid graph name term at <unknown>:1:1"},
      {"<urn:s> <urn:p> <<( <urn:a> <urn:b> <<( \"x\" <urn:b> <urn:c> )>> )>> .", false,
       "error native-codec-parse: invalid subject term at <unknown>:1:1"},
      {"<urn:s> <urn:p> \"x\"^^ex:t .", false,
       "error native-codec-parse: datatype must be an IRI at <unknown>:1:22"},
      {"<urn:s> <urn:p> \"x\"^^<" + std::string(kRdfDirLangStringIri) + "> .", false,
       "error native-codec-parse: literal cannot explicitly use the RDF language-string "
       "datatype at <unknown>:1:22"},
      {"<urn:s> <urn:p> \"x\"@en--up .", false,
       "error native-codec-parse: invalid literal base direction at <unknown>:1:20"},
      {"<urn:s> <urn:p> << <urn:a> <urn:b> <urn:c> >> .", false,
       "error native-codec-parse: expected LParen, found Some(Iri(\"urn:a\")) at <unknown>:1:20"},
      {"<urn:s> <urn:p> ex:o .", false,
       "error native-codec-parse: unexpected token Some(PrefixedName(\"ex\", \"o\")) at "
       "<unknown>:1:17"},
      {"<urn:s> <urn:p> <o> .", false,
       "error iri-relative-no-base: relative IRI reference \"o\" cannot be resolved: no base IRI "
       "is in scope; add a base to the document (`@base`/`BASE` in Turtle-family syntaxes, "
       "`xml:base` in RDF/XML) or pass a base IRI to the API at <unknown>:1:17"},
      {"<urn:s> <urn:p> \"é\" \"", false,
       "error native-codec-parse: SPARQL lex error at byte 21: unterminated string literal at "
       "<unknown>:1:21"},
      {"<urn:s> <urn:p> <urn:o>", false,
       "error native-codec-parse: " + std::string(kMissingTerminatorMessage) +
           " at <unknown>:1:24"},
      {"\n \xEF\xBB\xBF<urn:s> <urn:p> <urn:o> .", false,
       "error native-codec-parse: " + std::string(kLineByteOrderMarkMessage) + " at <unknown>:2:2"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.text, c.quads), c.expected) << c.text;
  EXPECT_EQ(kLineByteOrderMarkMessage.size(), 361u);
  EXPECT_EQ(kMissingTerminatorMessage.size(), 172u);
}

TEST(NTriplesParser, NestingLimit) {
  auto nested = [](int n) {
    std::string t = "<urn:s> <urn:p> ";
    for (int i = 0; i < n; ++i) t += "<<( <urn:a> <urn:b> ";
    t += "<urn:c>";
    for (int i = 0; i < n; ++i) t += " )>>";
    return t + " .";
  };
  // A dataset admits 16 levels: the outermost triple term of 17 is refused where it opens.
  EXPECT_EQ(parse_error(nested(16), false), "");
  EXPECT_EQ(parse_error(nested(17), false),
            "error rdf-ir-triple-nesting-limit: triple-term nesting depth exceeds the limit of 16 "
            "at <unknown>:1:17");
  EXPECT_NE(parse_error(nested(129), false).find("term nesting exceeds the parser limit of 128"),
            std::string::npos);
}

}  // namespace
}  // namespace korvan::rdf
