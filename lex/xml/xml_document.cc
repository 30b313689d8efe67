#include "lex/xml/xml_document.h"

#include <algorithm>
#include <cstring>

#include "base/internal_failure.h"
#include "base/narrow.h"

namespace korvan::lex {
namespace {

constexpr size_t kStoreBlock = 64 * 1024;

void check_node(const XmlDocument& document, size_t node) {
  if (node >= document.nodes.size()) {
    base::throw_internal_failure("a node index lies within the document's nodes");
  }
}

}  // namespace

std::string_view XmlTextStore::copy(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > left_) {
    if (text.size() >= kStoreBlock / 4) {
      // A large text gets a block of its own; the current block keeps its free room.
      blocks_.push_back(std::make_unique<char[]>(text.size()));
      std::memcpy(blocks_.back().get(), text.data(), text.size());
      return {blocks_.back().get(), text.size()};
    }
    blocks_.push_back(std::make_unique<char[]>(kStoreBlock));
    free_ = blocks_.back().get();
    left_ = kStoreBlock;
  }
  std::memcpy(free_, text.data(), text.size());
  std::string_view out(free_, text.size());
  free_ += text.size();
  left_ -= text.size();
  return out;
}

const XmlElement& XmlDocument::element(size_t node) const {
  check_node(*this, node);
  if (nodes[node].kind != XmlNodeKind::Element) base::throw_internal_failure("the node is an element");
  return elements[nodes[node].payload];
}

std::optional<std::string_view> XmlDocument::pi_data_of(size_t node) const {
  check_node(*this, node);
  const XmlNode& n = nodes[node];
  if (n.kind != XmlNodeKind::ProcessingInstruction || !n.has_data) return std::nullopt;
  return pi_data[n.payload];
}

XmlDocument xml_document_new(std::string_view text) {
  XmlDocument document;
  document.text = text;
  XmlNode root;
  root.kind = XmlNodeKind::Document;
  root.subtree_end = 1;
  document.nodes.push_back(root);
  return document;
}

size_t xml_append_child(XmlDocument& document, size_t parent, XmlNodeKind kind, size_t offset) {
  check_node(document, parent);
  // The new node's index and the subtree end after it both fit 32 bits, below kNoNode.
  const uint32_t n = base::to_u32_or_fail(document.nodes.size() + 1,
                                          "an XML document holds fewer than 2^32 - 1 nodes") -
                     1;
  XmlNode node;
  node.parent = static_cast<uint32_t>(parent);  // an index check_node found in the tree
  node.previous_sibling = document.nodes[parent].last_child;
  node.kind = kind;
  node.subtree_end = n + 1;
  node.offset = offset;
  document.nodes.push_back(node);
  XmlNode& p = document.nodes[parent];
  if (p.last_child != kNoNode) {
    document.nodes[p.last_child].next_sibling = n;
  } else {
    p.first_child = n;
  }
  p.last_child = n;
  return n;
}

size_t xml_document_root_element(const XmlDocument& document) {
  check_node(document, 0);
  for (size_t c = document.nodes[0].first_child; c != kNoNode; c = document.nodes[c].next_sibling) {
    if (document.nodes[c].kind == XmlNodeKind::Element) return c;
  }
  base::throw_internal_failure("a parsed document has a root element");
}

std::span<const XmlAttribute> xml_element_attributes(const XmlDocument& document, size_t node) {
  check_node(document, node);
  if (document.nodes[node].kind != XmlNodeKind::Element) return {};
  const XmlElement& e = document.elements[document.nodes[node].payload];
  return std::span<const XmlAttribute>(document.attributes)
      .subspan(e.attribute_begin, e.attribute_end - e.attribute_begin);
}

std::span<const XmlNamespaceDecl> xml_element_namespace_decls(const XmlDocument& document,
                                                             size_t node) {
  check_node(document, node);
  if (document.nodes[node].kind != XmlNodeKind::Element) return {};
  const XmlElement& e = document.elements[document.nodes[node].payload];
  return std::span<const XmlNamespaceDecl>(document.namespace_decls)
      .subspan(e.namespace_decl_begin, e.namespace_decl_end - e.namespace_decl_begin);
}

std::pair<std::string_view, std::optional<std::string_view>> xml_element_expanded_name(
    const XmlDocument& document, size_t node) {
  check_node(document, node);
  if (document.nodes[node].kind != XmlNodeKind::Element) return {std::string_view(), std::nullopt};
  const XmlElement& e = document.elements[document.nodes[node].payload];
  return {e.name.local(), e.namespace_iri};
}

std::vector<size_t> XmlChildren::reversed() const {
  std::vector<size_t> out;
  for (size_t c = d_->nodes[node_].last_child; c != kNoNode; c = d_->nodes[c].previous_sibling) {
    out.push_back(c);
  }
  return out;
}

XmlChildren xml_node_children(const XmlDocument& document, size_t node) {
  check_node(document, node);
  return XmlChildren(document, node);
}

std::vector<std::pair<std::string_view, std::optional<std::string_view>>>
xml_element_in_scope_namespaces(const XmlDocument& document, size_t node) {
  std::vector<std::pair<std::string_view, std::optional<std::string_view>>> result;
  check_node(document, node);
  if (document.nodes[node].kind != XmlNodeKind::Element) return result;
  for (size_t at = node; at != kNoNode && document.nodes[at].kind == XmlNodeKind::Element;
       at = document.nodes[at].parent) {
    for (const XmlNamespaceDecl& d : xml_element_namespace_decls(document, at)) {
      const bool seen = std::any_of(result.begin(), result.end(), [&](const auto& entry) {
        return entry.second == d.prefix;
      });
      if (!seen) result.emplace_back(d.iri, d.prefix);
    }
  }
  const bool has_xml = std::any_of(result.begin(), result.end(), [](const auto& entry) {
    return entry.second == std::optional<std::string_view>("xml");
  });
  if (!has_xml) result.emplace_back(kXmlNamespace, std::string_view("xml"));
  return result;
}

}  // namespace korvan::lex
