// The document-tree queries of the SPARQL XML results reader and its provenance reader.
//
// Elements are matched by local name; the results vocabulary is accepted in the SPARQL results
// namespace or in none, and elements of other namespaces are passed over. The searches advance a
// child iterator over an element's children.
//
//   XmlChildCursor it(doc, sparql_element);
//   std::optional<size_t> head = sparql_xml_children_named(it, "head");
//   XmlChildCursor vars(doc, *head);
//   while (auto name = sparql_xml_variable_names(vars, "variable")) names.push_back(*name);
#ifndef KORVAN_SPARQL_RESULTS_XML_READ_H_
#define KORVAN_SPARQL_RESULTS_XML_READ_H_

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "iri/sparql_xml_intake.h"
#include "lex/xml/xml_document.h"
#include "sparql-results/results_error.h"

namespace korvan::sparql_results {

using iri::kSparqlResultsNamespace;

// An iterator over the children of one element, from the first to the last.
struct XmlChildCursor {
  XmlChildCursor(const lex::XmlDocument& d, size_t element)
      : doc(&d), next(d.nodes[element].first_child) {}
  const lex::XmlDocument* doc;
  size_t next;  // lex::kNoNode once exhausted
};

// The next child element named `local` in the results namespace or in none.
std::optional<size_t> sparql_xml_children_named(XmlChildCursor& it, std::string_view local);
// The `name` attribute (no namespace) of the next child element named `local` that has one.
std::optional<std::string> sparql_xml_variable_names(XmlChildCursor& it, std::string_view local);
// The next child element named `local` whose namespace is exactly `ns`.
std::optional<size_t> xml_children_in_namespace(XmlChildCursor& it, std::string_view ns,
                                                std::string_view local);
// The concatenated text of an element's text children.
std::string xml_element_text(const lex::XmlDocument& doc, size_t element);
// The texts of the "source" children of the next child element `local` in `ns`, or nothing when
// there is no such child.
std::optional<std::vector<std::string>> sparql_xml_provenance_sources(XmlChildCursor& it,
                                                                      std::string_view ns,
                                                                      std::string_view local);
// The term element of a triple's "subject", "predicate" or "object" component.
[[nodiscard]] std::expected<size_t, SparqlResultsError> sparql_xml_triple_component(
    const lex::XmlDocument& doc, size_t triple, std::string_view component);
SparqlResultsError sparql_xml_base_direction_error(std::string_view value);

}  // namespace korvan::sparql_results

#endif  // KORVAN_SPARQL_RESULTS_XML_READ_H_
