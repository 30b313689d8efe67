#include "sparql-results/xml_read.h"

#include "lex/text/text_format.h"

namespace korvan::sparql_results {
namespace {

using lex::XmlNodeKind;

// The next child passing `test`, the iterator moved past it.
template <class Test>
std::optional<size_t> next_matching(XmlChildCursor& it, Test&& test) {
  while (it.next != lex::kNoNode) {
    const size_t node = it.next;
    it.next = it.doc->nodes[node].next_sibling;
    if (it.doc->nodes[node].kind == XmlNodeKind::Element && test(node)) return node;
  }
  return std::nullopt;
}

bool results_name(const lex::XmlDocument& doc, size_t node, std::string_view local) {
  const auto [name, ns] = lex::xml_element_expanded_name(doc, node);
  return name == local && (!ns || *ns == kSparqlResultsNamespace);
}

}  // namespace

std::optional<size_t> sparql_xml_children_named(XmlChildCursor& it, std::string_view local) {
  return next_matching(it, [&](size_t n) { return results_name(*it.doc, n, local); });
}

std::optional<std::string> sparql_xml_variable_names(XmlChildCursor& it, std::string_view local) {
  while (auto element = sparql_xml_children_named(it, local)) {
    for (const lex::XmlAttribute& a : lex::xml_element_attributes(*it.doc, *element)) {
      if (a.name.local() == "name" && !a.namespace_iri) return std::string(a.value);
    }
  }
  return std::nullopt;
}

std::optional<size_t> xml_children_in_namespace(XmlChildCursor& it, std::string_view ns,
                                                std::string_view local) {
  return next_matching(it, [&](size_t n) {
    const auto [name, element_ns] = lex::xml_element_expanded_name(*it.doc, n);
    return name == local && element_ns && *element_ns == ns;
  });
}

std::string xml_element_text(const lex::XmlDocument& doc, size_t element) {
  std::string out;
  for (size_t c : lex::xml_node_children(doc, element)) {
    if (doc.nodes[c].kind == XmlNodeKind::Text) out += doc.nodes[c].text;
  }
  return out;
}

std::optional<std::vector<std::string>> sparql_xml_provenance_sources(XmlChildCursor& it,
                                                                      std::string_view ns,
                                                                      std::string_view local) {
  const std::optional<size_t> element = xml_children_in_namespace(it, ns, local);
  if (!element) return std::nullopt;
  std::vector<std::string> sources;
  XmlChildCursor inner(*it.doc, *element);
  while (auto source = xml_children_in_namespace(inner, ns, "source")) {
    sources.push_back(xml_element_text(*it.doc, *source));
  }
  return sources;
}

[[nodiscard]] std::expected<size_t, SparqlResultsError> sparql_xml_triple_component(
    const lex::XmlDocument& doc, size_t triple, std::string_view component) {
  XmlChildCursor it(doc, triple);
  const std::optional<size_t> part = sparql_xml_children_named(it, component);
  if (!part) {
    return std::unexpected(SparqlResultsError::format(
        lex::str_cat("SPARQL-XML: <triple> missing <", component, ">")));
  }
  for (size_t c : lex::xml_node_children(doc, *part)) {
    if (doc.nodes[c].kind == XmlNodeKind::Element) return c;
  }
  return std::unexpected(
      SparqlResultsError::format(lex::str_cat("SPARQL-XML: <", component, "> has no term")));
}

SparqlResultsError sparql_xml_base_direction_error(std::string_view value) {
  return SparqlResultsError::format(lex::str_cat("SPARQL-XML: unknown base direction `", value, "`"));
}

}  // namespace korvan::sparql_results
