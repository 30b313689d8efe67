// Text forms of boundary terms (`QuadTerm`) and the equality keys behind term equality and
// hashing.
//
// The N-Triples form of a term: an IRI as "<iri>" with the IRI escapes; a blank node as "_:"
// and its label unchanged; a literal quoted with the string escapes, then "@lang" (and "--ltr"
// or "--rtl") or "^^<datatype>" unless the datatype is xsd:string; a triple term as
// "<<( s <p> o )>>". Nested triple terms are written with an explicit stack.
//
// Equality keys write every field as its byte length in decimal, ":" and its bytes:
//   literal_eq_key   lexical form, effective datatype, language in ASCII lower case, direction
//   quad_term key    IRI or blank node: its N-Triples form; literal: "L" 0x01 literal_eq_key;
//                    triple term: "T" 0x01 triple_eq_key
//   triple_eq_key    subject key, predicate IRI, object key
//   quad_eq_key      the triple's three fields, then the graph name's key (empty: default graph)
// Keys are built in time linear in their length whatever the nesting depth.
#ifndef KORVAN_BINDINGS_PYTHON_PY_STORE_TERM_TEXT_H_
#define KORVAN_BINDINGS_PYTHON_PY_STORE_TERM_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "rdf-core/terms/quad_term.h"

namespace korvan::py {

// Appends the N-Triples form of `term`.
void write_quad_term_ntriples(const rdf_core::QuadTerm& term, std::string& out);
// Appends the N-Triples form of a literal.
void write_literal_ntriples(const rdf_core::QuadTermLiteral& literal, std::string& out);
// Appends "<<( s <p> o )>>" for a triple term's record.
void write_triple_ntriples(const rdf_core::QuadTermTriple& triple, std::string& out);
std::string quad_term_ntriples(const rdf_core::QuadTerm& term);

std::string literal_eq_key(const rdf_core::QuadTermLiteral& literal);
std::string triple_eq_key(const rdf_core::QuadTermTriple& triple);
std::string quad_eq_key(const rdf_core::OwnedQuadRecord& quad);

// The fixed-key text hash of a key (its bytes, then 0xff).
uint64_t key_hash(std::string_view key);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_TERM_TEXT_H_
