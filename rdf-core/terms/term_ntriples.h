// The N-Triples form of an owned RdfTerm: the text shown wherever a term is displayed as text
// (messages, representations of terms).
//
//   term_to_ntriples_string(RdfTerm::iri("http://e/a"));                // "<http://e/a>"
//   term_to_ntriples_string(RdfTerm::literal("chat", kRdfLangString, "fr"));  // "\"chat\"@fr"
//
// An IRI is written "<iri>" with the IRI escapes; a blank node "_:" and its label, a label that
// does not fit the N-Triples label grammar or that lives in a non-zero scope in the escaped form
// of lex/label_escape.h; a literal quoted with the string escapes, then "@language" (and "--ltr"
// or "--rtl") or "^^<datatype>" unless the datatype is xsd:string; a triple term as
// "<<( s <p> o )>>". Nested triple terms are written with an explicit stack.
#ifndef KORVAN_RDF_CORE_TERMS_TERM_NTRIPLES_H_
#define KORVAN_RDF_CORE_TERMS_TERM_NTRIPLES_H_

#include <string>

#include "rdf-core/terms/rdf_term.h"

namespace korvan::rdf_core {

// Appends the N-Triples form of `term` to `out`.
void write_term_ntriples(const RdfTerm& term, std::string& out);

// The N-Triples form of `term` as a new text.
std::string term_to_ntriples_string(const RdfTerm& term);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_TERM_NTRIPLES_H_
