// A compact text of an XML document tree for tests: elements as [name{ns} attr{ns}=value ...]
// followed by their children in parentheses, texts in double quotes, comments as <!--c--> and
// processing instructions as <?target data?> (<?target?> without data). Walks without recursion.
//
//   xml_tree_text(doc)   // [a x=1 ("hi" [b])]
#ifndef KORVAN_LEX_TESTING_XML_TREE_TEXT_H_
#define KORVAN_LEX_TESTING_XML_TREE_TEXT_H_

#include <string>
#include <utility>
#include <vector>

#include "lex/xml/xml_document.h"

namespace korvan::lex::testing {

inline std::string xml_tree_text(const XmlDocument& doc, size_t from = 0) {
  std::string out;
  // (node, closing): a closing entry writes ")" after an element's children.
  std::vector<std::pair<size_t, bool>> work;
  auto push_children = [&](size_t node) {
    std::vector<size_t> kids = xml_node_children(doc, node).reversed();
    for (size_t k : kids) work.emplace_back(k, false);
  };
  if (from == 0) {
    push_children(0);
  } else {
    work.emplace_back(from, false);
  }
  bool first = true;
  while (!work.empty()) {
    auto [node, closing] = work.back();
    work.pop_back();
    if (closing) {
      out += ")";
      continue;
    }
    if (!first && !out.empty() && out.back() != '(') out += " ";
    first = false;
    const XmlNode& n = doc.nodes[node];
    switch (n.kind) {
      case XmlNodeKind::Document:
        break;
      case XmlNodeKind::Text:
        out += "\"" + std::string(n.text) + "\"";
        break;
      case XmlNodeKind::Comment:
        out += "<!--" + std::string(n.text) + "-->";
        break;
      case XmlNodeKind::ProcessingInstruction: {
        out += "<?" + std::string(n.text);
        if (auto data = doc.pi_data_of(node)) out += " " + std::string(*data);
        out += "?>";
        break;
      }
      case XmlNodeKind::Element: {
        const XmlElement& e = doc.element(node);
        out += "[" + std::string(e.name.text);
        if (e.namespace_iri) out += "{" + std::string(*e.namespace_iri) + "}";
        for (const XmlAttribute& a : xml_element_attributes(doc, node)) {
          out += " " + std::string(a.name.text);
          if (a.namespace_iri) out += "{" + std::string(*a.namespace_iri) + "}";
          out += "=" + std::string(a.value);
        }
        out += "]";
        if (n.first_child != kNoNode) {
          out += " (";
          work.emplace_back(node, true);
          push_children(node);
        }
        break;
      }
    }
  }
  return out;
}

}  // namespace korvan::lex::testing

#endif  // KORVAN_LEX_TESTING_XML_TREE_TEXT_H_
