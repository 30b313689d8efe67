// Reading RDF/XML 1.2 documents into frozen datasets.
//
// `parse_rdfxml` reads the document with the XML reader (internal DTD subsets allowed under a
// 1 MiB expansion cap, nothing external ever fetched, element nesting 128) and walks its tree:
// node elements with their subjects, types and property attributes; property elements with
// rdf:resource, rdf:nodeID, rdf:datatype, literal content, rdf:parseType "Resource",
// "Collection", "Literal" and (under rdf:version="1.2") "Triple"; rdf:ID reification,
// rdf:annotation and rdf:annotationNodeID; xml:base, xml:lang and its:dir in scope. rdf:li
// property elements are numbered rdf:_1, rdf:_2 ... per enclosing node.
//
//   iri::BaseStack bases = ...;                 // the caller's base, innermost last
//   std::vector<std::pair<std::string, std::string>> prefixes;
//   DatasetResult dataset = parse_rdfxml(text, bases, &prefixes);
//
// A failed parse returns one diagnostic and changes nothing; a parse that succeeds leaves the
// root element's base list (an xml:base on the root included) in `bases`.
// Blank nodes the document does not name get fresh labels that no label of the document can
// equal.
#ifndef KORVAN_RDF_RDFXML_RDFXML_PARSER_H_
#define KORVAN_RDF_RDFXML_RDFXML_PARSER_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "iri/base_scope.h"
#include "rdf/codec/parse_entry.h"

namespace korvan::rdf {

inline constexpr std::string_view kRdfXmlCodecName = "RDF/XML";
// The ITS 2.0 namespace, whose dir and version attributes give literals a base direction.
inline constexpr std::string_view kItsNamespace = "http://www.w3.org/2005/11/its";

// Parses one document; `prefixes`, when given, receives the namespace prefixes it declares
// (sorted by prefix, the default namespace as the empty prefix).
[[nodiscard]] DatasetResult parse_rdfxml(
    std::string_view text, iri::BaseStack& bases,
    std::vector<std::pair<std::string, std::string>>* prefixes);

class BatchInterner;

// Reads the document's statements into the interner of a store load's batch
// (rdf/codec/load_batch.h), meeting terms and statements in the order in which `parse_rdfxml`
// hands them to its dataset builder, so that the interner numbers the terms as that builder
// does; `prefixes` receives what `parse_rdfxml` gives. A document label that begins with the
// escape marker of lex/escape/label_escape.h is interned in the escaped form in which a store
// receives it from the parsed dataset. False when the document must take the
// road through `parse_rdfxml`: it holds a triple term, the interner refused a statement, or the
// document fails (`parse_rdfxml` then reports the error).
[[nodiscard]] bool parse_rdfxml_into_batch(
    std::string_view text, const iri::BaseStack& bases, BatchInterner& interner,
    std::vector<std::pair<std::string, std::string>>& prefixes);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_RDFXML_RDFXML_PARSER_H_
