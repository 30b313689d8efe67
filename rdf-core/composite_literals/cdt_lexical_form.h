// The pieces from which the lexical form of a composite value (cdt:List, cdt:Map) is written:
// the pushes that lay a value or a triple term out on a work stack, the IRI and literal writers,
// the measures of an element's text length and nested member count, and the conversions between
// map keys and owned terms.
//
// The writer pops pieces from the end of a `CdtPieceStack` and writes them: a text piece
// unchanged, a key with `cdt_write_iri` or `cdt_write_literal`, and an element by its kind: an
// IRI with `cdt_write_iri`, a blank node as "_:" and its label, a literal with
// `cdt_write_literal` (xsd:string included, with its "^^" datatype), null as "null", a triple
// term through `cdt_push_triple_pieces` and a nested value through `cdt_push_value_pieces`. The
// resulting forms carry no spaces except inside triple terms:
//
//   [<http://e/a>,null,"1"^^<http://www.w3.org/2001/XMLSchema#integer>]
//   {"k"^^<http://www.w3.org/2001/XMLSchema#string>:null}
//   [<<( <http://e/s> <http://e/p> _:b )>>]
//
// Containers are expanded only when their element is popped, so nesting never recurses.
#ifndef KORVAN_RDF_CORE_COMPOSITE_LITERALS_CDT_LEXICAL_FORM_H_
#define KORVAN_RDF_CORE_COMPOSITE_LITERALS_CDT_LEXICAL_FORM_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rdf-core/composite_literals/cdt_value.h"
#include "rdf-core/terms/rdf_term.h"

namespace korvan::rdf_core {

// An element still to be written, a map key still to be written, or a fixed text.
using CdtPiece = std::variant<const CdtElement*, const CdtMapKey*, std::string_view>;
using CdtPieceStack = std::vector<CdtPiece>;

// Pushes the pieces of `value` so that they pop in writing order: "[" elements separated by ","
// "]", or "{" key ":" element pairs separated by "," "}".
void cdt_push_value_pieces(CdtPieceStack& stack, const CdtValue& value);

// Pushes the pieces of a triple term so that they pop in writing order: "<<( s p o )>>".
void cdt_push_triple_pieces(CdtPieceStack& stack, const CdtTriple& triple);

// The quoted literal in the composite-value form: always with its "^^" datatype when it has no
// language.
void cdt_write_literal(std::string& out, const CdtLiteral& literal);

// The IRI in angle brackets, escaped.
void cdt_write_iri(std::string& out, std::string_view iri);

// The exact byte length of the element's text, saturating at 2^64 - 1. A nested value counts
// its cached `lexical_length`.
uint64_t cdt_element_lexical_length(const CdtElement& element);

// The number of members nested inside the element: a nested value's cached `element_count`,
// summed through triple terms; 0 for every other element. Saturates at 2^64 - 1.
uint64_t cdt_element_member_count(const CdtElement& element);

// A key as an owned term: an IRI or a literal, texts copied.
RdfTerm cdt_key_to_term(const CdtMapKey& key);

// An owned IRI or literal as a key; none for a blank node or a triple term.
std::optional<CdtMapKey> cdt_term_to_key(const RdfTerm& term);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_COMPOSITE_LITERALS_CDT_LEXICAL_FORM_H_
