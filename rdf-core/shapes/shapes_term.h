// ShapesTerm: the owned term of SHACL validation and node expressions, held outside any term
// table.
//
// Variants, in this order: `ShapesIri` (IRI text), `ShapesBlank` (label text: a blank node of a
// non-zero scope carries its scope inside the label, in the escaped form of
// lex/label_escape.h), `ShapesLiteral` (lexical form, datatype IRI text always present,
// optional language, optional direction) and a boxed `ShapesTriple` (predicate IRI text,
// subject, object).
//
//   ShapesTerm t = ShapesTerm::triple("http://e/p", ShapesTerm::blank("a"),
//                                     ShapesTerm::iri("http://e/o"));
//   ShapesTerm copy = t;   // deep copy without recursion
//
// Copying, destroying and comparing never recurse on the depth of nested triple terms.
#ifndef KORVAN_RDF_CORE_SHAPES_SHAPES_TERM_H_
#define KORVAN_RDF_CORE_SHAPES_SHAPES_TERM_H_

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

struct ShapesTriple;

struct ShapesIri {
  std::string text;
  friend bool operator==(const ShapesIri&, const ShapesIri&) = default;
};

struct ShapesBlank {
  std::string label;
  friend bool operator==(const ShapesBlank&, const ShapesBlank&) = default;
};

struct ShapesLiteral {
  std::string lexical_form;
  std::string datatype;
  std::optional<std::string> language;
  std::optional<BaseDirection> direction;
  friend bool operator==(const ShapesLiteral&, const ShapesLiteral&) = default;
};

class ShapesTerm {
 public:
  using Value = std::variant<ShapesIri, ShapesBlank, ShapesLiteral, std::unique_ptr<ShapesTriple>>;

  // The empty IRI; present so that terms can live in containers that default-construct.
  ShapesTerm() = default;
  ShapesTerm(ShapesIri iri) : value_(std::move(iri)) {}
  ShapesTerm(ShapesBlank blank) : value_(std::move(blank)) {}
  ShapesTerm(ShapesLiteral literal) : value_(std::move(literal)) {}
  ShapesTerm(std::unique_ptr<ShapesTriple> triple) : value_(std::move(triple)) {}

  static ShapesTerm iri(std::string text) { return ShapesIri{std::move(text)}; }
  static ShapesTerm blank(std::string label) { return ShapesBlank{std::move(label)}; }
  static ShapesTerm literal(ShapesLiteral literal) { return ShapesTerm(std::move(literal)); }
  static ShapesTerm triple(std::string predicate, ShapesTerm subject, ShapesTerm object);

  ShapesTerm(const ShapesTerm& other);
  ShapesTerm& operator=(const ShapesTerm& other);
  ShapesTerm(ShapesTerm&& other) noexcept = default;
  ShapesTerm& operator=(ShapesTerm&& other) noexcept;
  ~ShapesTerm();

  TermKind kind() const { return static_cast<TermKind>(value_.index()); }
  bool is_iri() const { return kind() == TermKind::Iri; }
  bool is_blank() const { return kind() == TermKind::Blank; }
  bool is_literal() const { return kind() == TermKind::Literal; }
  bool is_triple() const { return kind() == TermKind::Triple; }

  // Asking for the wrong kind throws std::bad_variant_access; reading an emptied triple box
  // throws InternalFailure.
  const ShapesIri& as_iri() const { return std::get<ShapesIri>(value_); }
  const ShapesBlank& as_blank() const { return std::get<ShapesBlank>(value_); }
  const ShapesLiteral& as_literal() const { return std::get<ShapesLiteral>(value_); }
  const ShapesTriple& as_triple() const;

  const Value& value() const { return value_; }
  Value& value() { return value_; }

  // Same variants with equal fields at every depth.
  friend bool operator==(const ShapesTerm& a, const ShapesTerm& b);

 private:
  Value value_;
};

struct ShapesTriple {
  std::string predicate;
  ShapesTerm subject;
  ShapesTerm object;
};

// The triple term of three folded parts (`rdf_term_new_triple`); a predicate that is not an IRI
// is a broken invariant.
ShapesTerm shapes_term_new_triple(ShapesTerm subject, ShapesTerm predicate, ShapesTerm object);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_SHAPES_SHAPES_TERM_H_
