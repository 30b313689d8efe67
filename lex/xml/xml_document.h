// The in-memory tree of one XML document, as flat vectors addressed by index.
//
// `xml_parse_document` (xml_reader.h) builds an `XmlDocument`; RDF/XML, TriX, the SPARQL XML
// results reader and the other XML-based readers walk it. Nodes are stored in document order: a
// node comes before its descendants, which come before its following siblings, so the subtree of
// node i is exactly the index range [i, subtree_end). The tree is built, walked and dropped
// without recursion however deep the document, and it is immutable once the reader returns it.
//
// Texts are views: into the document text the tree was read from (which must outlive it), into
// fixed texts of the reader, or into the document's own store for texts that had to change (line
// ends normalized, references expanded, runs joined, values normalized or defaulted, text read
// from entity replacement text).
//
//   XmlDocument doc = *xml_parse_document("<a x='1'>hi</a>", options);
//   size_t root = xml_document_root_element(doc);
//   auto [local, ns] = xml_element_expanded_name(doc, root);      // "a", no namespace
//   for (size_t child : xml_node_children(doc, root)) { ... }
#ifndef KORVAN_LEX_XML_XML_DOCUMENT_H_
#define KORVAN_LEX_XML_XML_DOCUMENT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvan::lex {

// The namespace the prefix xml is bound to, and the one reserved for namespace declarations.
inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// Node indices take 32 bits (a document holds fewer than 2^32 - 1 nodes); no node is the largest
// 32-bit value.
inline constexpr size_t kNoNode = UINT32_MAX;

// A qualified name as written: the prefix is the text before `colon`, the local name the text
// after it; an unprefixed name (no colon) is all local name.
struct XmlQName {
  std::string_view text;
  std::optional<size_t> colon;

  std::optional<std::string_view> prefix() const {
    if (!colon) return std::nullopt;
    return text.substr(0, *colon);
  }
  std::string_view local() const { return colon ? text.substr(*colon + 1) : text; }
  bool operator==(const XmlQName&) const = default;
};

enum class XmlNodeKind : uint8_t { Document, Element, Text, Comment, ProcessingInstruction };

// An element's name, namespace and the ranges of its attributes and namespace declarations.
struct XmlElement {
  XmlQName name;
  std::optional<std::string_view> namespace_iri;
  size_t attribute_begin = 0, attribute_end = 0;
  size_t namespace_decl_begin = 0, namespace_decl_end = 0;
};

// One node in 56 bytes: large documents hold millions of them.
struct XmlNode {
  uint32_t parent = kNoNode;
  uint32_t previous_sibling = kNoNode;
  uint32_t next_sibling = kNoNode;
  uint32_t first_child = kNoNode;
  uint32_t last_child = kNoNode;
  // One past the index of the last node of the subtree.
  uint32_t subtree_end = 0;
  // Element: its index in `elements`. ProcessingInstruction: its data's index in `pi_data`.
  uint32_t payload = 0;
  XmlNodeKind kind = XmlNodeKind::Document;
  // ProcessingInstruction: whether it has data (absent when "?>" follows the target at once).
  bool has_data = false;
  // Byte offset of what produced the node; inside entity text, the outermost reference's "&".
  size_t offset = 0;
  // Text and Comment: the text. ProcessingInstruction: the target.
  std::string_view text;
};

struct XmlAttribute {
  XmlQName name;
  std::string_view value;  // normalized
  // Only prefixed attributes have one; an unprefixed attribute is in no namespace.
  std::optional<std::string_view> namespace_iri;
  // The name's offset; a defaulted attribute carries its element's.
  size_t offset = 0;
};

// One namespace declaration: xmlns="" (empty IRI, no prefix) undeclares the default namespace.
struct XmlNamespaceDecl {
  std::string_view iri;
  std::optional<std::string_view> prefix;
};

// Stable storage for the texts a document owns: bump-allocated blocks, never moved.
class XmlTextStore {
 public:
  std::string_view copy(std::string_view text);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  size_t left_ = 0;
};

struct XmlDocument {
  std::vector<XmlNode> nodes;
  std::vector<XmlElement> elements;
  std::vector<std::string_view> pi_data;
  std::vector<XmlAttribute> attributes;
  std::vector<XmlNamespaceDecl> namespace_decls;
  std::string_view text;
  // An external subset is named, or the internal subset referenced an external parameter
  // entity: declarations may be missing from the tree.
  bool dtd_incomplete = false;
  // The texts the document owns, held by pointer so that a moved document keeps its views.
  std::unique_ptr<XmlTextStore> store = std::make_unique<XmlTextStore>();

  size_t node_count() const { return nodes.size(); }
  // The element record of an element node; a node of another kind is a broken invariant.
  const XmlElement& element(size_t node) const;
  // A processing instruction's data, or nothing.
  std::optional<std::string_view> pi_data_of(size_t node) const;
  // Whether a view points into the document text (or is empty).
  bool borrows(std::string_view view) const {
    return view.empty() ||
           (view.data() >= text.data() && view.data() + view.size() <= text.data() + text.size());
  }
};

// The document with node 0 (Document) only, borrowing `text`.
XmlDocument xml_document_new(std::string_view text);

// The one building operation: appends a node of `kind` as the last child of `parent`.
size_t xml_append_child(XmlDocument& document, size_t parent, XmlNodeKind kind, size_t offset);

// The first element child of node 0. A document without one is a broken invariant.
size_t xml_document_root_element(const XmlDocument& document);

// The element's attributes; empty for any other node.
std::span<const XmlAttribute> xml_element_attributes(const XmlDocument& document, size_t node);

// The element's namespace declarations; empty for any other node.
std::span<const XmlNamespaceDecl> xml_element_namespace_decls(const XmlDocument& document,
                                                             size_t node);

// (local name, namespace) of an element; ("", none) for any other node.
std::pair<std::string_view, std::optional<std::string_view>> xml_element_expanded_name(
    const XmlDocument& document, size_t node);

// The children of a node, forwards along next_sibling or backwards along previous_sibling.
class XmlChildren {
 public:
  class Iterator {
   public:
    Iterator(const XmlDocument* d, size_t at) : d_(d), at_(at) {}
    size_t operator*() const { return at_; }
    Iterator& operator++() {
      at_ = d_->nodes[at_].next_sibling;
      return *this;
    }
    bool operator==(const Iterator& o) const { return at_ == o.at_; }

   private:
    const XmlDocument* d_;
    size_t at_;
  };
  XmlChildren(const XmlDocument& d, size_t node) : d_(&d), node_(node) {}
  Iterator begin() const { return {d_, d_->nodes[node_].first_child}; }
  Iterator end() const { return {d_, kNoNode}; }
  // The children last first.
  std::vector<size_t> reversed() const;

 private:
  const XmlDocument* d_;
  size_t node_;
};

XmlChildren xml_node_children(const XmlDocument& document, size_t node);

// The namespace bindings in scope at an element, innermost first: each element's declarations
// in their order, a prefix kept only at its innermost binding (an undeclared default included),
// then ("http://www.w3.org/XML/1998/namespace", "xml") unless xml is declared. Empty for a node
// that is not an element.
std::vector<std::pair<std::string_view, std::optional<std::string_view>>>
xml_element_in_scope_namespaces(const XmlDocument& document, size_t node);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_XML_XML_DOCUMENT_H_
