// Escaping of text for XML documents and for openCypher string literals.
//
// The projection writers that produce XML (GraphML, research-object documents) put text into
// element content and attribute values with `xml_escape_write`, which also refuses text that
// XML 1.0 cannot carry at all (control characters other than tab, line feed and carriage
// return, and U+FFFE/U+FFFF) instead of writing a document no XML reader accepts. The openCypher
// writers put strings into single-quoted Cypher literals with `cypher_escape_string`.
//
// Replacements of the XML escaper (the apostrophe is never replaced; attribute values are
// written in double quotes):
//
//   character         text content   attribute value
//   tab               unchanged      &#x9;
//   line feed         unchanged      &#xA;
//   carriage return   &#xD;          &#xD;
//   "                 unchanged      &quot;
//   &  <  >           &amp; &lt; &gt; in both
//
// Both return their input itself when nothing needs replacing. Bytes of ill-formed UTF-8 are
// copied as they stand.
//
//   auto escaped = xml_escape_write("a < b", XmlEscapeMode::kTextContent);  // "a &lt; b"
//   xml_escape_to_sink("a < b", XmlEscapeMode::kTextContent, sink);        // the same bytes
//   if (!escaped) report(escaped.error().message);  // "U+0001 at byte 0 is not permitted ..."
#ifndef KORVAN_LEX_ESCAPE_XML_ESCAPE_H_
#define KORVAN_LEX_ESCAPE_XML_ESCAPE_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "lex/text/cow_text.h"
#include "lex/text/output_sink.h"

namespace korvan::lex {

enum class XmlEscapeMode : uint8_t { kTextContent = 0, kAttributeValue = 1 };

// A character that XML 1.0 cannot carry.
struct XmlEscapeError {
  char32_t character;
  // Byte offset of the character in the input.
  size_t offset;
  // "U+{:04X} at byte {} is not permitted in XML 1.0".
  std::string message;
};

// The text with the replacements of `mode` applied, or the first character outside XML 1.0.
[[nodiscard]] std::expected<CowText, XmlEscapeError> xml_escape_write(std::string_view text,
                                                                      XmlEscapeMode mode);

// The same escaping written straight into a sink: the whole text is checked first, so on failure
// nothing of it has been written; unchanged runs are written in one piece each.
[[nodiscard]] std::expected<void, XmlEscapeError> xml_escape_to_sink(std::string_view text,
                                                                     XmlEscapeMode mode,
                                                                     BufferedSink& sink);

// The character whose UTF-8 form starts at `offset` (U+FFFD for an ill-formed sequence). An
// offset outside the text or inside a character is an internal failure.
char32_t xml_escape_char_at(std::string_view text, size_t offset);

// The body of a single-quoted openCypher string literal: \b \t \n \f \r for U+0008, tab, line
// feed, U+000C and carriage return, \' and \\ for the apostrophe and the backslash, "\u" and four
// lower-case hexadecimal digits for the other characters below U+0020 and U+007F-U+009F;
// everything else, the double quote included, unchanged.
CowText cypher_escape_string(std::string_view text);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_ESCAPE_XML_ESCAPE_H_
