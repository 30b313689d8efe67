#include "rdf/turtle/turtle_parser.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/internal_failure.h"
#include "base/try.h"
#include "hash/fixed_hash.h"
#include "hash/flat_hash_map.h"
#include "iri/iri_error.h"
#include "iri/literal_shape.h"
#include "iri/parsed_iri.h"
#include "lex/text/byte_scan.h"
#include "lex/text/source_position.h"
#include "rdf-core/dataset/dataset_validation.h"
#include "rdf/codec/codec_error.h"
#include "rdf/turtle/text_parse_common.h"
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

// How the subject positions are named in the refusal of a literal subject.
constexpr std::string_view kStatementSubject = "statement subject";
constexpr std::string_view kTripleTermSubject = "triple term subject";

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
    base::throw_internal_failure("grammar vocabulary IRI is well-formed");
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

  [[nodiscard]] Result<void> run() {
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
  bool fill(size_t index) { return index < lexed_ || fill_more(index); }
  bool fill_more(size_t index) {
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

  [[nodiscard]] Result<void> expect(K kind) {
    if (at(kind)) {
      ++pos_;
      return {};
    }
    return std::unexpected(
        error_here("expected " + sparql_algebra::sparql_token_debug_fmt(SparqlToken::punct(kind)) +
                   ", found " + render(peek())));
  }

  // ---- Blank nodes ----

  // Whether the text holds the plain generated-label prefix anywhere: a search for its first
  // and last bytes at their distance, which rarely meet outside the prefix itself.
  bool holds_blank_label_prefix() const {
    static_assert(kBlankLabelPrefix.size() >= 2);
    const uint8_t first = static_cast<uint8_t>(kBlankLabelPrefix.front());
    const uint8_t last = static_cast<uint8_t>(kBlankLabelPrefix.back());
    const size_t distance = kBlankLabelPrefix.size() - 1;
    std::string_view rest = text_;
    while (auto at = lex::scan_find_pair_at_distance(rest, {first, first}, {last, last}, distance)) {
      if (rest.substr(*at).starts_with(kBlankLabelPrefix)) return true;
      rest.remove_prefix(*at + 1);
    }
    return false;
  }

  // The prefix with the fewest leading underscores that no label of the document begins with.
  // Since the plain prefix itself does not begin with '_', a label begins with it behind m
  // underscores exactly when the label has m leading underscores followed by the plain prefix,
  // so one pass over the tokens finds every count that clashes (a search that rescanned the
  // tokens per added underscore took time quadratic in the document). Labels are slices of the
  // text, so a text that never holds the plain prefix needs no pass at all; the pass, when made,
  // also meets a lexical error before any statement is read.
  [[nodiscard]] Result<void> choose_blank_prefix() {
    static_assert(!kBlankLabelPrefix.starts_with('_'));
    blank_prefix_ = std::string(kBlankLabelPrefix);
    if (!holds_blank_label_prefix()) return {};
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
  // The reifier statement binding `r` to the triple term of (s, p, o); `offset` is where the
  // construct that makes it begins.
  [[nodiscard]] Result<void> push_reifier_statement(const ParsedTerm& r, const ParsedTerm& s,
                                                    const ParsedTerm& p, const ParsedTerm& o,
                                                    const ParsedTerm* g, size_t offset) {
    ParsedTerm triple = ParsedTerm::make_triple(s, p, o);
    if (auto ok = admit_triple(triple, offset); !ok) return ok;
    push_statement(r, rdf_reifies_, triple, g);
    return {};
  }

  // ---- Faults the dataset would refuse, reported where they are read ----

  // A triple term nested deeper than a dataset admits, located at `offset`.
  [[nodiscard]] Result<void> admit_triple(const ParsedTerm& triple, size_t offset) {
    if (triple.triple_height() <= rdf_core::kTripleNestingLimit) return {};
    return std::unexpected(located_error(rdf_core::triple_nesting_limit_error(), offset));
  }
  // A literal in the subject position `where` names, the subject read at `offset`.
  [[nodiscard]] Result<void> admit_subject(const ParsedTerm& subject, std::string_view where,
                                           size_t offset) {
    if (!subject.is_literal()) return {};
    return std::unexpected(located_error(rdf_core::literal_subject_error(where), offset));
  }

  // ---- Document level ----

  [[nodiscard]] Result<void> statement() {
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
        const auto name = KORVAN_TRY(term(nullptr, 0));
        if (auto r = expect(K::LBrace); !r) return r;
        return graph_block(&name);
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
    ParsedTerm& subject = statement_subject_;
    const size_t subject_offset = current_offset();
    if (auto r = term_into(subject, nullptr, 0); !r) return r;
    if (at(K::LBrace)) {
      ++pos_;
      if (!trig_) return std::unexpected(error_here("Turtle input cannot contain graph blocks"));
      return graph_block(&subject);
    }
    if (at(K::Dot)) {
      ++pos_;
      return {};
    }
    if (auto r = admit_subject(subject, kStatementSubject, subject_offset); !r) return r;
    if (auto r = predicate_object_list(subject, nullptr, 0); !r) return r;
    return expect(K::Dot);
  }

  // Takes an `Iri` token and returns its raw text; notes its offset.
  [[nodiscard]] Result<std::string_view> expect_iriref(size_t& offset) {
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

  [[nodiscard]] Result<void> prefix_directive(bool at_form) {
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
    const auto text = KORVAN_TRY(expect_iriref(iri_offset));
    auto resolved = iri::iri_resolve_against_innermost_base(bases_, text);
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
  [[nodiscard]] Result<void> seed_prefixes() {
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

  [[nodiscard]] Result<void> base_directive(bool at_form) {
    size_t offset;
    const auto text = KORVAN_TRY(expect_iriref(offset));
    auto [line, col] = locate(offset);
    if (auto r = iri::iri_scope_set_base(bases_, text, iri::BaseSource::directive(line, col)); !r) {
      return std::unexpected(located(iri::iri_error_to_diagnostic(r.error()), line, col));
    }
    if (at_form) return expect(K::Dot);
    if (at(K::Dot)) ++pos_;
    return {};
  }

  [[nodiscard]] Result<void> version_directive() {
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

  [[nodiscard]] Result<void> graph_block(const ParsedTerm* name) {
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
      ParsedTerm& subject = block_subject_;
      const size_t subject_offset = current_offset();
      if (auto r = term_into(subject, name, 0); !r) return r;
      if (!done() && !at(K::Dot) && !at(K::RBrace)) {
        if (auto r = admit_subject(subject, kStatementSubject, subject_offset); !r) return r;
        if (auto r = predicate_object_list(subject, name, 0); !r) return r;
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

  [[nodiscard]] Result<ParsedTerm> verb(uint32_t depth) {
    ParsedTerm out;
    KORVAN_TRY(verb_into(out, depth));
    return out;
  }
  [[nodiscard]] Result<void> verb_into(ParsedTerm& out, uint32_t depth) {
    const SparqlToken* t = peek();
    if (t != nullptr && t->kind == K::Word && t->text.view() == "a") {
      ++pos_;
      set_atom(out, ParsedTermKind::Iri, rdf_type_.value);
      return {};
    }
    return term_into(out, nullptr, depth);
  }

  // The verb and object being read by the predicate-object list at each depth (a nested list
  // is always deeper than the list it sits in, so each active list has its own pair).
  struct ListTerms {
    ParsedTerm verb, object;
  };
  ListTerms& list_terms(uint32_t depth) {
    if (list_terms_.size() <= depth) list_terms_.resize(depth + 1);
    if (!list_terms_[depth]) list_terms_[depth] = std::make_unique<ListTerms>();
    return *list_terms_[depth];
  }

  static bool starts_reifier_term(const SparqlToken* t) {
    return t != nullptr && (t->kind == K::Iri || t->kind == K::PrefixedName ||
                            t->kind == K::BlankNodeLabel || t->kind == K::Anon);
  }

  [[nodiscard]] Result<void> predicate_object_list(const ParsedTerm& subject, const ParsedTerm* g,
                                                   uint32_t depth) {
    if (depth >= kMaxTermNesting) {
      auto [line, col] = current_location();
      return std::unexpected(nesting_limit_error(line, col));
    }
    const uint32_t d = depth + 1;
    ListTerms& terms = list_terms(depth);
    ParsedTerm& p = terms.verb;
    ParsedTerm& o = terms.object;
    for (;;) {
      if (auto r = verb_into(p, d); !r) return r;
      const bool reifies_verb = p.is_iri() && p.value == kRdfReifiesIri;
      for (;;) {
        if (reifies_verb && at(K::TripleOpen)) {
          o = KORVAN_TRY(reifies_object(g, d));
        } else if (auto r = term_into(o, g, d); !r) {
          return r;
        }
        push_statement(subject, p, o, g);
        std::optional<ParsedTerm> pending;
        while (at(K::Tilde) || at(K::AnnotationOpen)) {
          const size_t marker_offset = current_offset();
          if (at(K::Tilde)) {
            ++pos_;
            ParsedTerm r;
            if (starts_reifier_term(peek())) {
              r = KORVAN_TRY(term(g, d));
            } else {
              r = fresh_blank();
            }
            if (auto rr = push_reifier_statement(r, subject, p, o, g, marker_offset); !rr) {
              return rr;
            }
            pending = std::move(r);
          } else {
            ++pos_;
            ParsedTerm r;
            if (pending) {
              r = std::move(*pending);
            } else {
              r = fresh_blank();
              if (auto rr = push_reifier_statement(r, subject, p, o, g, marker_offset); !rr) {
                return rr;
              }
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
  [[nodiscard]] Result<ParsedTerm> reifies_object(const ParsedTerm* g, uint32_t d) {
    const size_t offset = current_offset();
    ++pos_;
    bool paren = at(K::LParen);
    if (paren) ++pos_;
    auto t = KORVAN_TRY(quoted_triple_parts(g, d));
    if (paren) {
      KORVAN_TRY(expect(K::RParen));
    }
    KORVAN_TRY(expect(K::TripleClose));
    ParsedTerm triple = ParsedTerm::make_triple(std::move(t.s), std::move(t.p), std::move(t.o));
    KORVAN_TRY(admit_triple(triple, offset));
    return triple;
  }

  // The subject, predicate and object of a quoted or reified triple.
  struct TripleParts {
    ParsedTerm s, p, o;
  };
  [[nodiscard]] Result<TripleParts> quoted_triple_parts(const ParsedTerm* g, uint32_t d) {
    const size_t subject_offset = current_offset();
    auto s = KORVAN_TRY(quoted_triple_part(g, d));
    KORVAN_TRY(admit_subject(s, kTripleTermSubject, subject_offset));
    auto p = KORVAN_TRY(verb(d));
    auto o = KORVAN_TRY(quoted_triple_part(g, d));
    return TripleParts{std::move(s), std::move(p), std::move(o)};
  }

  [[nodiscard]] Result<ParsedTerm> quoted_triple_part(const ParsedTerm* g, uint32_t d) {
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

  [[nodiscard]] Result<ParsedTerm> reified_triple(const ParsedTerm* g, uint32_t d) {
    const size_t offset = current_offset();
    ++pos_;
    const auto t = KORVAN_TRY(quoted_triple_parts(g, d));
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
    KORVAN_TRY(expect(K::TripleClose));
    KORVAN_TRY(push_reifier_statement(r, t.s, t.p, t.o, g, offset));
    return r;
  }

  [[nodiscard]] Result<ParsedTerm> triple_term(const ParsedTerm* g, uint32_t d) {
    const size_t offset = current_offset();
    pos_ += 2;
    auto t = KORVAN_TRY(quoted_triple_parts(g, d));
    KORVAN_TRY(expect(K::RParen));
    KORVAN_TRY(expect(K::TripleClose));
    ParsedTerm triple = ParsedTerm::make_triple(std::move(t.s), std::move(t.p), std::move(t.o));
    KORVAN_TRY(admit_triple(triple, offset));
    return triple;
  }

  [[nodiscard]] Result<ParsedTerm> collection(const ParsedTerm* g, uint32_t d) {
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

  [[nodiscard]] Result<ParsedTerm> property_list(const ParsedTerm* g, uint32_t d) {
    ++pos_;
    if (at(K::RBracket)) {
      return std::unexpected(error_here(
          "`[` `]` with nothing between them is not a blank-node property list (which requires "
          "at least one predicate-object pair) and not an anonymous blank node (`ANON` admits "
          "only whitespace between its brackets, and a comment is not whitespace)"));
    }
    ParsedTerm b = fresh_blank();
    KORVAN_TRY(predicate_object_list(b, g, d));
    KORVAN_TRY(expect(K::RBracket));
    return b;
  }

  // ---- Terms ----
  //
  // Terms are written into a caller's term, whose strings keep their buffers from one term to
  // the next: the subject, verb and object of the statements being read are such reused terms,
  // so reading a statement of IRIs and simple literals allocates nothing once they have grown.

  // A slot of the table of IRIs known to be absolute, chosen by length and the bytes at the
  // start, middle and end of the text (the IRIs of a document share long leading parts).
  static size_t checked_iri_slot(std::string_view text) {
    uint64_t n = text.size();
    uint64_t h = n * 0x9E3779B97F4A7C15ull;
    auto load8 = [&](size_t at) {
      uint64_t v = 0;
      std::memcpy(&v, text.data() + at, 8);
      return v;
    };
    if (n >= 8) {
      h ^= load8(n - 8) * 0xC2B2AE3D27D4EB4Full;
      h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
      h ^= load8(n / 2 - 4) * 0x94D049BB133111EBull;
    } else {
      for (char c : text) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
    }
    h ^= h >> 31;
    return static_cast<size_t>(h) & (kCheckedIris - 1);
  }

  // Whether `text` parses as an IRI with a scheme. The texts found so are remembered in a small
  // table, so the IRIs a document repeats (predicates, classes, datatypes) are parsed once.
  bool absolute_iri(std::string_view text) {
    if (checked_iris_.empty()) checked_iris_.resize(kCheckedIris);
    std::optional<std::string>& known = checked_iris_[checked_iri_slot(text)];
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

  // Makes `out` the atom (kind, value) with no language, direction, datatype or parts.
  void set_atom(ParsedTerm& out, ParsedTermKind kind, std::string_view value) {
    out.kind = kind;
    out.value.assign(value);
    out.language.reset();
    out.direction.reset();
    drop_datatype(out);
    out.triple.reset();
  }
  // The datatype's buffer is kept aside for the next literal that has one.
  void drop_datatype(ParsedTerm& out) {
    if (!out.datatype) return;
    spare_datatype_ = std::move(*out.datatype);
    out.datatype.reset();
  }
  std::string& datatype_of(ParsedTerm& out) {
    if (!out.datatype) out.datatype.emplace(std::move(spare_datatype_));
    return *out.datatype;
  }

  // The IRI of an IRIREF token's text, into `out`.
  [[nodiscard]] Result<void> resolve_iriref_into(std::string& out, std::string_view text,
                                                 size_t offset) {
    if (absolute_iri(text)) {
      out.assign(text);
      return {};
    }
    auto r = iri::iri_resolve_against_innermost_base(bases_, text);
    if (!r) return std::unexpected(located_error(iri::iri_error_to_diagnostic(r.error()), offset));
    out.assign(r->text());
    return {};
  }

  // The IRI of a prefixed name, into `out`.
  [[nodiscard]] Result<void> resolve_prefixed_into(std::string& out, std::string_view prefix,
                                                   std::string_view local, size_t offset) {
    auto it = prefix_table_.find(prefix);
    if (it == prefix_table_.end()) {
      return std::unexpected(error_at_offset("unknown prefix " + std::string(prefix), offset));
    }
    out.assign(it->second);
    out += local;
    if (absolute_iri(out)) return {};
    if (auto positions = iri::iri_parse_components(out); !positions) {
      return std::unexpected(
          located_error(iri::iri_error_to_diagnostic(positions.error()), offset));
    }
    return {};
  }

  [[nodiscard]] Result<void> iri_term_into(ParsedTerm& out, const SparqlToken& t) {
    set_atom(out, ParsedTermKind::Iri, {});
    if (t.kind == K::Iri) return resolve_iriref_into(out.value, t.text.view(), t.start);
    return resolve_prefixed_into(out.value, t.prefix, t.text.view(), t.start);
  }

  [[nodiscard]] Result<void> numeric_literal(ParsedTerm& out, std::string_view sign) {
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
    set_atom(out, ParsedTermKind::Literal, sign);
    out.value += t->text.view();
    datatype_of(out).assign(datatype);
    return {};
  }

  // The language and direction of a language tag token, checked. The tag's line and column
  // are worked out only when it fails, since finding them costs a walk over the text.
  [[nodiscard]] Result<std::pair<std::string_view, std::optional<std::string_view>>>
  language_and_direction(const SparqlToken& tag) {
    auto checked = [&](uint64_t line, uint32_t col)
        -> Result<std::pair<std::string_view, std::optional<std::string_view>>> {
      const auto split = KORVAN_TRY(split_language_direction(tag.text.view(), line, col));
      KORVAN_TRY(check_language_tag(split.first, line, col));
      return split;
    };
    if (auto unlocated = checked(0, 0)) return unlocated;
    auto [line, col] = locate(tag.start);
    return checked(line, col);
  }

  [[nodiscard]] Result<void> string_literal(ParsedTerm& out) {
    const SparqlToken& str = token_at(pos_++);
    set_atom(out, ParsedTermKind::Literal, str.text.view());
    if (at(K::LangTag)) {
      const SparqlToken& tag = token_at(pos_++);
      const auto [language, direction] = KORVAN_TRY(language_and_direction(tag));
      out.language.emplace(language);
      if (direction) out.direction.emplace(*direction);
    } else if (at(K::HatHat)) {
      ++pos_;
      size_t offset = current_offset();
      const SparqlToken* dt = peek();
      if (dt != nullptr) ++pos_;
      Result<void> resolved;
      if (dt != nullptr && dt->kind == K::Iri) {
        resolved = resolve_iriref_into(datatype_of(out), dt->text.view(), offset);
      } else if (dt != nullptr && dt->kind == K::PrefixedName) {
        resolved = resolve_prefixed_into(datatype_of(out), dt->prefix, dt->text.view(), offset);
      } else {
        return std::unexpected(
            error_at_offset("expected a datatype IRI, found " + render(dt), offset));
      }
      if (!resolved) return resolved;
      // A language-string datatype without a tag: the shape a dataset refuses.
      if (auto finding = iri::literal_check_shape(datatype_of(out), std::nullopt, std::nullopt)) {
        return std::unexpected(located_error(
            rdf_core::dataset_error_diagnostic(finding->code, std::string(finding->message)),
            offset));
      }
    }
    return {};
  }

  [[nodiscard]] Result<ParsedTerm> term(const ParsedTerm* g, uint32_t depth) {
    ParsedTerm out;
    KORVAN_TRY(term_into(out, g, depth));
    return out;
  }

  // Reads one term into `out`; after an error `out` holds no meaningful term.
  [[nodiscard]] Result<void> term_into(ParsedTerm& out, const ParsedTerm* g, uint32_t depth) {
    if (depth >= kMaxTermNesting) {
      auto [line, col] = current_location();
      return std::unexpected(nesting_limit_error(line, col));
    }
    const uint32_t d = depth + 1;
    const SparqlToken* t = peek();
    if (t == nullptr) {
      return std::unexpected(error_here("unexpected token None in Turtle/TriG term"));
    }
    auto take = [&](Result<ParsedTerm> made) -> Result<void> {
      out = KORVAN_TRY(std::move(made));
      return {};
    };
    switch (t->kind) {
      case K::Iri:
      case K::PrefixedName:
        ++pos_;
        return iri_term_into(out, *t);
      case K::BlankNodeLabel:
        ++pos_;
        set_atom(out, ParsedTermKind::Blank, t->text.view());
        return {};
      case K::Anon:
        ++pos_;
        out = fresh_blank();
        return {};
      case K::StringLit:
      case K::LongStringLit:
        return string_literal(out);
      case K::Integer:
      case K::Decimal:
      case K::Double:
        return numeric_literal(out, "");
      case K::Word:
        if (t->text.view() == "true" || t->text.view() == "false") {
          ++pos_;
          set_atom(out, ParsedTermKind::Literal, t->text.view());
          datatype_of(out).assign(kXsdBoolean);
          return {};
        }
        break;
      case K::LParen:
        return take(collection(g, d));
      case K::LBracket:
        return take(property_list(g, d));
      case K::Plus:
      case K::Minus: {
        const SparqlToken* n = peek(1);
        if (n != nullptr &&
            (n->kind == K::Integer || n->kind == K::Decimal || n->kind == K::Double)) {
          ++pos_;
          return numeric_literal(out, t->kind == K::Plus ? "+" : "-");
        }
        break;
      }
      case K::TripleOpen: {
        const SparqlToken* n = peek(1);
        if (n != nullptr && n->kind == K::LParen) return take(triple_term(g, d));
        return take(reified_triple(g, d));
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
  hash::FlatHashMap<std::string, std::string, hash::PlacementHash<std::string>> prefix_table_;
  std::optional<lex::LineIndex> line_index_;
  uint64_t blank_counter_ = 0;
  std::string blank_prefix_;
  std::string spare_datatype_;  // a datatype buffer kept for reuse (see drop_datatype)
  ParsedTerm statement_subject_;  // the subject of a top-level statement
  ParsedTerm block_subject_;      // the subject of a statement in a graph block
  std::vector<std::unique_ptr<ListTerms>> list_terms_;  // by depth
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

[[nodiscard]] std::expected<std::vector<ParsedStatement>, lex::RdfDiagnostic> turtle_parse_document(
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

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> turtle_parse_document_into(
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
