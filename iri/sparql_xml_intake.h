// The first steps of reading a SPARQL query results document in XML, and the check of the
// namespace binding under which the provenance extension is looked for.
//
// A SPARQL-XML document must be UTF-8, must parse as XML without a document type declaration,
// and its root element must be `sparql`, without a namespace or in the SPARQL results
// namespace. The checks here work on bytes and on the root element's name and namespace; the
// XML parsing between them belongs to the XML reader. Every failure is one message text, which
// the results reader wraps in its own error.
//
//   auto binding = provenance_namespace_binding("prov", "http://www.w3.org/ns/prov#");
//   if (!binding) report(binding.error());
#ifndef KORVAN_IRI_SPARQL_XML_INTAKE_H_
#define KORVAN_IRI_SPARQL_XML_INTAKE_H_

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "lex/xml/xml_document.h"

namespace korvan::iri {

// The namespace of the SPARQL Query Results XML Format.
inline constexpr std::string_view kSparqlResultsNamespace =
    "http://www.w3.org/2005/sparql-results#";

// The deepest element nesting a SPARQL-XML document may have.
inline constexpr size_t kSparqlXmlMaxDepth = 128;

// Step one of the document intake: "SPARQL-XML: non-UTF-8 document" unless `bytes` is UTF-8.
[[nodiscard]] std::expected<void, std::string> sparql_xml_check_encoding(std::string_view bytes);

// The check of the root element: its local name (after the colon of a prefixed name) must be
// "sparql" and its namespace absent or the SPARQL results namespace; otherwise
// "SPARQL-XML: root element is not <sparql>".
[[nodiscard]] std::expected<void, std::string> sparql_xml_check_root_name(
    std::string_view qualified_name, std::optional<std::string_view> namespace_iri);

// Steps one and two of the intake: the bytes must be UTF-8 and parse as XML without a document
// type declaration, nested at most 128 elements deep; a reader failure reads
// "SPARQL-XML: {message} at byte N (line L, column C)". The document borrows `bytes`.
[[nodiscard]] std::expected<lex::XmlDocument, std::string> sparql_xml_parse_document(
    std::string_view bytes);

// The root element of a parsed document, checked by sparql_xml_check_root_name.
[[nodiscard]] std::expected<size_t, std::string> sparql_xml_root_element(
    const lex::XmlDocument& document);

// A prefix with its namespace IRI, both owned.
struct NamespaceBinding {
  std::string prefix;
  std::string iri;
  friend bool operator==(const NamespaceBinding&, const NamespaceBinding&) = default;
};

// Checks the `prefix` and `iri` arguments of the provenance readers: the prefix must be an XML
// NCName other than "xml" and "xmlns" (in any letter case), the IRI an absolute IRI.
[[nodiscard]] std::expected<NamespaceBinding, std::string> provenance_namespace_binding(
    std::string_view prefix, std::string_view iri);

}  // namespace korvan::iri

#endif  // KORVAN_IRI_SPARQL_XML_INTAKE_H_
