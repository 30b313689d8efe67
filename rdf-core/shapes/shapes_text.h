// Terms and property paths of the validation layer, and their text in reports.
//
// Validation reports show the terms they talk about (`ShapesTerm`, shapes_term.h) in N-Triples
// syntax and SHACL property paths (`ShapePath`) in SPARQL property-path syntax. Both nest as
// deeply as their input, so they are written, and paths dropped, from explicit stacks, never by
// recursion.
//
//   ShapePath path = ShapePath::inverse(ShapePath::sequence(
//       {ShapePath::predicate("http://e/p1"), ShapePath::predicate("http://e/p2")}));
//   shape_path_fmt_sparql(path);    // ^(<http://e/p1>/<http://e/p2>)
//   std::string t;
//   shapes_term_write_ntriples(ShapesTerm::blank("b0"), t);   // _:b0
#ifndef KORVAN_RDF_CORE_SHAPES_SHAPES_TEXT_H_
#define KORVAN_RDF_CORE_SHAPES_SHAPES_TEXT_H_

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lex/text/output_sink.h"
#include "rdf-core/shapes/shapes_term.h"

namespace korvan::rdf_core {

// A SHACL property path. Move-only.
class ShapePath {
 public:
  enum class Kind : uint8_t {
    Predicate = 0,
    Inverse = 1,
    Sequence = 2,
    Alternative = 3,
    ZeroOrMore = 4,
    OneOrMore = 5,
    ZeroOrOne = 6,
  };

  static ShapePath predicate(std::string iri);
  static ShapePath inverse(ShapePath path);
  static ShapePath sequence(std::vector<ShapePath> paths);
  static ShapePath alternative(std::vector<ShapePath> paths);
  static ShapePath zero_or_more(ShapePath path);
  static ShapePath one_or_more(ShapePath path);
  static ShapePath zero_or_one(ShapePath path);

  ShapePath(ShapePath&&) noexcept = default;
  ShapePath& operator=(ShapePath&&) noexcept;
  ~ShapePath();

  Kind kind() const { return kind_; }
  // The predicate IRI of a predicate path.
  const std::string& iri() const { return iri_; }
  // The operands: one for the unary paths, any number for sequences and alternatives.
  const std::vector<ShapePath>& operands() const { return operands_; }

 private:
  ShapePath(Kind kind, std::string iri, std::vector<ShapePath> operands)
      : kind_(kind), iri_(std::move(iri)), operands_(std::move(operands)) {}
  void release_operands();

  Kind kind_;
  std::string iri_;
  std::vector<ShapePath> operands_;
};

// Appends the N-Triples text of a term: an IRI in angle brackets with its escapes, a blank node
// as "_:" and its label exactly as stored, a literal quoted with its escapes and suffix, a
// triple term as "<<( " subject " <" predicate "> " object " )>>".
void shapes_term_write_ntriples(const ShapesTerm& term, std::string& out);

// Builds the N-Triples text of a term and hands it to `write` in one piece
// (`shapes_term_fmt_ntriples`); fails only when `write` fails.
[[nodiscard]] std::expected<void, lex::OutputWriteError> shapes_term_fmt_ntriples(
    const ShapesTerm& term, const lex::OutputWriteAll& write);

// The path in SPARQL property-path syntax (`shape_path_fmt_sparql`): "<iri>", "^" operand,
// operands joined by "/" or "|", operand followed by "*", "+" or "?"; an operand that is not a
// predicate path is put in parentheses; an empty sequence or alternative writes nothing.
std::string shape_path_fmt_sparql(const ShapePath& path);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_SHAPES_SHAPES_TEXT_H_
