#include "sparql-algebra/sparql_tokenizer.h"

#include <gtest/gtest.h>

namespace korvan::sparql_algebra {
namespace {

std::string render(std::string_view text, bool slash = false) {
  auto tokens = sparql_tokenize(text, slash);
  if (!tokens) return "error: " + sparql_parse_error_fmt(tokens.error());
  std::string out;
  for (const SparqlToken& t : *tokens) {
    if (!out.empty()) out += ' ';
    out += sparql_token_debug_fmt(t);
  }
  return out;
}

TEST(SparqlTokenizer, TokenSequences) {
  struct Case {
    std::string_view text;
    std::string_view expected;
    bool slash = false;
  } cases[] = {
      {"", ""},
      {"  # only a comment\n\t", ""},
      {"<<( <a> <b> <c> )>>", R"(TripleOpen LParen Iri("a") Iri("b") Iri("c") RParen TripleClose)"},
      {"{| :p :o |} || |", R"(AnnotationOpen PrefixedName("", "p") PrefixedName("", "o"))"
                           R"( AnnotationClose Or Pipe)"},
      {"[ ] [ # c\n]", "Anon LBracket RBracket"},
      {"? ?1 $x", R"(Question Variable("1") Variable("x"))"},
      {"ex:a. ex:b\\. ex:c%41 ex: :x", R"(PrefixedName("ex", "a") Dot PrefixedName("ex", "b."))"
                                       R"( PrefixedName("ex", "c%41") PrefixedName("ex", ""))"
                                       R"( PrefixedName("", "x"))"},
      {"ex:a/b", R"(PrefixedName("ex", "a") Slash Word("b"))"},
      {"ex:a/b", R"(PrefixedName("ex", "a/b"))", true},
      {"\"a\\u0041\" 'b' '''c''d''' \"\"\"\"\"\"",
       R"(StringLit("aA") StringLit("b") LongStringLit("c''d") LongStringLit(""))"},
      {"<a\\u0042> < x <=> <= >= >> > ^^ ^",
       R"(Iri("aB") Lt Word("x") Iri("=") LtEq GtEq TripleClose Gt HatHat Caret)"},
      {"1. 1.e5 .5 1.5.6 2E+3 -4", R"(Integer("1") Dot Double("1.e5"))"
                                   R"( Decimal(".5") Decimal("1.5") Decimal(".6"))"
                                   R"( Double("2E+3") Minus Integer("4"))"},
      {"123.E+1 1.e-2 1.e 1.e+ .e5", R"(Double("123.E+1") Double("1.e-2") Integer("1") Dot)"
                                    R"( Word("e") Integer("1") Dot Word("e") Plus Dot Word("e5"))"},
      {"\"x\"@en--rtl _:b1. a", R"(StringLit("x") LangTag("en--rtl") BlankNodeLabel("b1") Dot)"
                                R"( Word("a"))"},
      {"! = != && ~", "Bang Eq NotEq And Tilde"},
      {"\xEF\xBB\xBFx", "Word(\"\\u{feff}x\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.text, c.slash), c.expected) << c.text;
}

TEST(SparqlTokenizer, LexicalErrors) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"<a> \"ab\ncd\"", "raw newline in short string literal"},
      {"x '''ab", "unterminated string literal"},
      {"\"a\\", "unterminated escape"},
      {"\"a\\q\"", "bad escape \\q"},
      {"\"\\uD800\"", "bad unicode escape"},
      {"a & b", "expected '&&'"},
      {"\"x\"@ en", "empty language tag"},
      {"$ x", "empty variable name after sigil"},
      {"_:-a",
       "a blank node label must begin with PN_CHARS_U or [0-9]: BLANK_NODE_LABEL ::= '_:' ( "
       "PN_CHARS_U | [0-9] ) ((PN_CHARS | '.')* PN_CHARS)?"},
      {"a\xC2\xA0"
       "b",
       "U+00A0 NO-BREAK SPACE cannot separate tokens: WS is #x20 | #x9 | #xD | #xA. Replace it "
       "with a space."},
      {"a \xE2\x80\x8B",
       "U+200B ZERO WIDTH SPACE is invisible and starts no token: PN_CHARS does not name it, and "
       "WS is #x20 | #x9 | #xD | #xA. Delete it."},
      {"a \f",
       "U+000C FORM FEED cannot separate tokens: WS is #x20 | #x9 | #xD | #xA. Replace it "
       "with a space."},
      {"%", "unexpected character '%'"},
  };
  for (const Case& c : cases) {
    auto r = sparql_tokenize(c.text, false);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message, c.expected) << c.text;
  }
  auto r = sparql_tokenize("<a>  \"x\ny\"", false);
  EXPECT_EQ(sparql_parse_error_fmt(r.error()),
            "SPARQL lex error at byte 5: raw newline in short string literal");
}

// Every byte value at every position of IRIs longer and shorter than one vector block: an IRI
// token exactly when the byte is outside the stop set.
TEST(SparqlTokenizer, IriStopBytesAtEveryPosition) {
  const std::string_view stops = "\"<>\\^`{|}";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool stop = b <= 0x20 || stops.find(c) != std::string_view::npos;
    for (size_t before : {0, 1, 7, 15, 16, 17, 31, 33}) {
      std::string text = "<" + std::string(before, 'a') + c + std::string(40 - before, 'b') + ">";
      auto tokens = sparql_tokenize(text, false);
      const bool iri = tokens && !tokens->empty() && (*tokens)[0].kind == SparqlTokenKind::Iri &&
                       (*tokens)[0].end == text.size();
      EXPECT_EQ(iri, !stop) << "byte " << b << " after " << before;
    }
  }
}

// Every byte value at every position of short strings longer and shorter than one vector
// block, in both quotes: the quote ends the string, a backslash escapes, LF and CR fail, and
// every other byte is content.
TEST(SparqlTokenizer, ShortStringStopBytesAtEveryPosition) {
  for (char q : {'"', '\''}) {
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      for (size_t before : {0, 1, 7, 15, 16, 17, 31, 33}) {
        std::string text = q + std::string(before, 'a') + c + std::string(40 - before, 'b') + q;
        if (c == q) text += q;  // the early end leaves an empty string behind the run of b
        auto tokens = sparql_tokenize(text, false);
        std::string where = "byte " + std::to_string(b) + " after " + std::to_string(before);
        if (c == '\n' || c == '\r') {
          ASSERT_FALSE(tokens.has_value()) << where;
          EXPECT_EQ(tokens.error().message, "raw newline in short string literal") << where;
          continue;
        }
        ASSERT_TRUE(tokens.has_value()) << where;
        ASSERT_FALSE(tokens->empty()) << where;
        const SparqlToken& t = (*tokens)[0];
        EXPECT_EQ(t.kind, SparqlTokenKind::StringLit) << where;
        // The quote ends the string early; "\b" decodes to one byte; anything else is content.
        const size_t expected = c == q ? before : c == '\\' ? 40 : 41;
        EXPECT_EQ(t.text.view().size(), expected) << where;
      }
    }
  }
}

TEST(SparqlTokenizer, OffsetsAndOwnership) {
  auto tokens = sparql_tokenize("<a> \"b\\n\"", false);
  ASSERT_TRUE(tokens.has_value());
  ASSERT_EQ(tokens->size(), 2u);
  EXPECT_EQ((*tokens)[0].start, 0u);
  EXPECT_EQ((*tokens)[0].end, 3u);
  EXPECT_TRUE((*tokens)[0].text.borrowed());
  EXPECT_EQ((*tokens)[1].start, 4u);
  EXPECT_EQ((*tokens)[1].end, 9u);
  EXPECT_FALSE((*tokens)[1].text.borrowed());
  EXPECT_EQ(sparql_token_debug_fmt_optional(nullptr), "None");
  EXPECT_EQ(sparql_token_debug_fmt_optional(&(*tokens)[0]), "Some(Iri(\"a\"))");
}

}  // namespace
}  // namespace korvan::sparql_algebra
