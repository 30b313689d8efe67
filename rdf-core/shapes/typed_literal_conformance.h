// The typed-literal conformance check behind SHACL's sh:datatype constraint: is a value a
// literal of exactly the required datatype whose lexical form is valid for it?
//
// Lexical forms are checked for the numeric XSD datatypes and xsd:boolean only, after trimming
// tab, line feed, carriage return and space at both ends; a literal of any other datatype
// conforms whenever its datatype IRI equals the required one byte for byte.
//
//   RdfTerm v = RdfTerm::literal(" 42 ", "http://www.w3.org/2001/XMLSchema#int");
//   bool ok = xsd_lexical_is_valid(v, "http://www.w3.org/2001/XMLSchema#int");  // true
//
// Every unsigned integer type accepts "-0" (the value 0) just as xsd:nonNegativeInteger does:
// the XSD lexical spaces of all of them admit a signed zero.
#ifndef KORVAN_RDF_CORE_SHAPES_TYPED_LITERAL_CONFORMANCE_H_
#define KORVAN_RDF_CORE_SHAPES_TYPED_LITERAL_CONFORMANCE_H_

#include <string_view>

#include "rdf-core/terms/rdf_term.h"

namespace korvan::rdf_core {

// After trimming, an optional "+" or "-" followed by one or more ASCII digits and nothing else.
bool xsd_integer_lexical_check(std::string_view lexical_form);

// Whether a literal with this lexical form and datatype IRI conforms to `required_datatype`.
bool xsd_literal_is_valid(std::string_view lexical_form, std::string_view datatype,
                          std::string_view required_datatype);

// Whether `value` is a literal that conforms to `required_datatype`; false for IRIs, blank
// nodes and triple terms.
bool xsd_lexical_is_valid(const RdfTerm& value, std::string_view required_datatype);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_SHAPES_TYPED_LITERAL_CONFORMANCE_H_
