// The one error value of the XML reader: a kind with the names or numbers its message shows, and
// the byte offset where reading stopped.
//
// Readers built on the XML reader wrap it in their own errors. Its text is the kind's message,
// " at byte " and the offset; readers that show positions to people add the line and column
// computed by `xml_error_line_column`:
//
//   XmlError e = ...;
//   e.to_string();                            // "unexpected end of input at byte 12"
//   auto [line, column] = xml_error_line_column(text, e.offset);
//   e.to_string_with_position(text);          // "... at byte 12 (line 2, column 5)"
//
// While entity replacement text is read, the offset is that of the "&" (or "%") of the outermost
// reference in the document.
#ifndef KORVAN_LEX_XML_XML_ERROR_H_
#define KORVAN_LEX_XML_XML_ERROR_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace korvan::lex {

enum class XmlErrorKind : uint8_t {
  DoctypeRefused,
  ExternalEntityRefused,
  PeReferenceInDeclaration,
  UndeclaredParameterEntity,
  UnparsedEntityReference,
  EntityMaybeDeclaredUnread,
  PredefinedEntityRedeclared,
  NestingLimit,
  ExpansionLimit,
  RecursiveEntity,
  UndeclaredEntity,
  UnbalancedEntity,
  BadCharReference,
  NotXmlChar,
  UnexpectedEnd,
  Expected,
  InvalidName,
  EndTagMismatch,
  DuplicateAttribute,
  UndeclaredPrefix,
  ReservedNamespace,
  EmptyNamespaceBinding,
  LtInAttributeValue,
  CdataEndInText,
  DoubleHyphenInComment,
  ReservedPiTarget,
  MisplacedXmlDeclaration,
  MalformedXmlDeclaration,
  UnsupportedVersion,
  MisplacedDoctype,
  NoRootElement,
  ContentOutsideRoot,
};

struct XmlError {
  XmlErrorKind kind = XmlErrorKind::UnexpectedEnd;
  uint64_t offset = 0;
  // The name, prefix, version, description or detail the message shows (the end tag's name
  // for EndTagMismatch).
  std::string text;
  // The open element's name for EndTagMismatch.
  std::string second;
  // The limit of NestingLimit and ExpansionLimit, the code point of NotXmlChar.
  uint64_t number = 0;

  static XmlError at(XmlErrorKind kind, uint64_t offset, std::string text = {}) {
    XmlError e;
    e.kind = kind;
    e.offset = offset;
    e.text = std::move(text);
    return e;
  }
  static XmlError with_number(XmlErrorKind kind, uint64_t offset, uint64_t number) {
    XmlError e = at(kind, offset);
    e.number = number;
    return e;
  }

  // The kind's message with the values it carries.
  std::string message() const;
  // The message, " at byte " and the offset.
  std::string to_string() const;
  // to_string(), then " (line L, column C)" for the offset in `document`.
  std::string to_string_with_position(std::string_view document) const;

  bool operator==(const XmlError&) const = default;
};

// The 1-based line and column (in characters) of a byte offset. An offset past the end of the
// text, or inside the encoding of a character, gives the position of the end of the text. CR,
// LF and CR LF each end a line.
std::pair<uint64_t, uint64_t> xml_error_line_column(std::string_view text, uint64_t offset);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_XML_XML_ERROR_H_
