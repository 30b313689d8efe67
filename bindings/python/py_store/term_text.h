// The equality keys behind the equality and hashing of boundary terms (`QuadTerm`); their
// N-Triples texts are written by rdf-core/terms/term_ntriples.h.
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

std::string literal_eq_key(const rdf_core::QuadTermLiteral& literal);
std::string triple_eq_key(const rdf_core::QuadTermTriple& triple);
std::string quad_eq_key(const rdf_core::OwnedQuadRecord& quad);

// The fixed-key text hash of a key (its bytes, then 0xff).
uint64_t key_hash(std::string_view key);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_TERM_TEXT_H_
