// QuadTerm: the owned term form at the Python boundary and in exported records, with its
// conversions to and from the engine's RdfTerm.
//
// Variants, in this order: `QuadTermIri` (the IRI text), `QuadTermBlank` (the label only: a
// blank node of a non-zero scope carries its scope inside the label, in the escaped form of
// lex/label_escape.h), `QuadTermLiteral` (lexical form, datatype only when given explicitly,
// language exactly as given, direction) and a boxed `QuadTermTriple` (subject, predicate IRI
// text, object). There is no default-graph variant: a graph name is an optional QuadTerm.
//
// A triple term's box is shared: terms are values that never change once built, so a copy
// shares the nested triple instead of copying it, and a term nested n deep is built level by
// level in time linear in n. Writing through the mutable `as_triple()` first gives the term a
// box of its own (copy on write), so no other term sharing the box sees the change.
//
//   QuadTerm q = QuadTerm::triple(QuadTerm::iri("http://e/s"), "http://e/p",
//                                 QuadTerm::literal({.lexical_form = "x"}));
//   RdfTerm t = quad_term_to_rdf_term(q, 0);       // literal completed to xsd:string
//   std::optional<QuadTerm> back = rdf_term_ref_to_quad_term(t);   // datatype left out again
//
// Copying a QuadTerm takes constant time; destroying and comparing one never recurse on its
// depth, and the conversions are the explicit-stack folds of term_fold.h.
#ifndef KORVAN_RDF_CORE_TERMS_QUAD_TERM_H_
#define KORVAN_RDF_CORE_TERMS_QUAD_TERM_H_

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "lex/diagnostic.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

struct QuadTermTriple;

struct QuadTermIri {
  std::string text;
  friend bool operator==(const QuadTermIri&, const QuadTermIri&) = default;
};

struct QuadTermBlank {
  std::string label;
  friend bool operator==(const QuadTermBlank&, const QuadTermBlank&) = default;
};

// A literal as given: the datatype is present only when one was given explicitly, the
// language keeps its case. Its effective datatype follows `effective_literal_datatype`.
struct QuadTermLiteral {
  std::string lexical_form;
  std::optional<std::string> datatype;
  std::optional<std::string> language;
  std::optional<BaseDirection> direction;

  std::string_view effective_datatype() const {
    return effective_literal_datatype(datatype, language.has_value(), direction);
  }
  friend bool operator==(const QuadTermLiteral&, const QuadTermLiteral&) = default;
};

class QuadTerm {
 public:
  using TripleBox = std::shared_ptr<const QuadTermTriple>;
  using Value = std::variant<QuadTermIri, QuadTermBlank, QuadTermLiteral, TripleBox>;

  // The empty IRI; present so that terms can live in containers that default-construct.
  QuadTerm() = default;
  QuadTerm(QuadTermIri iri) : value_(std::move(iri)) {}
  QuadTerm(QuadTermBlank blank) : value_(std::move(blank)) {}
  QuadTerm(QuadTermLiteral literal) : value_(std::move(literal)) {}
  // Takes a filled box (an empty box is refused when the term is read).
  QuadTerm(std::unique_ptr<QuadTermTriple> triple) : value_(TripleBox(std::move(triple))) {}
  QuadTerm(TripleBox triple) : value_(std::move(triple)) {}

  static QuadTerm iri(std::string text) { return QuadTermIri{std::move(text)}; }
  static QuadTerm blank(std::string label) { return QuadTermBlank{std::move(label)}; }
  static QuadTerm literal(QuadTermLiteral literal) { return QuadTerm(std::move(literal)); }
  static QuadTerm triple(QuadTerm subject, std::string predicate, QuadTerm object);

  // A copy sharing the nested triple term, if any.
  QuadTerm(const QuadTerm& other) = default;
  QuadTerm& operator=(const QuadTerm& other);
  QuadTerm(QuadTerm&& other) noexcept = default;
  QuadTerm& operator=(QuadTerm&& other) noexcept;
  // Releases nested triple terms without recursion.
  ~QuadTerm();

  TermKind kind() const { return static_cast<TermKind>(value_.index()); }
  bool is_iri() const { return kind() == TermKind::Iri; }
  bool is_blank() const { return kind() == TermKind::Blank; }
  bool is_literal() const { return kind() == TermKind::Literal; }
  bool is_triple() const { return kind() == TermKind::Triple; }

  // Access to the variant; asking for the wrong kind throws std::bad_variant_access, reading
  // an emptied triple box throws InternalFailure. The mutable `as_triple()` first copies a
  // shared box's record (its parts are shared, so the copy is shallow).
  const QuadTermIri& as_iri() const { return std::get<QuadTermIri>(value_); }
  const QuadTermBlank& as_blank() const { return std::get<QuadTermBlank>(value_); }
  const QuadTermLiteral& as_literal() const { return std::get<QuadTermLiteral>(value_); }
  const QuadTermTriple& as_triple() const;
  QuadTermIri& as_iri() { return std::get<QuadTermIri>(value_); }
  QuadTermBlank& as_blank() { return std::get<QuadTermBlank>(value_); }
  QuadTermLiteral& as_literal() { return std::get<QuadTermLiteral>(value_); }
  QuadTermTriple& as_triple();

  const Value& value() const { return value_; }
  Value& value() { return value_; }

  // Structural equality: same variants with equal fields, at every depth (texts byte for
  // byte; no defaulting of datatypes and no case folding of languages; locations ignored).
  friend bool operator==(const QuadTerm& a, const QuadTerm& b);

 private:
  Value value_;
};

// A triple term of the boundary form: subject, predicate IRI text, object, and the source
// location of a parsed statement (absent for triples built by conversion or from Python). The
// location is copied with the triple but plays no part in equality.
struct QuadTermTriple {
  QuadTerm subject;
  std::string predicate;
  QuadTerm object;
  std::optional<lex::RdfLocation> location = std::nullopt;
};

// A quad of the boundary form (the state of a Python `Quad` and the record a dataset builder
// accepts): subject, predicate IRI text, object, the graph name (absent for the default graph)
// and the statement's source location (absent for records built from Python; exported from a
// dataset that keeps locations). The location plays no part in equality.
struct OwnedQuadRecord {
  QuadTerm subject;
  std::string predicate;
  QuadTerm object;
  std::optional<QuadTerm> graph_name;
  std::optional<lex::RdfLocation> location = std::nullopt;

  friend bool operator==(const OwnedQuadRecord& a, const OwnedQuadRecord& b) {
    return a.subject == b.subject && a.predicate == b.predicate && a.object == b.object &&
           a.graph_name == b.graph_name;
  }
};

// The structural debug text: `Iri("...")`, `BlankNode("...")`,
// `Literal(RdfLiteral { lexical_form: "...", datatype: None, language: Some("en"),
// direction: None })`, `Triple(RdfTriple { subject: ..., predicate: "...", object: ...,
// location: None })`; a present location is written `Some(RdfLocation { path: ..., ... })`
// with all ten fields.
std::string quad_term_debug(const QuadTerm& term);

// ---- Conversions ----

// One leaf RdfTerm (consumed) as a QuadTerm: an IRI keeps its text; a blank node's label is
// written with `escape_label_if_unsafe` (kind AnyText), so a non-zero scope travels inside it;
// a literal leaves out a datatype equal to the one its language and direction imply. A triple
// term is the internal error "... a triple term is folded from its parts".
QuadTerm rdf_term_leaf_to_quad_term(RdfTerm term);

// One leaf QuadTerm as an RdfTerm, every blank node placed in `scope`: with scope 0 an
// escaped label is decoded into its label and scope; a literal gets its language lower-cased
// and its RDF 1.2 datatype (a datatype given with a language is not used). A triple term is an
// internal error (whole terms go through `quad_term_to_rdf_term`).
RdfTerm quad_term_leaf_to_rdf_term(const QuadTerm& term, BlankScope scope);

// A QuadTerm triple from converted parts: absent unless the predicate is an IRI (all three
// parts are released then).
std::optional<QuadTerm> quad_term_triple_from_parts(QuadTerm subject, QuadTerm predicate,
                                                    QuadTerm object);

// Whole-term conversions, nested triple terms included, over explicit stacks. The RdfTerm to
// QuadTerm direction answers nothing when some triple term's predicate is not an IRI.
std::optional<QuadTerm> rdf_term_to_quad_term(RdfTerm term);
std::optional<QuadTerm> rdf_term_ref_to_quad_term(const RdfTerm& term);
RdfTerm quad_term_to_rdf_term(const QuadTerm& term, BlankScope scope);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_QUAD_TERM_H_
