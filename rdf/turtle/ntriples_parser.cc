#include "rdf/turtle/ntriples_parser.h"

#include <array>
#include <limits>
#include <string>

#include "base/internal_failure.h"
#include "base/try.h"
#include "iri/parsed_iri.h"
#include "rdf-core/dataset/dataset_validation.h"
#include "rdf/codec/codec_error.h"
#include "rdf/turtle/text_parse_common.h"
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

  [[nodiscard]] std::expected<void, Err> expect(K kind) {
    const SparqlToken* t = peek();
    if (t != nullptr && t->kind == kind) {
      advance();
      return {};
    }
    return std::unexpected(
        error_here("expected " + sparql_algebra::sparql_token_debug_fmt(SparqlToken::punct(kind)) +
                   ", found " + sparql_algebra::sparql_token_debug_fmt_optional(t)));
  }

  [[nodiscard]] std::expected<ParsedTerm, Err> term(uint32_t depth) {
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
        auto iri = KORVAN_TRY(resolve_iri_at(bases_, t->text.view(), line_, column(t->start)));
        advance();
        return ParsedTerm::iri(std::move(iri));
      }
      case K::BlankNodeLabel: {
        advance();
        return ParsedTerm::blank(std::string(t->text.view()));
      }
      case K::StringLit:
      case K::LongStringLit:
        return literal();
      case K::TripleOpen: {
        const uint32_t open_column = column(t->start);
        if (depth >= kMaxTermNesting) {
          return std::unexpected(nesting_limit_error(line_, open_column));
        }
        advance();
        KORVAN_TRY(expect(K::LParen));
        auto s = term(depth + 1);
        if (!s) return s;
        auto p = term(depth + 1);
        if (!p) return p;
        auto o = term(depth + 1);
        if (!o) return o;
        KORVAN_TRY(expect(K::RParen));
        KORVAN_TRY(expect(K::TripleClose));
        ParsedTerm triple = ParsedTerm::make_triple(std::move(*s), std::move(*p), std::move(*o));
        // Nested deeper than a dataset admits: refused here, where the place is known.
        if (triple.triple_height() > rdf_core::kTripleNestingLimit) {
          return std::unexpected(
              located(rdf_core::triple_nesting_limit_error(), line_, open_column));
        }
        return triple;
      }
      default:
        return std::unexpected(
            error_here("unexpected token " + sparql_algebra::sparql_token_debug_fmt_optional(t)));
    }
  }

 private:
  [[nodiscard]] std::expected<ParsedTerm, Err> literal() {
    const SparqlToken& str = tokens_[pos_];
    ParsedTerm lit = ParsedTerm::literal(std::string(str.text.view()));
    advance();
    const SparqlToken* next = peek();
    if (next == nullptr) return lit;
    if (next->kind == K::LangTag) {
      uint32_t col = column(next->start);
      const auto [language, direction] =
          KORVAN_TRY(split_language_direction(next->text.view(), line_, col));
      KORVAN_TRY(check_language_tag(language, line_, col));
      lit.language = std::string(language);
      if (direction) lit.direction = std::string(*direction);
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
      auto iri = KORVAN_TRY(resolve_iri_at(bases_, dt->text.view(), line_, col));
      if (iri == kRdfLangStringIri || iri == kRdfDirLangStringIri) {
        return std::unexpected(parse_error_at(
            "literal cannot explicitly use the RDF language-string datatype", line_, col));
      }
      lit.datatype = std::move(iri);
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
[[nodiscard]] std::expected<void, Err> check_object_triple_terms(const ParsedTerm& object,
                                                                 uint64_t line, uint32_t column) {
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

// Byte classes of the plain statement reader.
enum : uint8_t {
  kIriStop = 1,     // ends an IRI reference: controls, space, and "<>\"\\^`{|}"
  kLabelStart = 2,  // first byte of an ASCII blank node label: letters, digits, '_'
  kLabelMore = 4,   // later bytes: those and '-' ('.' is handled apart)
  kLangByte = 8,    // a language tag's bytes: letters, digits, '-'
  kStringStop = 16  // ends the plain run of a short string: '"', '\\', LF, CR
};

constexpr std::array<uint8_t, 256> make_reader_classes() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c <= 0x20; ++c) t[c] |= kIriStop;
  for (char c : std::string_view("\"<>\\^`{|}")) t[static_cast<uint8_t>(c)] |= kIriStop;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kLabelStart | kLabelMore | kLangByte;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kLabelStart | kLabelMore | kLangByte;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kLabelStart | kLabelMore | kLangByte;
  t['_'] |= kLabelStart | kLabelMore;
  t['-'] |= kLabelMore | kLangByte;
  for (char c : std::string_view("\"\\\n\r")) t[static_cast<uint8_t>(c)] |= kStringStop;
  return t;
}
constexpr std::array<uint8_t, 256> kReaderClass = make_reader_classes();

inline bool in_class(char c, uint8_t cls) {
  return (kReaderClass[static_cast<uint8_t>(c)] & cls) != 0;
}

// The statement set as the sink of the plain statement reader.
class SetSink {
 public:
  explicit SetSink(StatementInterner& interner) : in_(interner) {}

  static uint64_t hash_iri(std::string_view text) {
    return StatementInterner::hash_key({StatementTermKind::Iri, text, {}, {}, {}});
  }
  std::optional<StatementInterner::IriLookup> find_iri(std::string_view text, uint64_t hash) {
    return in_.find_iri(text, hash);
  }
  uint64_t intern_iri(std::string_view text, uint64_t hash) {
    return in_.intern_hashed({StatementTermKind::Iri, text, {}, {}, {}}, hash);
  }
  void mark_checked_iri(uint64_t index) { in_.mark_checked_iri(index); }
  uint64_t intern_blank(std::string_view label) {
    return in_.intern_key({StatementTermKind::Bnode, label, {}, {}, {}});
  }
  uint64_t intern_literal(std::string_view value, std::optional<std::string_view> language,
                          std::optional<std::string_view> direction,
                          std::optional<uint64_t> datatype) {
    return in_.intern_key({StatementTermKind::Literal, value, language, direction, datatype});
  }
  void add_row(uint64_t s, uint64_t p, uint64_t o, std::optional<uint64_t> g) {
    StatementRow row;
    row.subject = s;
    row.predicate = p;
    row.object = o;
    if (g) {
      row.has_graph = 1;
      row.graph = *g;
    }
    in_.add_row(row);
  }
  bool add_statement(const ParsedStatement& st) {
    in_.add_statement(st);
    return true;
  }
  bool stopped() const { return false; }

 private:
  StatementInterner& in_;
};

// The reader of plain statement lines: one forward pass over the bytes of a statement that
// uses only the common forms (absolute IRIs written without escapes, ASCII blank node labels,
// double-quoted short strings with character escapes, language tags, datatype IRIs), interning
// its terms straight from the input into `Sink` (a statement set or a load batch). Anything
// else, and every line that would fail, is left to the tokenizing parser, which then reads that
// line exactly as it always does; the reader interns nothing from a line it leaves, so term
// numbering is the same either way.
template <typename Sink>
class PlainLineReader {
 public:
  explicit PlainLineReader(Sink& sink) : in_(sink) {}

  // Reads and interns the statement text `st` (non-empty, trimmed); false when it must go to
  // the tokenizing parser instead.
  bool read(std::string_view st, bool quads) {
    p_ = st.data();
    end_ = p_ + st.size();
    int count = 0;
    for (;;) {
      skip_blanks();
      if (p_ == end_) return false;
      if (*p_ == '.') break;
      if (count == (quads ? 4 : 3)) return false;
      Term& t = terms_[count];
      // Subject and graph: IRI or blank node; predicate: IRI; object: any atom.
      const char c = *p_;
      if (c == '<') {
        if (!iri(t.value, t.found, t.hash)) return false;
        t.kind = StatementTermKind::Iri;
      } else if (c == '_' && count != 1) {
        if (!blank(t.value)) return false;
        t.kind = StatementTermKind::Bnode;
      } else if (c == '"' && count == 2) {
        if (!literal(t)) return false;
        t.kind = StatementTermKind::Literal;
      } else {
        return false;
      }
      ++count;
    }
    if (count < 3) return false;
    ++p_;  // the '.'
    skip_blanks();
    if (p_ != end_ && *p_ != '#') return false;
    // Every check passed: intern in the order of the tokenizing parser.
    const uint64_t s = intern(terms_[0]);
    const uint64_t p = intern(terms_[1]);
    const uint64_t o = intern(terms_[2]);
    std::optional<uint64_t> g;
    if (count == 4) g = intern(terms_[3]);
    in_.add_row(s, p, o, g);
    return true;
  }

 private:
  struct Term {
    StatementTermKind kind;
    std::string_view value;
    std::optional<uint64_t> found;  // an IRI's index when the sink holds it already
    uint64_t hash;                  // an IRI's key hash
    std::optional<std::string_view> language, direction;
    bool has_datatype;
    std::string_view datatype;
    std::optional<uint64_t> datatype_found;
    uint64_t datatype_hash;
  };

  void skip_blanks() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
  }

  // An IRI reference at '<' that is an absolute IRI without escapes; `found` its index when
  // the sink holds it.
  bool iri(std::string_view& text, std::optional<uint64_t>& found, uint64_t& hash) {
    const char* q = p_ + 1;
    while (q != end_ && !in_class(*q, kIriStop)) ++q;
    if (q == end_ || *q != '>') return false;
    text = std::string_view(p_ + 1, static_cast<size_t>(q - p_ - 1));
    p_ = q + 1;
    found.reset();
    hash = Sink::hash_iri(text);
    if (auto hit = in_.find_iri(text, hash)) {
      found = hit->index;
      if (hit->checked) return true;
    }
    auto positions = iri::iri_parse_components(text);
    return positions && positions->scheme;
  }

  bool blank(std::string_view& label) {
    if (end_ - p_ < 3 || p_[1] != ':' || !in_class(p_[2], kLabelStart)) return false;
    const char* q = p_ + 3;
    const char* good = q;
    while (q != end_) {
      if (*q == '.') {
        ++q;
      } else if (in_class(*q, kLabelMore)) {
        good = ++q;
      } else if (static_cast<uint8_t>(*q) >= 0x80) {
        return false;  // a label that may go on with non-ASCII name characters
      } else {
        break;
      }
    }
    label = std::string_view(p_ + 2, static_cast<size_t>(good - p_ - 2));
    p_ = good;
    return true;
  }

  bool literal(Term& t) {
    const char* q = p_ + 1;
    if (end_ - q >= 2 && q[0] == '"' && q[1] == '"') return false;  // a long string
    const char* content = q;
    while (q != end_ && !in_class(*q, kStringStop)) ++q;
    if (q == end_ || (*q != '"' && *q != '\\')) return false;
    if (*q == '"') {
      t.value = std::string_view(content, static_cast<size_t>(q - content));
    } else {
      scratch_.assign(content, static_cast<size_t>(q - content));
      for (;;) {
        while (q != end_ && !in_class(*q, kStringStop)) scratch_.push_back(*q++);
        if (q == end_ || *q == '\n' || *q == '\r') return false;
        if (*q == '"') break;
        if (end_ - q < 2) return false;
        char e;
        switch (q[1]) {
          case 't':
            e = '\t';
            break;
          case 'b':
            e = '\b';
            break;
          case 'n':
            e = '\n';
            break;
          case 'r':
            e = '\r';
            break;
          case 'f':
            e = '\f';
            break;
          case '"':
            e = '"';
            break;
          case '\'':
            e = '\'';
            break;
          case '\\':
            e = '\\';
            break;
          default:
            return false;  // \u, \U and faults go to the tokenizer
        }
        scratch_.push_back(e);
        q += 2;
      }
      t.value = scratch_;
    }
    p_ = q + 1;
    t.language.reset();
    t.direction.reset();
    t.has_datatype = false;
    if (p_ != end_ && *p_ == '@') {
      const char* tag = ++p_;
      while (p_ != end_ && in_class(*p_, kLangByte)) ++p_;
      if (p_ == tag) return false;
      return language(std::string_view(tag, static_cast<size_t>(p_ - tag)), t);
    }
    if (end_ - p_ >= 2 && p_[0] == '^' && p_[1] == '^') {
      p_ += 2;
      skip_blanks();
      if (p_ == end_ || *p_ != '<') return false;
      if (!iri(t.datatype, t.datatype_found, t.datatype_hash)) return false;
      if (t.datatype == kRdfLangStringIri || t.datatype == kRdfDirLangStringIri) return false;
      t.has_datatype = true;
    }
    return true;
  }

  // Splits and checks a language tag; tags checked before are remembered.
  bool language(std::string_view tag, Term& t) {
    bool known = false;
    for (const std::string& k : checked_tags_) {
      if (k == tag) {
        known = true;
        break;
      }
    }
    auto split = split_language_direction(tag, 0, 0);
    if (!split) return false;
    if (!known) {
      if (!check_language_tag(split->first, 0, 0)) return false;
      if (checked_tags_.size() < 32) checked_tags_.emplace_back(tag);
    }
    t.language = split->first;
    t.direction = split->second;
    return true;
  }

  uint64_t intern_iri(std::string_view text, const std::optional<uint64_t>& found, uint64_t hash) {
    uint64_t index = found ? *found : in_.intern_iri(text, hash);
    in_.mark_checked_iri(index);
    return index;
  }

  uint64_t intern(const Term& t) {
    switch (t.kind) {
      case StatementTermKind::Iri:
        return intern_iri(t.value, t.found, t.hash);
      case StatementTermKind::Literal: {
        std::optional<uint64_t> datatype;
        if (t.has_datatype) datatype = intern_iri(t.datatype, t.datatype_found, t.datatype_hash);
        return in_.intern_literal(t.value, t.language, t.direction, datatype);
      }
      default:
        return in_.intern_blank(t.value);
    }
  }

  Sink& in_;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  Term terms_[4];
  std::string scratch_;
  std::vector<std::string> checked_tags_;
};

}  // namespace

[[nodiscard]] std::expected<std::vector<ParsedStatement>, lex::RdfDiagnostic> parse_ntriples_lines(
    std::string_view text, bool quads, uint64_t first_line, const iri::BaseStack& bases) {
  std::vector<ParsedStatement> out;
  KORVAN_TRY(parse_ntriples_lines_into(text, quads, first_line, bases,
                                       [&](ParsedStatement& st) { out.push_back(std::move(st)); }));
  return out;
}

namespace {

// One statement text (`st`, starting at byte `lead` of the line `lt`) through the tokenizer:
// the statement, or the line's error.
[[nodiscard]] std::expected<ParsedStatement, Err> tokenized_statement(
    std::string_view lt, size_t lead, std::string_view st, uint64_t line_no, bool quads,
    const iri::BaseStack& bases, std::vector<SparqlToken>& tokens, std::vector<ParsedTerm>& terms) {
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
    auto term = KORVAN_TRY(cur.term(0));
    terms.push_back(std::move(term));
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
  KORVAN_TRY(check_object_triple_terms(terms[2], line_no, first_col));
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
  return statement;
}

// Walks the statement lines of `text`: `line_fn(line_text, lead, statement_text, line_no)`
// for every line that holds a statement; its error ends the walk.
template <typename LineFn>
[[nodiscard]] std::expected<void, Err> for_each_statement_line(std::string_view text,
                                                               uint64_t first_line,
                                                               LineFn&& line_fn) {
  uint64_t line_no = first_line;
  std::string_view rest = text;
  while (std::optional<SourceLine> line = next_source_line(rest)) {
    KORVAN_TRY(check_line_column_limit(line->text, line_no));
    std::string_view lt = line->text;
    size_t lead = 0;
    while (lead < lt.size() && is_blank_byte(lt[lead])) ++lead;
    size_t trail = lt.size();
    while (trail > lead && is_blank_byte(lt[trail - 1])) --trail;
    std::string_view st = lt.substr(lead, trail - lead);
    if (!st.empty() && st[0] != '#') {
      if (auto r = line_fn(lt, lead, st, line_no); !r) return r;
    }
    if (line_no == std::numeric_limits<uint64_t>::max()) {
      return std::unexpected(
          codec_plain_error("native-codec-limit", "source line number exceeds u64::MAX"));
    }
    ++line_no;
  }
  return {};
}

}  // namespace

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> parse_ntriples_lines_into(
    std::string_view text, bool quads, uint64_t first_line, const iri::BaseStack& bases,
    const std::function<void(ParsedStatement&)>& sink) {
  std::vector<SparqlToken> tokens;
  std::vector<ParsedTerm> terms;
  terms.reserve(4);
  return for_each_statement_line(text, first_line,
                                 [&](std::string_view lt, size_t lead, std::string_view st,
                                     uint64_t line_no) -> std::expected<void, Err> {
                                   auto statement = KORVAN_TRY(tokenized_statement(
                                       lt, lead, st, line_no, quads, bases, tokens, terms));
                                   sink(statement);
                                   return {};
                                 });
}

namespace {

// The one-pass reader first, the tokenizer for the other lines; `sink.add_statement` false
// ends the walk with `stop` (the sink cannot hold the statement).
template <typename Sink>
[[nodiscard]] std::expected<void, lex::RdfDiagnostic> parse_lines_to_sink(
    std::string_view text, bool quads, uint64_t first_line, const iri::BaseStack& bases,
    Sink& sink) {
  std::vector<SparqlToken> tokens;
  std::vector<ParsedTerm> terms;
  terms.reserve(4);
  PlainLineReader<Sink> reader(sink);
  return for_each_statement_line(
      text, first_line,
      [&](std::string_view lt, size_t lead, std::string_view st,
          uint64_t line_no) -> std::expected<void, Err> {
        if (reader.read(st, quads)) {
          if (sink.stopped()) {
            return std::unexpected(codec_plain_error("native-codec-stopped", "stopped"));
          }
          return {};
        }
        const auto statement =
            KORVAN_TRY(tokenized_statement(lt, lead, st, line_no, quads, bases, tokens, terms));
        if (!sink.add_statement(statement)) {
          return std::unexpected(codec_plain_error("native-codec-stopped", "stopped"));
        }
        return {};
      });
}

}  // namespace

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> parse_ntriples_lines_interned(
    std::string_view text, bool quads, uint64_t first_line, const iri::BaseStack& bases,
    StatementInterner& interner) {
  SetSink sink(interner);
  return parse_lines_to_sink(text, quads, first_line, bases, sink);
}

bool parse_ntriples_lines_batched(std::string_view text, bool quads, uint64_t first_line,
                                  const iri::BaseStack& bases, BatchInterner& batch) {
  try {
    return parse_lines_to_sink(text, quads, first_line, bases, batch).has_value() &&
           !batch.stopped();
  } catch (const base::InternalFailure&) {
    return false;
  }
}

}  // namespace korvan::rdf
