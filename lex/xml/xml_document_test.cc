#include "lex/xml/xml_document.h"

#include <gtest/gtest.h>

#include "lex/xml/xml_error.h"
#include "lex/xml/xml_reader.h"

namespace korvan::lex {
namespace {

XmlDocument parse(std::string_view text) {
  auto doc = xml_parse_document(text, XmlReadOptions{});
  if (!doc) ADD_FAILURE() << doc.error().to_string();
  return std::move(*doc);
}

using Bindings = std::vector<std::pair<std::string_view, std::optional<std::string_view>>>;

TEST(XmlDocument, LinksRangesAndQueries) {
  const XmlDocument one = parse("<a/>");
  ASSERT_EQ(one.node_count(), 2u);
  EXPECT_EQ(one.nodes[1].parent, 0u);
  EXPECT_EQ(one.nodes[1].subtree_end, 2u);
  EXPECT_EQ(one.nodes[0].subtree_end, 2u);

  const std::string text = "<?p d?><!--c--><r><x/>t<y><z/></y></r>";
  const XmlDocument doc = parse(text);
  EXPECT_EQ(xml_document_root_element(doc), 3u);
  std::vector<size_t> kids;
  for (size_t k : xml_node_children(doc, 3)) kids.push_back(k);
  EXPECT_EQ(kids, (std::vector<size_t>{4, 5, 6}));
  EXPECT_EQ(xml_node_children(doc, 3).reversed(), (std::vector<size_t>{6, 5, 4}));
  EXPECT_EQ(doc.nodes[3].subtree_end, 8u);
  EXPECT_EQ(doc.nodes[6].subtree_end, 8u);
  EXPECT_EQ(doc.nodes[5].previous_sibling, 4u);
  EXPECT_TRUE(xml_element_attributes(doc, 5).empty());
  EXPECT_EQ(xml_element_expanded_name(doc, 1), std::make_pair(std::string_view(),
                                                              std::optional<std::string_view>()));
  // Moving the document keeps the texts it owns.
  XmlDocument owned = parse("<a b='x&amp;y'/>");
  XmlDocument moved = std::move(owned);
  EXPECT_EQ(xml_element_attributes(moved, 1)[0].value, "x&y");
}

TEST(XmlDocument, InScopeNamespaces) {
  const XmlDocument doc = parse("<a xmlns='u' xmlns:p='v'><b xmlns=''/><p:e xmlns:p='w'/></a>");
  const std::string_view xml_ns = kXmlNamespace;
  EXPECT_EQ(xml_element_in_scope_namespaces(doc, 1),
            (Bindings{{"u", std::nullopt}, {"v", "p"}, {xml_ns, "xml"}}));
  EXPECT_EQ(xml_element_in_scope_namespaces(doc, 2),
            (Bindings{{"", std::nullopt}, {"v", "p"}, {xml_ns, "xml"}}));
  EXPECT_EQ(xml_element_in_scope_namespaces(doc, 3),
            (Bindings{{"w", "p"}, {"u", std::nullopt}, {xml_ns, "xml"}}));
  EXPECT_EQ(xml_element_expanded_name(doc, 3),
            std::make_pair(std::string_view("e"), std::optional<std::string_view>("w")));
  EXPECT_TRUE(xml_element_in_scope_namespaces(doc, 0).empty());
}

TEST(XmlError, TextAndPositions) {
  EXPECT_EQ(XmlError::at(XmlErrorKind::UnexpectedEnd, 12).to_string(),
            "unexpected end of input at byte 12");
  EXPECT_EQ(XmlError::with_number(XmlErrorKind::NotXmlChar, 0, 0x10FFFF).message(),
            "U+10FFFF is not an XML character");
  XmlError mismatch = XmlError::at(XmlErrorKind::EndTagMismatch, 3, "b");
  mismatch.second = "a";
  EXPECT_EQ(mismatch.message(), "end tag `</b>` does not close `<a>`");
  using LC = std::pair<uint64_t, uint64_t>;
  EXPECT_EQ(xml_error_line_column("abc", 0), LC(1, 1));
  EXPECT_EQ(xml_error_line_column("a\r\nb", 3), LC(2, 1));
  EXPECT_EQ(xml_error_line_column("a\rb", 2), LC(2, 1));
  EXPECT_EQ(xml_error_line_column("\xC3\xA9x", 2), LC(1, 2));
  EXPECT_EQ(xml_error_line_column("\xC3\xA9x", 1), LC(1, 3));
  EXPECT_EQ(xml_error_line_column("ab\ncd", 99), LC(2, 3));
  EXPECT_EQ(XmlError::at(XmlErrorKind::InvalidName, 3).to_string_with_position("ab\ncd"),
            "invalid XML name at byte 3 (line 2, column 1)");
}

}  // namespace
}  // namespace korvan::lex
