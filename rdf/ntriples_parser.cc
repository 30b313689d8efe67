#include "rdf/ntriples_parser.h"

#include <limits>

#include "iri/parsed_iri.h"
#include "rdf/codec_error.h"
#include "rdf/text_parse_common.h"
#include "sparql-algebra/sparql_tokenizer.h"

namespace korvan::rdf {

const std::string_view kLineByteOrderMarkMessage =
    "line begins with U+FEFF ZERO WIDTH NO-BREAK SPACE (the UTF-8 byte order mark, bytes EF BB "
    "BF). It is a lawful PN_CHARS_BASE scalar INSIDE a token, but no production of the N-Triples "
    "/ N-Quads line grammar names a byte order mark: a statement begins at an IRIREF `<` or a "
    "blank node label `_:`, a comment at `#`, and WS is #x20 | #x9 | #xD | #xA. Remove the mark";

const std::string_view kMissingTerminatorMessage =
    "the statement terminator '.' is missing: `triple ::= subject predicate object '.'` (RDF 1.2 "
    "N-Triples §2.2) ends every statement with a '.', and the line ended without one";

namespace {

using sparql_algebra::SparqlToken;
using K = sparql_algebra::SparqlTokenKind;
using Err = lex::RdfDiagnostic;

bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The token cursor over one statement text.
class LineCursor {
 public:
  LineCursor(const std::vector<SparqlToken>& tokens, std::string_view line_text,
             size_t statement_offset, uint64_t line, const iri::BaseStack& bases)
      : tokens_(tokens),
        line_text_(line_text),
        statement_offset_(statement_offset),
        line_(line),
        bases_(bases) {}

  const SparqlToken* peek() const { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }
  void advance() { ++pos_; }
  bool exhausted() const { return pos_ >= tokens_.size(); }

  // Column of a byte offset within the statement text.
  uint32_t column(size_t offset) const { return column_of(line_text_, statement_offset_ + offset); }
  // Column of the current token, or just after the last token when none is left.
  uint32_t current_column() const {
    if (const SparqlToken* t = peek()) return column(t->start);
    return column(tokens_.empty() ? 0 : tokens_.back().end);
  }
  uint64_t line() const { return line_; }

  Err error_here(std::string message) const {
    return parse_error_at(std::move(message), line_, current_column());
  }

  std::expected<void, Err> expect(K kind) {
    const SparqlToken* t = peek();
    if (t != nullptr && t->kind == kind) {
      advance();
      return {};
    }
    return std::unexpected(
        error_here("expected " + sparql_algebra::sparql_token_debug_fmt(SparqlToken::punct(kind)) +
                   ", found " + sparql_algebra::sparql_token_debug_fmt_optional(t)));
  }

  std::expected<ParsedTerm, Err> term(uint32_t depth) {
    const SparqlToken* t = peek();
    if (t == nullptr) {
      return std::unexpected(error_here("unexpected token None"));
    }
    switch (t->kind) {
      case K::Iri: {
        // An absolute IRI stands as written; the column is computed only for a refusal.
        if (auto positions = iri::iri_parse_components(t->text.view());
            positions && positions->scheme) {
          advance();
          return ParsedTerm::iri(std::string(t->text.view()));
        }
        auto iri = resolve_iri_at(bases_, t->text.view(), line_, column(t->start));
        if (!iri) return std::unexpected(std::move(iri.error()));
        advance();
        return ParsedTerm::iri(std::move(*iri));
      }
      case K::BlankNodeLabel: {
        advance();
        return ParsedTerm::blank(std::string(t->text.view()));
      }
      case K::StringLit:
      case K::LongStringLit:
        return literal();
      case K::TripleOpen: {
        if (depth >= kMaxTermNesting) {
          return std::unexpected(nesting_limit_error(line_, column(t->start)));
        }
        advance();
        if (auto r = expect(K::LParen); !r) return std::unexpected(std::move(r.error()));
        auto s = term(depth + 1);
        if (!s) return s;
        auto p = term(depth + 1);
        if (!p) return p;
        auto o = term(depth + 1);
        if (!o) return o;
        if (auto r = expect(K::RParen); !r) return std::unexpected(std::move(r.error()));
        if (auto r = expect(K::TripleClose); !r) return std::unexpected(std::move(r.error()));
        return ParsedTerm::make_triple(std::move(*s), std::move(*p), std::move(*o));
      }
      default:
        return std::unexpected(
            error_here("unexpected token " + sparql_algebra::sparql_token_debug_fmt_optional(t)));
    }
  }

 private:
  std::expected<ParsedTerm, Err> literal() {
    const SparqlToken& str = tokens_[pos_];
    ParsedTerm lit = ParsedTerm::literal(std::string(str.text.view()));
    advance();
    const SparqlToken* next = peek();
    if (next == nullptr) return lit;
    if (next->kind == K::LangTag) {
      uint32_t col = column(next->start);
      auto split = split_language_direction(next->text.view(), line_, col);
      if (!split) return std::unexpected(std::move(split.error()));
      if (auto ok = check_language_tag(split->first, line_, col); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
      lit.language = std::string(split->first);
      if (split->second) lit.direction = std::string(*split->second);
      advance();
      return lit;
    }
    if (next->kind == K::HatHat) {
      size_t hat_end = next->end;
      advance();
      const SparqlToken* dt = peek();
      if (dt == nullptr || dt->kind != K::Iri) {
        uint32_t col = dt != nullptr ? column(dt->start) : column(hat_end);
        return std::unexpected(parse_error_at("datatype must be an IRI", line_, col));
      }
      uint32_t col = column(dt->start);
      auto iri = resolve_iri_at(bases_, dt->text.view(), line_, col);
      if (!iri) return std::unexpected(std::move(iri.error()));
      if (*iri == kRdfLangStringIri || *iri == kRdfDirLangStringIri) {
        return std::unexpected(parse_error_at(
            "literal cannot explicitly use the RDF language-string datatype", line_, col));
      }
      lit.datatype = std::move(*iri);
      advance();
    }
    return lit;
  }

  const std::vector<SparqlToken>& tokens_;
  std::string_view line_text_;
  size_t statement_offset_;
  uint64_t line_;
  const iri::BaseStack& bases_;
  size_t pos_ = 0;
};

// Subject and predicate of every triple term on the object path are checked.
std::expected<void, Err> check_object_triple_terms(const ParsedTerm& object, uint64_t line,
                                                   uint32_t column) {
  const ParsedTerm* t = &object;
  while (t->is_triple()) {
    const ParsedTriple& tr = *t->triple;
    if (!tr.s.is_iri() && !tr.s.is_blank()) {
      return std::unexpected(parse_error_at("invalid subject term", line, column));
    }
    if (!tr.p.is_iri())
      return std::unexpected(parse_error_at("predicate must be IRI", line, column));
    t = &tr.o;
  }
  return {};
}

}  // namespace

std::expected<std::vector<ParsedStatement>, lex::RdfDiagnostic> parse_ntriples_lines(
    std::string_view text, bool quads, uint64_t first_line, const iri::BaseStack& bases) {
  std::vector<ParsedStatement> out;
  auto r = parse_ntriples_lines_into(text, quads, first_line, bases,
                                     [&](ParsedStatement& st) { out.push_back(std::move(st)); });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

std::expected<void, lex::RdfDiagnostic> parse_ntriples_lines_into(
    std::string_view text, bool quads, uint64_t first_line, const iri::BaseStack& bases,
    const std::function<void(ParsedStatement&)>& sink) {
  std::vector<SparqlToken> tokens;
  std::vector<ParsedTerm> terms;
  terms.reserve(4);
  uint64_t line_no = first_line;
  std::string_view rest = text;
  while (std::optional<SourceLine> line = next_source_line(rest)) {
    if (auto ok = check_line_column_limit(line->text, line_no); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    std::string_view lt = line->text;
    size_t lead = 0;
    while (lead < lt.size() && is_blank_byte(lt[lead])) ++lead;
    size_t trail = lt.size();
    while (trail > lead && is_blank_byte(lt[trail - 1])) --trail;
    std::string_view st = lt.substr(lead, trail - lead);
    if (!st.empty() && st[0] != '#') {
      const uint32_t first_col = column_of(lt, lead);
      if (st.size() >= 3 && st.substr(0, 3) == "\xEF\xBB\xBF") {
        return std::unexpected(
            parse_error_at(std::string(kLineByteOrderMarkMessage), line_no, first_col));
      }
      if (auto lexed = sparql_algebra::sparql_tokenize_into(st, false, tokens); !lexed) {
        std::optional<uint64_t> at = lexed.error().offset();
        uint32_t col = at ? column_of(lt, lead + *at) : 1;
        return std::unexpected(
            parse_error_at(sparql_algebra::sparql_parse_error_fmt(lexed.error()), line_no, col));
      }
      LineCursor cur(tokens, lt, lead, line_no, bases);
      terms.clear();
      while (const SparqlToken* t = cur.peek()) {
        if (t->kind == K::Dot) break;
        auto term = cur.term(0);
        if (!term) return std::unexpected(std::move(term.error()));
        terms.push_back(std::move(*term));
      }
      if (cur.exhausted()) {
        return std::unexpected(
            parse_error_at(std::string(kMissingTerminatorMessage), line_no, cur.current_column()));
      }
      cur.advance();
      if (const SparqlToken* extra = cur.peek()) {
        return std::unexpected(cur.error_here(
            "unexpected token " + sparql_algebra::sparql_token_debug_fmt_optional(extra) +
            " after the statement terminator '.'; a line of this grammar holds at most one "
            "statement (`ntriplesDoc ::= triple? (EOL triple?)* EOL?`), so a second statement "
            "must begin on its own line"));
      }
      if (terms.size() != 3 && !(quads && terms.size() == 4)) {
        return std::unexpected(parse_error_at(std::string("expected ") + (quads ? "3 or 4" : "3") +
                                                  " terms, got " + std::to_string(terms.size()),
                                              line_no, first_col));
      }
      if (!terms[0].is_iri() && !terms[0].is_blank()) {
        return std::unexpected(parse_error_at("invalid subject term", line_no, first_col));
      }
      if (!terms[1].is_iri()) {
        return std::unexpected(parse_error_at("predicate must be IRI", line_no, first_col));
      }
      if (auto ok = check_object_triple_terms(terms[2], line_no, first_col); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
      ParsedStatement statement;
      if (terms.size() == 4) {
        if (!terms[3].is_iri() && !terms[3].is_blank()) {
          return std::unexpected(parse_error_at("invalid graph name term", line_no, first_col));
        }
        statement.graph = std::make_unique<ParsedTerm>(std::move(terms[3]));
      }
      statement.spo[0] = std::move(terms[0]);
      statement.spo[1] = std::move(terms[1]);
      statement.spo[2] = std::move(terms[2]);
      sink(statement);
    }
    if (line_no == std::numeric_limits<uint64_t>::max()) {
      return std::unexpected(
          codec_plain_error("native-codec-limit", "source line number exceeds u64::MAX"));
    }
    ++line_no;
  }
  return {};
}

}  // namespace korvan::rdf
