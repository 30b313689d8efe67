// Conversions between a term table's TermIds and ShapesTerms, in both directions, for SHACL
// validation and node expressions. The reverse direction only looks terms up: nothing is ever
// interned.
//
//   ShapesTerm t = term_id_to_shapes_term(dataset.terms(), id);
//   TermId back = shapes_term_find_id(dataset.terms(), t);   // == id; 0 when absent
//
// A blank node becomes its label in scope 0 and the escaped form of (label, scope) otherwise
// (lex/label_escape.h, any-text kind); a literal always carries its datatype's IRI text. Both
// directions fold nested triple terms over an explicit stack.
#ifndef KORVAN_RDF_CORE_SHAPES_SHAPES_TERM_CONVERT_H_
#define KORVAN_RDF_CORE_SHAPES_SHAPES_TERM_CONVERT_H_

#include "rdf-core/shapes/shapes_term.h"
#include "rdf-core/terms/term_id.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {

// The term with id `id`, nested triple terms included.
ShapesTerm term_id_to_shapes_term(const TermTable& table, TermId id);

// The term of a view read from `table`: a triple view converts its three ids, any other view
// is converted directly.
ShapesTerm term_view_to_shapes_term(const TermTable& table, const TermView& view);

// The id of `term`, nested triple terms included, or 0 when the term or any part of it is not
// in the table. A blank label that is an escaped form is looked up with its decoded scope first,
// then as written in scope 0.
TermId shapes_term_find_id(const TermTable& table, const ShapesTerm& term);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_SHAPES_SHAPES_TERM_CONVERT_H_
