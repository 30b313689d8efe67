// RdfTerm: the owned RDF 1.2 term of the engine, used wherever a term must exist on its own,
// outside any term table (query values, export, builder input, conversion to Python objects).
//
// Variants, in this order: `RdfIri` (text), `RdfBlank` (label and scope), `RdfLiteral`
// (lexical form, datatype IRI text always present, optional language, optional direction) and
// `RdfTriple` (subject `s`, predicate `p`, object `o`, each a separately owned heap cell).
// Terms nest only through triple terms, and nothing about a term recurses on its depth:
// copying, destroying, comparing, ordering and hashing all walk explicit stacks, so a triple
// term nested a hundred thousand levels deep is as safe as a flat one.
//
//   RdfTerm s = RdfTerm::iri("http://example.org/s");
//   RdfTerm t = RdfTerm::triple(s, RdfTerm::iri("http://example.org/p"),
//                               RdfTerm::literal("x", std::string(kXsdString)));
//   RdfTerm copy = t;               // deep copy without recursion
//   bool same = copy == t;          // rdf_term_eq_nonrecursive
//   auto order = s <=> t;           // rdf_term_cmp, the canonical term order
//
// A triple cell is empty only while its triple is being destroyed; every other operation that
// finds an empty cell throws InternalFailure "a nested box is emptied only while it is
// dropped".
#ifndef KORVAN_RDF_CORE_TERMS_RDF_TERM_H_
#define KORVAN_RDF_CORE_TERMS_RDF_TERM_H_

#include <compare>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

class RdfTerm;

struct RdfIri {
  std::string text;
};

struct RdfBlank {
  std::string label;
  BlankScope scope = 0;
};

struct RdfLiteral {
  std::string lexical_form;
  std::string datatype;  // always present: xsd:string, rdf:langString, ... when defaulted
  std::optional<std::string> language;
  std::optional<BaseDirection> direction;
};

// A triple term: three owned cells. Read the parts through `subject()`, `predicate()` and
// `object()`, which refuse an emptied cell.
struct RdfTriple {
  std::unique_ptr<RdfTerm> s;
  std::unique_ptr<RdfTerm> p;
  std::unique_ptr<RdfTerm> o;

  const RdfTerm& subject() const;
  const RdfTerm& predicate() const;
  const RdfTerm& object() const;
  RdfTerm& subject();
  RdfTerm& predicate();
  RdfTerm& object();
};

class RdfTerm {
 public:
  using Value = std::variant<RdfIri, RdfBlank, RdfLiteral, RdfTriple>;

  // The empty IRI; present so that terms can live in containers that default-construct.
  RdfTerm() = default;
  RdfTerm(RdfIri iri) : value_(std::move(iri)) {}
  RdfTerm(RdfBlank blank) : value_(std::move(blank)) {}
  RdfTerm(RdfLiteral literal) : value_(std::move(literal)) {}
  RdfTerm(RdfTriple triple) : value_(std::move(triple)) {}

  static RdfTerm iri(std::string text) { return RdfIri{std::move(text)}; }
  static RdfTerm blank(std::string label, BlankScope scope = 0) {
    return RdfBlank{std::move(label), scope};
  }
  static RdfTerm literal(std::string lexical_form, std::string datatype,
                         std::optional<std::string> language = std::nullopt,
                         std::optional<BaseDirection> direction = std::nullopt) {
    return RdfLiteral{std::move(lexical_form), std::move(datatype), std::move(language),
                      direction};
  }
  // The literal with the RDF 1.2 datatype defaults (`effective_literal_datatype`).
  static RdfTerm literal_with_defaults(std::string lexical_form,
                                       std::optional<std::string_view> datatype,
                                       std::optional<std::string> language,
                                       std::optional<BaseDirection> direction);
  // Moves the three parts into three new cells (`rdf_triple_from_parts`).
  static RdfTerm triple(RdfTerm s, RdfTerm p, RdfTerm o);
  // "true" or "false" typed xsd:boolean (`rdf_term_boolean_literal`).
  static RdfTerm boolean_literal(bool value);

  // Deep copy with an explicit stack (`rdf_term_clone`).
  RdfTerm(const RdfTerm& other);
  RdfTerm& operator=(const RdfTerm& other);
  RdfTerm(RdfTerm&& other) noexcept = default;
  RdfTerm& operator=(RdfTerm&& other) noexcept;
  // Releases nested triple terms with an explicit stack (`rdf_term_drop`).
  ~RdfTerm();

  TermKind kind() const { return static_cast<TermKind>(value_.index()); }
  bool is_iri() const { return kind() == TermKind::Iri; }
  bool is_blank() const { return kind() == TermKind::Blank; }
  bool is_literal() const { return kind() == TermKind::Literal; }
  bool is_triple() const { return kind() == TermKind::Triple; }

  // Access to the variant; asking for the wrong kind throws std::bad_variant_access.
  const RdfIri& as_iri() const { return std::get<RdfIri>(value_); }
  const RdfBlank& as_blank() const { return std::get<RdfBlank>(value_); }
  const RdfLiteral& as_literal() const { return std::get<RdfLiteral>(value_); }
  const RdfTriple& as_triple() const { return std::get<RdfTriple>(value_); }
  RdfIri& as_iri() { return std::get<RdfIri>(value_); }
  RdfBlank& as_blank() { return std::get<RdfBlank>(value_); }
  RdfLiteral& as_literal() { return std::get<RdfLiteral>(value_); }
  RdfTriple& as_triple() { return std::get<RdfTriple>(value_); }

  const Value& value() const { return value_; }
  Value& value() { return value_; }

  // Equality and the canonical total order, both without recursion (term_ops.h).
  friend bool operator==(const RdfTerm& a, const RdfTerm& b);
  friend std::strong_ordering operator<=>(const RdfTerm& a, const RdfTerm& b);

 private:
  Value value_;
};

// The engine's owned quad: subject, predicate, object and the graph name (absent for the
// default graph).
struct OwnedQuad {
  RdfTerm subject;
  RdfTerm predicate;
  RdfTerm object;
  std::optional<RdfTerm> graph;

  friend bool operator==(const OwnedQuad&, const OwnedQuad&) = default;
};

// A deep copy, nested triple terms copied over an explicit work list (`rdf_term_clone`).
RdfTerm rdf_term_clone(const RdfTerm& term);

// A copy of a leaf term (IRI, blank node or literal); a triple term is an internal error.
RdfTerm rdf_term_shallow_copy(const RdfTerm& term);

// Releases a boxed term and everything it owns without recursion (`rdf_triple_box_drop`).
void rdf_triple_box_drop(std::unique_ptr<RdfTerm> box);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_RDF_TERM_H_
