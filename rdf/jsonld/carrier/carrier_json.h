// The expanded JSON-LD form of carrier nodes and terms: every term is a JSON object.
//
// A node gives {"@id", "@type" (an array of IRI or "_:" strings), one member per property IRI,
// "@reverse"}, members in byte order of their names; a property with one value holds it bare,
// any other count as an array. A term gives {"@id"}, a value object (all members strings, never a
// native number or boolean), {"@triple": {"@object", "@predicate", "@subject"}} or {"@list"},
// with "@annotation" appended last when the term carries annotation nodes.
//
// The conversion uses an explicit stack: lists of lists and triple terms nested to any depth
// convert in constant machine-stack space.
//
//   lex::JsonValue v = carrier_node_to_json(node);
//   // {"@id": "http://e/a", "http://e/p": {"@value": "x"}}
#ifndef KORVAN_RDF_JSONLD_CARRIER_CARRIER_JSON_H_
#define KORVAN_RDF_JSONLD_CARRIER_CARRIER_JSON_H_

#include <vector>

#include "lex/json/json_value.h"
#include "rdf/jsonld/carrier/carrier_tree.h"

namespace korvan::rdf {

lex::JsonValue carrier_node_to_json(const CarrierNode& node);
lex::JsonValue carrier_term_to_json(const CarrierTerm& term);
lex::JsonValue carrier_term_body_to_json(const CarrierTermBody& body);
std::vector<lex::JsonValue> carrier_terms_to_json(const std::vector<CarrierTerm>& terms);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_CARRIER_CARRIER_JSON_H_
