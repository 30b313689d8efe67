#include "rdf/rdfxml/internal/xml_literal.h"

#include <algorithm>
#include <map>
#include <optional>

#include "base/try.h"
#include "lex/escape/xml_escape.h"
#include "lex/text/text_format.h"
#include "rdf/codec/codec_error.h"
#include "rdf/statements/parsed_statements.h"

namespace korvan::rdf::rdfxml_internal {
namespace {

using lex::XmlDocument;
using lex::XmlNodeKind;
using Bindings = std::vector<std::pair<std::string_view, std::optional<std::string_view>>>;

constexpr uint64_t kLiteralAllowanceExtra = 1048576;

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> escape_into(std::string& out,
                                                                  std::string_view text,
                                                                  lex::XmlEscapeMode mode) {
  auto escaped = lex::xml_escape_write(text, mode);
  if (!escaped) return std::unexpected(codec_serialize_error("RDF/XML", escaped.error().message));
  out.append(escaped->view());
  return {};
}

// The qualified name of (namespace, local) as the bindings in scope at `node` spell it.
std::string literal_qname(const XmlDocument& doc, size_t node,
                          std::optional<std::string_view> ns, std::string_view local) {
  if (!ns || ns->empty()) return std::string(local);
  if (*ns == lex::kXmlNamespace) return lex::str_cat("xml:", local);
  for (const auto& [iri, prefix] : lex::xml_element_in_scope_namespaces(doc, node)) {
    if (iri != *ns) continue;
    return prefix ? lex::str_cat(*prefix, ":", local) : std::string(local);
  }
  return std::string(local);
}

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> write_bindings(std::string& out,
                                                                     const Bindings& bindings,
                                                                     uint64_t& allowance) {
  for (const auto& [iri, prefix] : bindings) {
    if (prefix && *prefix == "xml") continue;
    const size_t before = out.size();
    if (prefix) {
      lex::str_append(out, " xmlns:", *prefix, "=\"");
    } else {
      out += " xmlns=\"";
    }
    KORVAN_TRY(escape_into(out, iri, lex::XmlEscapeMode::kAttributeValue));
    out += '"';
    const uint64_t written = out.size() - before;
    if (written > allowance) {
      return std::unexpected(codec_parse_error_named(
          "RDF/XML", lex::str_cat("the namespace declarations copied into XML literals exceed "
                                  "the document's allowance (its length plus ",
                                  kLiteralAllowanceExtra, " bytes)")));
    }
    allowance -= written;
  }
  return {};
}

}  // namespace

[[nodiscard]] std::expected<std::string, lex::RdfDiagnostic> rdfxml_xml_literal(
    const XmlDocument& doc, size_t element, uint64_t& allowance) {
  Bindings in_scope = lex::xml_element_in_scope_namespaces(doc, element);
  std::erase_if(in_scope, [](const auto& b) { return b.second && *b.second == "xml"; });
  std::string out;
  struct Entry {
    size_t node;
    bool top_level;
    std::string close;  // set on a close entry
    bool closing = false;
  };
  std::vector<Entry> work;
  for (size_t child : lex::xml_node_children(doc, element).reversed()) {
    work.push_back(Entry{child, true, {}, false});
  }
  while (!work.empty()) {
    Entry e = std::move(work.back());
    work.pop_back();
    if (e.closing) {
      lex::str_append(out, "</", e.close, ">");
      continue;
    }
    const lex::XmlNode& node = doc.nodes[e.node];
    if (node.kind == XmlNodeKind::Text) {
      KORVAN_TRY(escape_into(out, node.text, lex::XmlEscapeMode::kTextContent));
      continue;
    }
    if (node.kind != XmlNodeKind::Element) continue;
    const lex::XmlElement& el = doc.element(e.node);
    std::string name = literal_qname(doc, e.node, el.namespace_iri, el.name.local());
    lex::str_append(out, "<", name);
    Bindings own_bindings;
    if (!e.top_level) {
      for (const lex::XmlNamespaceDecl& d : lex::xml_element_namespace_decls(doc, e.node)) {
        own_bindings.emplace_back(d.iri, d.prefix);
      }
    }
    KORVAN_TRY(write_bindings(out, e.top_level ? in_scope : own_bindings, allowance));
    for (const lex::XmlAttribute& a : lex::xml_element_attributes(doc, e.node)) {
      out += ' ';
      if (a.namespace_iri) {
        out += literal_qname(doc, e.node, a.namespace_iri, a.name.local());
      } else {
        out += a.name.text;
      }
      out += "=\"";
      KORVAN_TRY(escape_into(out, a.value, lex::XmlEscapeMode::kAttributeValue));
      out += '"';
    }
    out += '>';
    work.push_back(Entry{e.node, false, std::move(name), true});
    for (size_t child : lex::xml_node_children(doc, e.node).reversed()) {
      work.push_back(Entry{child, false, {}, false});
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> rdfxml_collect_prefixes(const XmlDocument& doc) {
  // prefix -> namespace IRI, or nothing for an undeclared default namespace.
  std::map<std::string, std::optional<std::string>> recorded;
  // The namespace a prefix is bound to from `node` upwards (the nearest declaration).
  auto binding_above = [&](size_t node,
                           std::optional<std::string_view> prefix) -> std::optional<std::string_view> {
    for (size_t at = node; at != lex::kNoNode && doc.nodes[at].kind == XmlNodeKind::Element;
         at = doc.nodes[at].parent) {
      for (const lex::XmlNamespaceDecl& d : lex::xml_element_namespace_decls(doc, at)) {
        if (d.prefix == prefix) return d.iri;
      }
    }
    return std::nullopt;
  };
  // The elements in document order (a subtree is the index range [node, subtree_end)), the
  // content of an XML literal skipped whole.
  const size_t root = lex::xml_document_root_element(doc);
  const size_t end = doc.nodes[root].subtree_end;
  for (size_t node = root; node < end;) {
    if (doc.nodes[node].kind != XmlNodeKind::Element) {
      ++node;
      continue;
    }
    for (const lex::XmlNamespaceDecl& d : lex::xml_element_namespace_decls(doc, node)) {
      if ((d.prefix && *d.prefix == "xml") || d.iri == lex::kXmlNamespace) continue;
      const size_t parent = doc.nodes[node].parent;
      if (parent != 0 && binding_above(parent, d.prefix) == std::optional<std::string_view>(d.iri)) {
        continue;
      }
      std::optional<std::string> iri;
      if (!d.iri.empty()) iri = std::string(d.iri);
      recorded[std::string(d.prefix.value_or(""))] = std::move(iri);
    }
    bool literal = false;
    for (const lex::XmlAttribute& a : lex::xml_element_attributes(doc, node)) {
      if (a.name.local() == "parseType" && a.value == "Literal" &&
          a.namespace_iri == std::optional<std::string_view>(kRdfNamespace)) {
        literal = true;
      }
    }
    node = literal ? doc.nodes[node].subtree_end : node + 1;
  }
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& [prefix, iri] : recorded) {
    if (iri) out.emplace_back(prefix, std::move(*iri));
  }
  return out;
}

}  // namespace korvan::rdf::rdfxml_internal
