// See sparql_xml_intake.h.
#include "iri/sparql_xml_intake.h"

#include "base/try.h"
#include "iri/parsed_iri.h"
#include "lex/text/grammar_terminals.h"
#include "lex/text/text_format.h"
#include "lex/text/utf8.h"
#include "lex/xml/xml_reader.h"

namespace korvan::iri {
namespace {

bool ascii_iequals(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

[[nodiscard]] std::expected<void, std::string> sparql_xml_check_encoding(std::string_view bytes) {
  if (!lex::utf8_is_valid(bytes)) return std::unexpected("SPARQL-XML: non-UTF-8 document");
  return {};
}

[[nodiscard]] std::expected<void, std::string> sparql_xml_check_root_name(
    std::string_view qualified_name, std::optional<std::string_view> namespace_iri) {
  std::string_view local = qualified_name;
  if (size_t colon = local.find(':'); colon != std::string_view::npos) {
    local = local.substr(colon + 1);
  }
  if (local != "sparql" || (namespace_iri && *namespace_iri != kSparqlResultsNamespace)) {
    return std::unexpected("SPARQL-XML: root element is not <sparql>");
  }
  return {};
}

[[nodiscard]] std::expected<lex::XmlDocument, std::string> sparql_xml_parse_document(
    std::string_view bytes) {
  KORVAN_TRY(sparql_xml_check_encoding(bytes));
  auto doc = lex::xml_parse_document(bytes, lex::XmlReadOptions{std::nullopt, kSparqlXmlMaxDepth});
  if (!doc) return std::unexpected("SPARQL-XML: " + doc.error().to_string_with_position(bytes));
  return std::move(*doc);
}

[[nodiscard]] std::expected<size_t, std::string> sparql_xml_root_element(
    const lex::XmlDocument& document) {
  const size_t root = lex::xml_document_root_element(document);
  const lex::XmlElement& e = document.element(root);
  KORVAN_TRY(sparql_xml_check_root_name(e.name.text, e.namespace_iri));
  return root;
}

[[nodiscard]] std::expected<NamespaceBinding, std::string> provenance_namespace_binding(
    std::string_view prefix, std::string_view iri) {
  if (!lex::xml_scan_ncname(prefix)) {
    return std::unexpected(lex::str_cat("namespace prefix ", prefix, " is not a valid XML NCName"));
  }
  if (ascii_iequals(prefix, "xml") || ascii_iequals(prefix, "xmlns")) {
    return std::unexpected(
        lex::str_cat("namespace prefix ", prefix, " is reserved (xml/xmlns, case-insensitive)"));
  }
  auto parsed = iri_parse(iri);
  if (!parsed) {
    return std::unexpected(
        lex::str_cat("namespace IRI ", iri, " is not a valid IRI: ", parsed.error().message()));
  }
  if (!parsed->is_absolute()) {
    return std::unexpected(
        lex::str_cat("namespace IRI ", iri,
                     " is a relative IRI reference (no scheme); a namespace IRI must be absolute"));
  }
  return NamespaceBinding{std::string(prefix), std::string(iri)};
}

}  // namespace korvan::iri
