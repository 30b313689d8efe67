// The statement set that stands between RDF text and datasets.
//
// `ParsedStatements` is syntax-neutral: terms are self-contained values numbered by their
// position, rows refer to terms by those numbers. The Turtle-family text parser fills it from
// text (parse_driver.h) and the fold turns it into a frozen dataset (parsed_fold.h); the
// serializers write it.
//
// `ParsedTerm` and `ParsedStatement` are what the Turtle/TriG parser and the N-Triples/N-Quads
// line parser hand the driver: owned terms, resolved IRIs, labels as written.
#ifndef KORVAN_RDF_STATEMENTS_PARSED_STATEMENTS_H_
#define KORVAN_RDF_STATEMENTS_PARSED_STATEMENTS_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "iri/parsed_iri.h"

namespace korvan::rdf {

// The RDF namespace and the vocabulary IRIs the text syntaxes use.
inline constexpr std::string_view kRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kRdfReifiesIri =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies";
inline constexpr std::string_view kRdfLangStringIri =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";
inline constexpr std::string_view kRdfDirLangStringIri =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#dirLangString";
inline constexpr std::string_view kXsdNamespace = "http://www.w3.org/2001/XMLSchema#";

// ---- Terms as the parsers produce them ----

enum class ParsedTermKind : uint8_t { Iri = 0, Blank = 2, Literal = 3, Triple = 4 };

struct ParsedTriple;

// One owned term: an IRI (resolved, full text), a blank node (label as written), a literal
// (lexical form, optional language, optional direction "ltr"/"rtl", optional datatype IRI) or
// a triple term (boxed subject, predicate, object). Copies are deep; nesting is bounded by the
// parsers (128 levels).
struct ParsedTerm {
  ParsedTermKind kind = ParsedTermKind::Iri;
  std::string value;  // IRI text, blank label, or lexical form
  std::optional<std::string> language;
  std::optional<std::string> direction;
  std::optional<std::string> datatype;
  std::unique_ptr<ParsedTriple> triple;

  ParsedTerm() = default;
  ParsedTerm(ParsedTerm&&) noexcept = default;
  ParsedTerm& operator=(ParsedTerm&&) noexcept = default;
  ParsedTerm(const ParsedTerm& other);
  ParsedTerm& operator=(const ParsedTerm& other);
  ~ParsedTerm();

  static ParsedTerm iri(std::string text) {
    ParsedTerm t;
    t.value = std::move(text);
    return t;
  }
  static ParsedTerm blank(std::string label) {
    ParsedTerm t;
    t.kind = ParsedTermKind::Blank;
    t.value = std::move(label);
    return t;
  }
  static ParsedTerm literal(std::string lexical_form) {
    ParsedTerm t;
    t.kind = ParsedTermKind::Literal;
    t.value = std::move(lexical_form);
    return t;
  }
  static ParsedTerm make_triple(ParsedTerm s, ParsedTerm p, ParsedTerm o);

  bool is_iri() const { return kind == ParsedTermKind::Iri; }
  bool is_blank() const { return kind == ParsedTermKind::Blank; }
  bool is_literal() const { return kind == ParsedTermKind::Literal; }
  bool is_triple() const { return kind == ParsedTermKind::Triple; }

  // How deeply triple terms nest in this term: 0 for any other term, 1 for a triple term
  // whose parts hold none.
  uint32_t triple_height() const;
};

// `height` is the triple term's `triple_height`, set by `ParsedTerm::make_triple` from the
// parts, so the parsers can refuse a nesting the dataset would not admit where they read it.
struct ParsedTriple {
  ParsedTerm s, p, o;
  uint32_t height = 1;
};

// Three terms (default graph) or four (the fourth is the graph name).
struct ParsedStatement {
  std::array<ParsedTerm, 3> spo;
  std::unique_ptr<ParsedTerm> graph;

  size_t size() const { return graph ? 4 : 3; }
};

// ---- The statement set ----

enum class StatementTermKind : uint8_t { Iri = 0, Bnode = 1, Literal = 2, Triple = 3 };

// "Iri", "Bnode", "Literal" or "Triple".
std::string_view statement_term_kind_name(StatementTermKind kind);

struct StatementTerm {
  StatementTermKind kind = StatementTermKind::Iri;
  std::optional<std::string> value;
  std::optional<uint64_t> datatype;  // index of an Iri term
  std::optional<std::string> language;
  std::optional<std::string> direction;
  std::optional<uint64_t> triple_key;
};

struct StatementRow {
  uint64_t subject = 0;
  uint64_t predicate = 0;
  uint64_t object = 0;
  uint64_t has_graph = 0;
  uint64_t graph = 0;
};

struct TripleRow {
  uint64_t key = 0;
  uint64_t subject = 0;
  uint64_t predicate = 0;
  uint64_t object = 0;
  uint64_t has_graph = 0;
  uint64_t graph = 0;
};

struct ParsedStatements {
  std::optional<iri::ParsedIri> base;
  std::vector<StatementTerm> terms;
  std::vector<StatementRow> rows;
  std::vector<TripleRow> triple_rows;
  std::vector<StatementRow> annotation_rows;
  std::vector<uint64_t> graph_names;
};

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_STATEMENTS_PARSED_STATEMENTS_H_
