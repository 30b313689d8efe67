// The entailment text of a term: the one-line canonical string under which reasoning code names
// an RDF term, and the borrowed row view the reasoners read frozen datasets through.
//
// Rule engines compare constants as strings, so every term handed to them is written once in
// this text and two terms are the same constant exactly when their texts are equal. The text is
// an identity, not only a display: a fact store names its terms by it, and the rules that
// mention data terms carry it as their constants.
//
//   entail_term_write_text(RdfTerm::iri("http://e.org/a b"))   // <http://e.org/a\u0020b>
//   entail_term_write_text(RdfTerm::blank("b1", 0))             // _:0.b1
//   entail_term_write_text(RdfTerm::literal("1", kXsdInteger))
//       // "1"^^<http://www.w3.org/2001/XMLSchema#integer>
//
// Forms, by kind: an IRI between angle brackets with the IRI escapes; a blank node as "_:", its
// scope in decimal, "." and its label; a literal as its quoted lexical form with the literal
// escapes, then "@" and the language tag (and "--ltr" or "--rtl"), nothing for xsd:string, or
// "^^" and the datatype IRI; a triple term as "<<( s p o )>>". Triple terms are written from an
// explicit work stack, so a term nested to any depth is written without recursion.
#ifndef KORVAN_RDF_CORE_TERMS_ENTAIL_TERM_TEXT_H_
#define KORVAN_RDF_CORE_TERMS_ENTAIL_TERM_TEXT_H_

#include <string>

#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_id.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {

// The entailment text of `term`.
std::string entail_term_write_text(const RdfTerm& term);

// Appends the entailment text of `term` to `out`.
void entail_term_append_text(std::string& out, const RdfTerm& term);

// The borrowed view of one term row of a frozen dataset: its texts are slices of the dataset's
// byte arena.
using TermRef = TermView;

// The row of `id` in `dataset`. An id of 0 or past the last row is an internal error (index out
// of bounds). It never interns and never allocates.
TermRef ir_term_ref_by_id(const RdfDataset& dataset, TermId id);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_ENTAIL_TERM_TEXT_H_
