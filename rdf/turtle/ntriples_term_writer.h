// The N-Triples text of one owned term (`QuadTerm`) and of one triple record.
//
// This is the one canonical text of a term value outside the syntax codecs: terms are sorted,
// compared and shown by it. An IRI is "<iri>" with the IRI escapes; a literal is its quoted
// lexical form (N-Triples string escapes: controls, the quote and the backslash only), then
// "@lang" with "--ltr"/"--rtl" when a direction is given, or "^^<datatype>" unless the datatype
// is xsd:string; a triple term is "<<( s <p> o )>>" at any depth, written from an explicit work
// stack. The two term writers differ only in blank-node labels: `push_term_ntriples` makes a
// label safe for the N-Triples label grammar (a label in the escaped scope form stays as it is,
// any other unsafe label is escaped), `term_to_ntriples_string` writes the label as stored.
//
//   std::string out;
//   push_term_ntriples(QuadTerm::blank("a b"), out);    // _:korvanesc_a_000020b
//   term_to_ntriples_string(QuadTerm::blank("a b"));    // _:a b
//
// The deep copy of a term is `rdf_core::quad_term_clone` (rdf-core/quad_term_labels.h).
#ifndef KORVAN_RDF_TURTLE_NTRIPLES_TERM_WRITER_H_
#define KORVAN_RDF_TURTLE_NTRIPLES_TERM_WRITER_H_

#include <string>

#include "rdf-core/terms/quad_term.h"

namespace korvan::rdf {

// Appends the N-Triples form of `term` to `out`, blank-node labels made grammar-safe.
void push_term_ntriples(const rdf_core::QuadTerm& term, std::string& out);

// The N-Triples form of `term` as a new text, blank-node labels as stored.
std::string term_to_ntriples_string(const rdf_core::QuadTerm& term);

// "s <p> o .\n" for a triple record, the terms as `push_term_ntriples` writes them.
std::string triple_to_ntriples_line(const rdf_core::QuadTermTriple& triple);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_TURTLE_NTRIPLES_TERM_WRITER_H_
