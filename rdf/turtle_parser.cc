#include "rdf/turtle_parser.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hash/fixed_hash.h"
#include "hash/flat_hash_map.h"
#include "iri/iri_error.h"
#include "iri/parsed_iri.h"
#include "lex/internal_failure.h"
#include "lex/source_position.h"
#include "rdf/codec_error.h"
#include "rdf/text_parse_common.h"
#include "sparql-algebra/sparql_tokenizer.h"

namespace korvan::rdf {

const std::string_view kDocumentByteOrderMarkMessage =
    "document begins with U+FEFF ZERO WIDTH NO-BREAK SPACE (the UTF-8 byte order mark, bytes EF "
    "BB BF). It is a lawful PN_CHARS_BASE scalar INSIDE a token, but no production of the "
    "Turtle/TriG grammar names a byte order mark: a statement begins at a directive (`@prefix`, "
    "`@base`, `PREFIX`, `BASE`), at a subject term (`<`, a prefixed name, `_:`, `[`, `(`) or — in "
    "TriG — at `GRAPH` or `{`, and WS is #x20 | #x9 | #xD | #xA. Remove the mark";

std::string counter_blank_label(std::string_view prefix, uint64_t n) {
  static constexpr char kCrockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string out(prefix);
  out.append(13, '0');
  char digits[13];
  for (int i = 12; i >= 1; --i) {
    digits[i] = kCrockford[n & 31];
    n >>= 5;
  }
  digits[0] = kCrockford[n & 15];
  out.append(digits, 13);
  return out;
}

namespace {

using sparql_algebra::SparqlToken;
using K = sparql_algebra::SparqlTokenKind;
using Err = lex::RdfDiagnostic;
template <class T>
using Result = std::expected<T, Err>;

constexpr std::string_view kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";
constexpr std::string_view kXsdDecimal = "http://www.w3.org/2001/XMLSchema#decimal";
constexpr std::string_view kXsdDouble = "http://www.w3.org/2001/XMLSchema#double";
constexpr std::string_view kXsdBoolean = "http://www.w3.org/2001/XMLSchema#boolean";

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

ParsedTerm vocabulary_term(std::string_view local) {
  std::string text(kRdfNamespace);
  text += local;
  if (!iri::iri_parse_components(text)) {
    lex::throw_internal_failure("grammar vocabulary IRI is well-formed");
  }
  return ParsedTerm::iri(std::move(text));
}

class TurtleParser {
 public:
  TurtleParser(std::string_view text, iri::BaseStack& bases, bool trig,
               std::span<const std::pair<std::string, std::string>> initial_prefixes,
               const TurtleStatementSink* sink = nullptr)
      : text_(text),
        bases_(bases),
        trig_(trig),
        initial_prefixes_(initial_prefixes),
        stream_(text, true),
        sink_(sink) {
    prefix_table_.try_emplace(std::string("rdf"), std::string(kRdfNamespace));
    rdf_type_ = vocabulary_term("type");
    rdf_first_ = vocabulary_term("first");
    rdf_rest_ = vocabulary_term("rest");
    rdf_nil_ = vocabulary_term("nil");
    rdf_reifies_ = vocabulary_term("reifies");
  }

  Result<void> run() {
    if (text_.size() >= 3 && text_.substr(0, 3) == "\xEF\xBB\xBF") {
      return std::unexpected(parse_error_at(std::string(kDocumentByteOrderMarkMessage), 1, 1));
    }
    if (auto seeded = seed_prefixes(); !seeded) return seeded;
    if (auto chosen = choose_blank_prefix(); !chosen) return chosen;
    while (!done()) {
      if (auto r = statement(); !r) return first_error(std::move(r.error()));
    }
    if (lex_error_) return lex_failure();
    return {};
  }

  // Whether the parse failed on a lexical error: such an error is reported before any statement
  // is read, so the caller's state is left as it was before the parse.
  bool failed_lexing() const { return lex_failed_; }

  std::vector<ParsedStatement> statements;
  std::vector<ParsedTerm> graph_names;
  std::map<std::string, std::string> declared;

 private:
  // ---- Tokens and locations ----

  // Tokens are read from the stream as the grammar reaches them and kept in a small ring: the
  // grammar looks at most two tokens ahead and holds on to a token for at most a few steps
  // after passing it, so the ring never overwrites a token still in use.
  //
  // A lexical error anywhere in the text outranks every grammar error, as if the whole text had
  // been tokenized first: a grammar error is reported only after the rest of the text is known
  // to tokenize.

  // Reads tokens up to number `index`; false when the text ends (or fails to tokenize) first.
  bool fill(size_t index) {
    while (lexed_ <= index) {
      if (stream_done_) return false;
      SparqlToken& slot = window_[lexed_ & (kWindow - 1)];
      auto more = stream_.next(slot);
      if (!more || !*more) {
        if (!more) lex_error_ = std::move(more.error());
        stream_done_ = true;
        return false;
      }
      last_end_ = slot.end;
      ++lexed_;
    }
    return true;
  }
  const SparqlToken& token_at(size_t index) const { return window_[index & (kWindow - 1)]; }

  bool done() { return !fill(pos_); }
  const SparqlToken* peek(size_t ahead = 0) {
    return fill(pos_ + ahead) ? &token_at(pos_ + ahead) : nullptr;
  }
  bool at(K kind) { return fill(pos_) && token_at(pos_).kind == kind; }

  Err lex_error_diagnostic(const sparql_algebra::SparqlParseError& e) {
    auto [line, col] = locate(e.offset().value_or(0));
    return parse_error_at(sparql_algebra::sparql_parse_error_fmt(e), line, col);
  }
  std::unexpected<Err> lex_failure() {
    lex_failed_ = true;
    return std::unexpected(lex_error_diagnostic(*lex_error_));
  }
  // The error a failed statement reports: the grammar error `e`, or the first lexical error of
  // the text when there is one.
  std::unexpected<Err> first_error(Err e) {
    if (!lex_error_ && !stream_done_) {
      sparql_algebra::SparqlToken rest;
      for (;;) {
        auto more = stream_.next(rest);
        if (!more) lex_error_ = std::move(more.error());
        if (!more || !*more) break;
      }
      stream_done_ = true;
    }
    if (lex_error_) return lex_failure();
    return std::unexpected(std::move(e));
  }

  std::pair<uint64_t, uint32_t> locate(size_t offset) {
    if (!line_index_) line_index_ = lex::line_index_new(text_);
    lex::SourcePosition p = lex::line_index_locate_checked(*line_index_, text_, offset);
    return {p.line, p.column};
  }
  size_t current_offset() {
    if (!done()) return token_at(pos_).start;
    return last_end_;
  }
  std::pair<uint64_t, uint32_t> current_location() { return locate(current_offset()); }

  Err error_at_offset(std::string message, size_t offset) {
    auto [line, col] = locate(offset);
    return parse_error_at(std::move(message), line, col);
  }
  Err error_here(std::string message) {
    return error_at_offset(std::move(message), current_offset());
  }
  Err located_error(Err d, size_t offset) {
    auto [line, col] = locate(offset);
    return located(std::move(d), line, col);
  }

  static std::string render(const SparqlToken* t) {
    return sparql_algebra::sparql_token_debug_fmt_optional(t);
  }

  Result<void> expect(K kind) {
    if (at(kind)) {
      ++pos_;
      return {};
    }
    return std::unexpected(
        error_here("expected " + sparql_algebra::sparql_token_debug_fmt(SparqlToken::punct(kind)) +
                   ", found " + render(peek())));
  }

  // ---- Blank nodes ----

  // The prefix with the fewest leading underscores that no label of the document begins with.
  // Since the plain prefix itself does not begin with '_', a label begins with it behind m
  // underscores exactly when the label has m leading underscores followed by the plain prefix,
  // so one pass over the tokens finds every count that clashes (a search that rescanned the
  // tokens per added underscore took time quadratic in the document). Labels are slices of the
  // text, so a text that never holds the plain prefix needs no pass at all; the pass, when made,
  // also meets a lexical error before any statement is read.
  Result<void> choose_blank_prefix() {
    static_assert(!kBlankLabelPrefix.starts_with('_'));
    blank_prefix_ = std::string(kBlankLabelPrefix);
    if (text_.find(kBlankLabelPrefix) == std::string_view::npos) return {};
    std::vector<bool> clashes;  // by count of leading underscores
    sparql_algebra::SparqlTokenStream all(text_, true);
    SparqlToken t;
    for (;;) {
      auto more = all.next(t);
      if (!more) {
        lex_error_ = std::move(more.error());
        return lex_failure();
      }
      if (!*more) break;
      if (t.kind != K::BlankNodeLabel) continue;
      std::string_view label = t.text.view();
      size_t underscores = label.find_first_not_of('_');
      if (underscores == std::string_view::npos) continue;
      if (!label.substr(underscores).starts_with(kBlankLabelPrefix)) continue;
      if (clashes.size() <= underscores) clashes.resize(underscores + 1, false);
      clashes[underscores] = true;
    }
    size_t underscores = 0;
    while (underscores < clashes.size() && clashes[underscores]) ++underscores;
    blank_prefix_ = std::string(underscores, '_');
    blank_prefix_ += kBlankLabelPrefix;
    return {};
  }
  ParsedTerm fresh_blank() {
    return ParsedTerm::blank(counter_blank_label(blank_prefix_, blank_counter_++));
  }

  // ---- Emission ----

  // Hands the statement to the sink when there is one (which reads the terms in place, so the
  // subject and predicate shared by a predicate-object list are never copied), else keeps it.
  void push_statement(const ParsedTerm& s, const ParsedTerm& p, const ParsedTerm& o,
                      const ParsedTerm* g) {
    if (sink_ != nullptr) {
      (*sink_)(s, p, o, g);
      return;
    }
    ParsedStatement st;
    st.spo[0] = s;
    st.spo[1] = p;
    st.spo[2] = o;
    if (g != nullptr) st.graph = std::make_unique<ParsedTerm>(*g);
    statements.push_back(std::move(st));
  }
  void push_reifier_statement(const ParsedTerm& r, const ParsedTerm& s, const ParsedTerm& p,
                              const ParsedTerm& o, const ParsedTerm* g) {
    push_statement(r, rdf_reifies_, ParsedTerm::make_triple(s, p, o), g);
  }

  // ---- Document level ----

  Result<void> statement() {
    const SparqlToken& t = token_at(pos_);
    if (t.kind == K::Word) {
      std::string_view w = t.text.view();
      if (ascii_iequals(w, "base")) {
        ++pos_;
        return base_directive(false);
      }
      if (ascii_iequals(w, "graph")) {
        ++pos_;
        if (!trig_) return std::unexpected(error_here("Turtle input cannot contain GRAPH blocks"));
        auto name = term(nullptr, 0);
        if (!name) return std::unexpected(std::move(name.error()));
        if (auto r = expect(K::LBrace); !r) return r;
        return graph_block(&*name);
      }
      if (ascii_iequals(w, "prefix")) {
        ++pos_;
        return prefix_directive(false);
      }
      if (ascii_iequals(w, "version")) {
        ++pos_;
        return version_directive();
      }
    } else if (t.kind == K::LangTag) {
      std::string_view w = t.text.view();
      if (w == "version") {
        ++pos_;
        if (auto r = version_directive(); !r) return r;
        return expect(K::Dot);
      }
      if (w == "prefix") {
        ++pos_;
        return prefix_directive(true);
      }
      if (w == "base") {
        ++pos_;
        return base_directive(true);
      }
    } else if (t.kind == K::LBrace) {
      if (!trig_) return std::unexpected(error_here("Turtle input cannot contain graph blocks"));
      ++pos_;
      return graph_block(nullptr);
    }
    // A triples statement.
    auto subject = term(nullptr, 0);
    if (!subject) return std::unexpected(std::move(subject.error()));
    if (at(K::LBrace)) {
      ++pos_;
      if (!trig_) return std::unexpected(error_here("Turtle input cannot contain graph blocks"));
      return graph_block(&*subject);
    }
    if (at(K::Dot)) {
      ++pos_;
      return {};
    }
    if (auto r = predicate_object_list(*subject, nullptr, 0); !r) return r;
    return expect(K::Dot);
  }

  // Takes an `Iri` token and returns its raw text; notes its offset.
  Result<std::string_view> expect_iriref(size_t& offset) {
    offset = current_offset();
    const SparqlToken* t = peek();
    if (t == nullptr || t->kind != K::Iri) {
      std::string found = render(t);
      if (t != nullptr) ++pos_;
      return std::unexpected(error_at_offset("expected an IRIREF, found " + found, offset));
    }
    ++pos_;
    return t->text.view();
  }

  Result<void> prefix_directive(bool at_form) {
    size_t offset = current_offset();
    const SparqlToken* t = peek();
    if (t == nullptr || t->kind != K::PrefixedName || !t->text.view().empty()) {
      std::string found = render(t);
      if (t != nullptr) ++pos_;
      return std::unexpected(
          error_at_offset("expected a prefix namespace, found " + found, offset));
    }
    ++pos_;
    std::string prefix(t->prefix);
    size_t iri_offset;
    auto text = expect_iriref(iri_offset);
    if (!text) return std::unexpected(std::move(text.error()));
    auto resolved = iri::iri_resolve_against_innermost_base(bases_, *text);
    if (!resolved) {
      return std::unexpected(
          located_error(iri::iri_error_to_diagnostic(resolved.error()), iri_offset));
    }
    declared[prefix] = resolved->text();
    prefix_table_.insert_or_assign(prefix, resolved->text());
    if (at_form) return expect(K::Dot);
    if (at(K::Dot)) ++pos_;
    return {};
  }

  // Enters the caller's prefixes as data: each namespace is resolved against the base like a
  // declared one, but never becomes document text, so no namespace can add statements.
  Result<void> seed_prefixes() {
    for (const auto& [prefix, ns] : initial_prefixes_) {
      auto resolved = iri::iri_resolve_against_innermost_base(bases_, ns);
      if (!resolved) {
        lex::RdfDiagnostic d = iri::iri_error_to_diagnostic(resolved.error());
        d.message = "invalid namespace of prefix " + prefix + ": " + d.message;
        d.presentation.reset();
        return std::unexpected(std::move(d));
      }
      prefix_table_.insert_or_assign(prefix, resolved->text());
    }
    return {};
  }

  Result<void> base_directive(bool at_form) {
    size_t offset;
    auto text = expect_iriref(offset);
    if (!text) return std::unexpected(std::move(text.error()));
    auto [line, col] = locate(offset);
    if (auto r = iri::iri_scope_set_base(bases_, *text, iri::BaseSource::directive(line, col));
        !r) {
      return std::unexpected(located(iri::iri_error_to_diagnostic(r.error()), line, col));
    }
    if (at_form) return expect(K::Dot);
    if (at(K::Dot)) ++pos_;
    return {};
  }

  Result<void> version_directive() {
    size_t offset = current_offset();
    const SparqlToken* t = peek();
    if (t != nullptr) ++pos_;
    if (t != nullptr && t->kind == K::StringLit) return {};
    if (t != nullptr && t->kind == K::LongStringLit) {
      return std::unexpected(error_at_offset(
          "version directive needs a single-line string, found a triple-quoted string", offset));
    }
    return std::unexpected(
        error_at_offset("version directive needs a string, found " + render(t), offset));
  }

  Result<void> graph_block(const ParsedTerm* name) {
    if (name != nullptr && !name->is_iri() && !name->is_blank()) {
      return std::unexpected(error_here("graph block name must be an IRI or blank node"));
    }
    if (name != nullptr) graph_names.push_back(*name);
    for (;;) {
      if (done()) return std::unexpected(error_here("unterminated graph block"));
      if (at(K::RBrace)) {
        ++pos_;
        return {};
      }
      auto subject = term(name, 0);
      if (!subject) return std::unexpected(std::move(subject.error()));
      if (!done() && !at(K::Dot) && !at(K::RBrace)) {
        if (auto r = predicate_object_list(*subject, name, 0); !r) return r;
      }
      if (at(K::Dot)) {
        ++pos_;
        continue;
      }
      if (at(K::RBrace)) continue;
      return std::unexpected(error_here("expected '.' to terminate statement in graph block"));
    }
  }

  // ---- Statements grammar ----

  Result<ParsedTerm> verb(uint32_t depth) {
    const SparqlToken* t = peek();
    if (t != nullptr && t->kind == K::Word && t->text.view() == "a") {
      ++pos_;
      return rdf_type_;
    }
    return term(nullptr, depth);
  }

  static bool starts_reifier_term(const SparqlToken* t) {
    return t != nullptr && (t->kind == K::Iri || t->kind == K::PrefixedName ||
                            t->kind == K::BlankNodeLabel || t->kind == K::Anon);
  }

  Result<void> predicate_object_list(const ParsedTerm& subject, const ParsedTerm* g,
                                     uint32_t depth) {
    if (depth >= kMaxTermNesting) {
      auto [line, col] = current_location();
      return std::unexpected(nesting_limit_error(line, col));
    }
    const uint32_t d = depth + 1;
    for (;;) {
      auto p = verb(d);
      if (!p) return std::unexpected(std::move(p.error()));
      const bool reifies_verb = p->is_iri() && p->value == kRdfReifiesIri;
      for (;;) {
        Result<ParsedTerm> o =
            (reifies_verb && at(K::TripleOpen)) ? reifies_object(g, d) : term(g, d);
        if (!o) return std::unexpected(std::move(o.error()));
        push_statement(subject, *p, *o, g);
        std::optional<ParsedTerm> pending;
        while (at(K::Tilde) || at(K::AnnotationOpen)) {
          if (at(K::Tilde)) {
            ++pos_;
            ParsedTerm r;
            if (starts_reifier_term(peek())) {
              auto rr = term(g, d);
              if (!rr) return std::unexpected(std::move(rr.error()));
              r = std::move(*rr);
            } else {
              r = fresh_blank();
            }
            push_reifier_statement(r, subject, *p, *o, g);
            pending = std::move(r);
          } else {
            ++pos_;
            ParsedTerm r;
            if (pending) {
              r = std::move(*pending);
            } else {
              r = fresh_blank();
              push_reifier_statement(r, subject, *p, *o, g);
            }
            pending.reset();
            if (auto rr = predicate_object_list(r, g, d); !rr) return rr;
            if (auto rr = expect(K::AnnotationClose); !rr) return rr;
          }
        }
        if (at(K::Comma)) {
          ++pos_;
          continue;
        }
        break;
      }
      if (!at(K::Semicolon)) return {};
      while (at(K::Semicolon)) ++pos_;
      if (done()) continue;
      if (at(K::Dot) || at(K::RBracket) || at(K::RBrace) || at(K::AnnotationClose)) return {};
    }
  }

  // The object after `rdf:reifies` at `<<`: a triple term in either bracket form.
  Result<ParsedTerm> reifies_object(const ParsedTerm* g, uint32_t d) {
    ++pos_;
    bool paren = at(K::LParen);
    if (paren) ++pos_;
    auto t = quoted_triple_parts(g, d);
    if (!t) return std::unexpected(std::move(t.error()));
    if (paren) {
      if (auto r = expect(K::RParen); !r) return std::unexpected(std::move(r.error()));
    }
    if (auto r = expect(K::TripleClose); !r) return std::unexpected(std::move(r.error()));
    return ParsedTerm::make_triple(std::move(t->s), std::move(t->p), std::move(t->o));
  }

  // The subject, predicate and object of a quoted or reified triple.
  struct TripleParts {
    ParsedTerm s, p, o;
  };
  Result<TripleParts> quoted_triple_parts(const ParsedTerm* g, uint32_t d) {
    auto s = quoted_triple_part(g, d);
    if (!s) return std::unexpected(std::move(s.error()));
    auto p = verb(d);
    if (!p) return std::unexpected(std::move(p.error()));
    auto o = quoted_triple_part(g, d);
    if (!o) return std::unexpected(std::move(o.error()));
    return TripleParts{std::move(*s), std::move(*p), std::move(*o)};
  }

  Result<ParsedTerm> quoted_triple_part(const ParsedTerm* g, uint32_t d) {
    if (at(K::LParen)) {
      const SparqlToken* next = peek(1);
      if (next == nullptr || next->kind != K::RParen) {
        return std::unexpected(error_here("RDF collection is not allowed inside a quoted triple"));
      }
    } else if (at(K::LBracket)) {
      return std::unexpected(
          error_here("blank-node property list is not allowed inside a quoted triple"));
    }
    return term(g, d);
  }

  Result<ParsedTerm> reified_triple(const ParsedTerm* g, uint32_t d) {
    ++pos_;
    auto t = quoted_triple_parts(g, d);
    if (!t) return std::unexpected(std::move(t.error()));
    ParsedTerm r;
    if (at(K::Tilde)) {
      ++pos_;
      if (starts_reifier_term(peek())) {
        auto rr = term(g, d);
        if (!rr) return rr;
        r = std::move(*rr);
      } else {
        r = fresh_blank();
      }
    } else {
      r = fresh_blank();
    }
    if (auto e = expect(K::TripleClose); !e) return std::unexpected(std::move(e.error()));
    push_reifier_statement(r, t->s, t->p, t->o, g);
    return r;
  }

  Result<ParsedTerm> triple_term(const ParsedTerm* g, uint32_t d) {
    pos_ += 2;
    auto t = quoted_triple_parts(g, d);
    if (!t) return std::unexpected(std::move(t.error()));
    if (auto e = expect(K::RParen); !e) return std::unexpected(std::move(e.error()));
    if (auto e = expect(K::TripleClose); !e) return std::unexpected(std::move(e.error()));
    return ParsedTerm::make_triple(std::move(t->s), std::move(t->p), std::move(t->o));
  }

  Result<ParsedTerm> collection(const ParsedTerm* g, uint32_t d) {
    ++pos_;
    std::vector<ParsedTerm> elements;
    while (!at(K::RParen)) {
      if (done()) return std::unexpected(error_here("unterminated RDF collection"));
      auto e = term(g, d);
      if (!e) return e;
      elements.push_back(std::move(*e));
    }
    ++pos_;
    if (elements.empty()) return rdf_nil_;
    std::vector<ParsedTerm> nodes;
    nodes.reserve(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) nodes.push_back(fresh_blank());
    for (size_t i = 0; i < elements.size(); ++i) {
      push_statement(nodes[i], rdf_first_, std::move(elements[i]), g);
      push_statement(nodes[i], rdf_rest_, i + 1 < nodes.size() ? nodes[i + 1] : rdf_nil_, g);
    }
    return std::move(nodes[0]);
  }

  Result<ParsedTerm> property_list(const ParsedTerm* g, uint32_t d) {
    ++pos_;
    if (at(K::RBracket)) {
      return std::unexpected(error_here(
          "`[` `]` with nothing between them is not a blank-node property list (which requires "
          "at least one predicate-object pair) and not an anonymous blank node (`ANON` admits "
          "only whitespace between its brackets, and a comment is not whitespace)"));
    }
    ParsedTerm b = fresh_blank();
    if (auto r = predicate_object_list(b, g, d); !r) return std::unexpected(std::move(r.error()));
    if (auto r = expect(K::RBracket); !r) return std::unexpected(std::move(r.error()));
    return b;
  }

  // ---- Terms ----

  // Whether `text` parses as an IRI with a scheme. The texts found so are remembered in a small
  // table, so the IRIs a document repeats (predicates, classes, datatypes) are parsed once.
  bool absolute_iri(std::string_view text) {
    hash::FixedHasher h;
    h.write_text(text);
    const size_t slot = h.finish() & (kCheckedIris - 1);
    if (checked_iris_.empty()) checked_iris_.resize(kCheckedIris);
    std::optional<std::string>& known = checked_iris_[slot];
    if (known && *known == text) return true;
    auto positions = iri::iri_parse_components(text);
    if (!positions || !positions->scheme) return false;
    if (known) {
      known->assign(text);
    } else {
      known.emplace(text);
    }
    return true;
  }

  Result<ParsedTerm> resolve_iriref_term(std::string_view text, size_t offset) {
    if (absolute_iri(text)) return ParsedTerm::iri(std::string(text));
    auto r = iri::iri_resolve_against_innermost_base(bases_, text);
    if (!r) return std::unexpected(located_error(iri::iri_error_to_diagnostic(r.error()), offset));
    return ParsedTerm::iri(r->text());
  }

  Result<ParsedTerm> resolve_prefixed(std::string_view prefix, std::string_view local,
                                      size_t offset) {
    auto it = prefix_table_.find(prefix);
    if (it == prefix_table_.end()) {
      return std::unexpected(error_at_offset("unknown prefix " + std::string(prefix), offset));
    }
    std::string text = it->second;
    text += local;
    if (absolute_iri(text)) return ParsedTerm::iri(std::move(text));
    if (auto positions = iri::iri_parse_components(text); !positions) {
      return std::unexpected(
          located_error(iri::iri_error_to_diagnostic(positions.error()), offset));
    }
    return ParsedTerm::iri(std::move(text));
  }

  Result<ParsedTerm> numeric_literal(std::string_view sign) {
    const SparqlToken* t = peek();
    std::string_view datatype;
    if (t != nullptr && t->kind == K::Integer) {
      datatype = kXsdInteger;
    } else if (t != nullptr && t->kind == K::Decimal) {
      datatype = kXsdDecimal;
    } else if (t != nullptr && t->kind == K::Double) {
      datatype = kXsdDouble;
    } else {
      return std::unexpected(error_here("expected a numeric literal, found " + render(t)));
    }
    ++pos_;
    ParsedTerm lit = ParsedTerm::literal(std::string(sign) + std::string(t->text.view()));
    lit.datatype = std::string(datatype);
    return lit;
  }

  // The language and direction of a language tag token, checked. The tag's line and column
  // are worked out only when it fails, since finding them costs a walk over the text.
  Result<std::pair<std::string_view, std::optional<std::string_view>>> language_and_direction(
      const SparqlToken& tag) {
    auto checked = [&](uint64_t line, uint32_t col)
        -> Result<std::pair<std::string_view, std::optional<std::string_view>>> {
      auto split = split_language_direction(tag.text.view(), line, col);
      if (!split) return std::unexpected(std::move(split.error()));
      if (auto ok = check_language_tag(split->first, line, col); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
      return split;
    };
    if (auto unlocated = checked(0, 0)) return unlocated;
    auto [line, col] = locate(tag.start);
    return checked(line, col);
  }

  Result<ParsedTerm> string_literal() {
    const SparqlToken& str = token_at(pos_++);
    ParsedTerm lit = ParsedTerm::literal(std::string(str.text.view()));
    if (at(K::LangTag)) {
      const SparqlToken& tag = token_at(pos_++);
      auto split = language_and_direction(tag);
      if (!split) return std::unexpected(std::move(split.error()));
      lit.language = std::string(split->first);
      if (split->second) lit.direction = std::string(*split->second);
    } else if (at(K::HatHat)) {
      ++pos_;
      size_t offset = current_offset();
      const SparqlToken* dt = peek();
      if (dt != nullptr) ++pos_;
      Result<ParsedTerm> iri = std::unexpected(Err());
      if (dt != nullptr && dt->kind == K::Iri) {
        iri = resolve_iriref_term(dt->text.view(), offset);
      } else if (dt != nullptr && dt->kind == K::PrefixedName) {
        iri = resolve_prefixed(dt->prefix, dt->text.view(), offset);
      } else {
        return std::unexpected(
            error_at_offset("expected a datatype IRI, found " + render(dt), offset));
      }
      if (!iri) return iri;
      lit.datatype = std::move(iri->value);
    }
    return lit;
  }

  Result<ParsedTerm> term(const ParsedTerm* g, uint32_t depth) {
    if (depth >= kMaxTermNesting) {
      auto [line, col] = current_location();
      return std::unexpected(nesting_limit_error(line, col));
    }
    const uint32_t d = depth + 1;
    const SparqlToken* t = peek();
    if (t == nullptr) {
      return std::unexpected(error_here("unexpected token None in Turtle/TriG term"));
    }
    switch (t->kind) {
      case K::Iri:
        ++pos_;
        return resolve_iriref_term(t->text.view(), t->start);
      case K::PrefixedName:
        ++pos_;
        return resolve_prefixed(t->prefix, t->text.view(), t->start);
      case K::BlankNodeLabel:
        ++pos_;
        return ParsedTerm::blank(std::string(t->text.view()));
      case K::Anon:
        ++pos_;
        return fresh_blank();
      case K::StringLit:
      case K::LongStringLit:
        return string_literal();
      case K::Integer:
      case K::Decimal:
      case K::Double:
        return numeric_literal("");
      case K::Word:
        if (t->text.view() == "true" || t->text.view() == "false") {
          ++pos_;
          ParsedTerm lit = ParsedTerm::literal(std::string(t->text.view()));
          lit.datatype = std::string(kXsdBoolean);
          return lit;
        }
        break;
      case K::LParen:
        return collection(g, d);
      case K::LBracket:
        return property_list(g, d);
      case K::Plus:
      case K::Minus: {
        const SparqlToken* n = peek(1);
        if (n != nullptr &&
            (n->kind == K::Integer || n->kind == K::Decimal || n->kind == K::Double)) {
          ++pos_;
          return numeric_literal(t->kind == K::Plus ? "+" : "-");
        }
        break;
      }
      case K::TripleOpen: {
        const SparqlToken* n = peek(1);
        if (n != nullptr && n->kind == K::LParen) return triple_term(g, d);
        return reified_triple(g, d);
      }
      default:
        break;
    }
    return std::unexpected(error_here("unexpected token " + render(t) + " in Turtle/TriG term"));
  }

  std::string_view text_;
  iri::BaseStack& bases_;
  bool trig_;
  std::span<const std::pair<std::string, std::string>> initial_prefixes_;
  sparql_algebra::SparqlTokenStream stream_;
  static constexpr size_t kWindow = 8;
  SparqlToken window_[kWindow];
  size_t lexed_ = 0;  // tokens read from the stream
  size_t pos_ = 0;    // the number of the current token
  size_t last_end_ = 0;  // the end of the last token read
  bool stream_done_ = false;
  std::optional<sparql_algebra::SparqlParseError> lex_error_;
  bool lex_failed_ = false;
  const TurtleStatementSink* sink_;
  static constexpr size_t kCheckedIris = 1024;
  std::vector<std::optional<std::string>> checked_iris_;  // by hash: texts absolute_iri accepted
  hash::FlatHashMap<std::string, std::string> prefix_table_;
  std::optional<lex::LineIndex> line_index_;
  uint64_t blank_counter_ = 0;
  std::string blank_prefix_;
  ParsedTerm rdf_type_, rdf_first_, rdf_rest_, rdf_nil_, rdf_reifies_;
};

// Hands the parse's base, declared prefixes and graph names to the caller. A lexical error ends
// the parse before its first statement, so the caller then gets no prefixes, no graph names and
// its own base back.
void write_back(TurtleParser& parser, iri::BaseStack& working, iri::BaseStack& bases,
                std::vector<std::pair<std::string, std::string>>& prefixes,
                std::vector<ParsedTerm>& graph_names) {
  prefixes.clear();
  graph_names.clear();
  if (parser.failed_lexing()) return;
  bases = std::move(working);
  for (auto& [prefix, ns] : parser.declared) prefixes.emplace_back(prefix, ns);
  graph_names = std::move(parser.graph_names);
}

}  // namespace

std::expected<std::vector<ParsedStatement>, lex::RdfDiagnostic> turtle_parse_document(
    std::string_view text, iri::BaseStack& bases, bool trig,
    std::vector<std::pair<std::string, std::string>>& prefixes,
    std::vector<ParsedTerm>& graph_names,
    std::span<const std::pair<std::string, std::string>> initial_prefixes) {
  iri::BaseStack working = bases;
  TurtleParser parser(text, working, trig, initial_prefixes);
  Result<void> r = parser.run();
  write_back(parser, working, bases, prefixes, graph_names);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::move(parser.statements);
}

std::expected<void, lex::RdfDiagnostic> turtle_parse_document_into(
    std::string_view text, iri::BaseStack& bases, bool trig,
    std::vector<std::pair<std::string, std::string>>& prefixes,
    std::vector<ParsedTerm>& graph_names,
    std::span<const std::pair<std::string, std::string>> initial_prefixes,
    const TurtleStatementSink& sink) {
  iri::BaseStack working = bases;
  TurtleParser parser(text, working, trig, initial_prefixes, &sink);
  Result<void> r = parser.run();
  write_back(parser, working, bases, prefixes, graph_names);
  return r;
}

}  // namespace korvan::rdf
