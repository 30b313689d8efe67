// The SPARQL tokenizer, shared by the SPARQL parsers and the RDF text readers.
//
// `sparql_tokenize` turns one UTF-8 source text into the complete list of its tokens before any
// parsing starts, or into the first lexical error (a `SparqlParseError` of kind Lex with the byte
// offset of the offending token). It knows no keywords (every bare word is a `Word` keeping its
// case) and no prefixes or bases (IRIs and prefixed names come out as raw text). White space
// (space, tab, CR, LF) and comments (`#` to the end of the line) separate tokens.
//
//   auto tokens = sparql_tokenize("<s> ex:p \"o\"@en .", /*allow_slash_in_local=*/false);
//   // Iri("s"), PrefixedName("ex", "p"), StringLit("o"), LangTag("en"), Dot
//
// Texts of tokens borrow the source unless decoding an escape changed them, so the source must
// outlive the tokens. `sparql_tokenize_into` reuses a caller's list, for readers that tokenize
// many small texts (one line at a time).
#ifndef KORVAN_SPARQL_ALGEBRA_SPARQL_TOKENIZER_H_
#define KORVAN_SPARQL_ALGEBRA_SPARQL_TOKENIZER_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lex/text/cow_text.h"
#include "sparql-algebra/sparql_parse_error.h"

namespace korvan::sparql_algebra {

// The 43 token kinds, in the order of their tags.
enum class SparqlTokenKind : uint8_t {
  Iri,
  PrefixedName,
  Variable,
  BlankNodeLabel,
  Anon,
  StringLit,
  LongStringLit,
  Integer,
  Decimal,
  Double,
  LangTag,
  Word,
  LBrace,
  RBrace,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Dot,
  Semicolon,
  Comma,
  Slash,
  Pipe,
  AnnotationOpen,
  AnnotationClose,
  Caret,
  Star,
  Plus,
  Minus,
  Bang,
  Question,
  Eq,
  NotEq,
  Lt,
  LtEq,
  Gt,
  GtEq,
  And,
  Or,
  HatHat,
  TripleOpen,
  TripleClose,
  Tilde,
};

// The kind's name, as debug renderings print it ("Iri", "TripleOpen").
std::string_view sparql_token_kind_name(SparqlTokenKind kind);

// True for the kinds that carry a text payload.
bool sparql_token_kind_has_text(SparqlTokenKind kind);

// One token with its byte offsets into the source: `start` of its first character, `end` just
// past its last one. `text` is the payload (for `PrefixedName` the local part); `prefix` is the
// prefix of a `PrefixedName` and empty otherwise.
struct SparqlToken {
  SparqlTokenKind kind = SparqlTokenKind::Dot;
  lex::CowText text;
  std::string_view prefix;
  size_t start = 0;
  size_t end = 0;

  static SparqlToken punct(SparqlTokenKind kind) {
    SparqlToken t;
    t.kind = kind;
    return t;
  }
  static SparqlToken with_text(SparqlTokenKind kind, std::string_view text) {
    SparqlToken t;
    t.kind = kind;
    t.text = lex::CowText::borrow(text);
    return t;
  }
};

// Tokenizes the whole text. `allow_slash_in_local` lets an unescaped '/' appear in the local
// part of a prefixed name (the Turtle/TriG reader sets it; SPARQL and N-Triples do not).
[[nodiscard]] std::expected<std::vector<SparqlToken>, SparqlParseError> sparql_tokenize(
    std::string_view text, bool allow_slash_in_local);

// As sparql_tokenize, appending to `out` after clearing it.
[[nodiscard]] std::expected<void, SparqlParseError> sparql_tokenize_into(
    std::string_view text, bool allow_slash_in_local, std::vector<SparqlToken>& out);

// Reads the tokens of one text one at a time, the same tokens and the same first error that
// sparql_tokenize gives, for readers that parse as they go and need no list of the whole text.
// The text must outlive the stream and its tokens.
//
//   SparqlTokenStream stream(text, /*allow_slash_in_local=*/true);
//   SparqlToken tok;
//   for (;;) {
//     auto more = stream.next(tok);
//     if (!more) return std::unexpected(more.error());
//     if (!*more) break;  // end of text
//     ...
//   }
class SparqlTokenStream {
 public:
  SparqlTokenStream(std::string_view text, bool allow_slash_in_local)
      : text_(text), allow_slash_in_local_(allow_slash_in_local) {}

  // Overwrites `out` with the next token and returns true, or returns false at the end of the
  // text; a lexical error as sparql_tokenize reports it (reading on after one is not meaningful).
  [[nodiscard]] std::expected<bool, SparqlParseError> next(SparqlToken& out);

 private:
  std::string_view text_;
  bool allow_slash_in_local_;
  size_t pos_ = 0;
};

// The debug rendering of a token: the kind name; for a text kind the name and the quoted text in
// parentheses (`Word("foo")`); for a prefixed name both texts, prefix first (`PrefixedName("ex",
// "p")`).
std::string sparql_token_debug_fmt(const SparqlToken& token);
// The rendering of an optional token: `None`, or `Some(` the rendering `)`.
std::string sparql_token_debug_fmt_optional(const SparqlToken* token);

// Two tokens match when their kinds agree and so do their texts (both texts of a prefixed name).
bool sparql_token_matches(const SparqlToken& a, const SparqlToken& b);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_SPARQL_TOKENIZER_H_
