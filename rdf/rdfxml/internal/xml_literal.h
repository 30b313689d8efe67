// Two readings of an RDF/XML document tree beside the grammar walk: the text of an
// rdf:parseType="Literal" property element's content, and the namespace prefixes a document
// declares.
#ifndef KORVAN_RDF_RDFXML_INTERNAL_XML_LITERAL_H_
#define KORVAN_RDF_RDFXML_INTERNAL_XML_LITERAL_H_

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "lex/diagnostic.h"
#include "lex/xml/xml_document.h"

namespace korvan::rdf::rdfxml_internal {

// The content of `element` written back as XML: elements (start and end tags, never
// empty-element tags), attributes and escaped text, comments and processing instructions left
// out. Each top-level element declares every namespace binding in scope on `element` (the xml
// binding aside); an element below the top level declares its own bindings. The bytes of the
// copied declarations come out of `allowance`, which a document shares by all its literals.
[[nodiscard]] std::expected<std::string, lex::RdfDiagnostic> rdfxml_xml_literal(
    const lex::XmlDocument& doc, size_t element, uint64_t& allowance);

// The prefixes the document declares, sorted by prefix bytes: a declaration counts unless it
// binds xml, repeats the binding in force on its parent, or lies inside an rdf:parseType="Literal"
// element; the last declaration of a prefix wins, and a prefix whose last declaration undeclares
// the default namespace is left out.
std::vector<std::pair<std::string, std::string>> rdfxml_collect_prefixes(
    const lex::XmlDocument& doc);

}  // namespace korvan::rdf::rdfxml_internal

#endif  // KORVAN_RDF_RDFXML_INTERNAL_XML_LITERAL_H_
