// Reading XML 1.0 documents (with Namespaces in XML 1.0) from UTF-8 text into an `XmlDocument`.
//
// `xml_parse_document` checks well-formedness and the namespace constraints, does not validate,
// and never reads anything outside the text it is given: an external DTD subset is never read
// (the document is only marked `dtd_incomplete`), a reference to an external entity is refused.
// A document type declaration is accepted only when the caller names an entity-expansion cap,
// which bounds the total replacement text one document may expand (entities in content and in
// attribute values, parameter entities, applied attribute defaults); without a cap any
// "<!DOCTYPE" is refused. Element nesting is bounded by `max_element_depth`.
//
//   XmlReadOptions options{.entity_expansion_cap = 1 << 20, .max_element_depth = 128};
//   std::expected<XmlDocument, XmlError> doc = xml_parse_document(text, options);
//   if (!doc) report(doc.error().to_string());   // "... at byte 17"
//
// The document borrows `text`, which must outlive it.
#ifndef KORVAN_LEX_XML_XML_READER_H_
#define KORVAN_LEX_XML_XML_READER_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "lex/xml/xml_document.h"
#include "lex/xml/xml_error.h"

namespace korvan::lex {

// An attribute by its expanded name and its value.
struct XmlAttributeMatch {
  std::string_view namespace_iri;
  std::string_view local;
  std::string_view value;
};

struct XmlReadOptions {
  // Present: a document type declaration is read, and the bytes of replacement text expanded
  // over the whole document may not exceed the cap. Absent: "<!DOCTYPE" is refused.
  std::optional<uint64_t> entity_expansion_cap;
  // The most elements that may be open at once; the root element counts 1.
  uint64_t max_element_depth = 128;
  // Present: a text node made only of white space (space, tab, line feed, carriage return) that
  // directly follows an element, or that an element directly follows, is left out of the tree,
  // except inside an element that carries the attribute given here (and everywhere below it).
  // For readers that never read white space beside elements outside such marked elements
  // (RDF/XML outside its XML literals): the tree saves those nodes.
  std::optional<XmlAttributeMatch> drop_blank_text_beside_elements = std::nullopt;
};

// Reads one document. The first error ends the read and nothing of the tree is returned.
[[nodiscard]] std::expected<XmlDocument, XmlError> xml_parse_document(std::string_view text,
                                                                      const XmlReadOptions& options);

// Splits a Name into prefix and local name: an unprefixed name must be an NCName; a prefixed
// one an NCName, ":" and an NCName. Anything else (a:b:c, :a, a:) gives nothing.
std::optional<XmlQName> xml_qname_split(std::string_view name);

// The code point of the character at `position` when it is not an XML 1.0 Char; nothing when it
// is one, or at the end of the text.
std::optional<char32_t> xml_char_check(std::string_view text, size_t position);

// The text with every CR LF pair and every lone CR replaced by one LF.
std::string xml_normalize_line_ends(std::string_view text);

// The character a character reference names, given the text between "&#" and ";": "x" and
// hexadecimal digits, or decimal digits. Nothing for a malformed text, a value beyond 32 bits,
// a surrogate, a value above U+10FFFF or a character outside Char.
std::optional<char32_t> xml_char_ref_value(std::string_view digits);

// The one-character text of lt, gt, amp, apos and quot; nothing for another name.
std::optional<std::string_view> xml_predefined_entity(std::string_view name);

// The text split at spaces (U+0020 only), empty pieces dropped, the rest joined by one space.
std::string xml_collapse_spaces(std::string_view text);

// Whether `c` may start, or continue, an XML Name (":" included).
bool xml_is_name_start_char(char32_t c);
bool xml_is_name_char(char32_t c);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_XML_XML_READER_H_
