#include "lex/xml/xml_error.h"

#include "lex/text/text_format.h"

namespace korvan::lex {

std::string XmlError::message() const {
  using K = XmlErrorKind;
  switch (kind) {
    case K::DoctypeRefused:
      return "document type declarations are refused";
    case K::ExternalEntityRefused:
      return "external entities are never fetched, so a reference to one is refused";
    case K::PeReferenceInDeclaration:
      return "a parameter-entity reference inside a markup declaration of the internal subset";
    case K::UndeclaredParameterEntity:
      return str_cat("undeclared parameter entity `%", text, ";`");
    case K::UnparsedEntityReference:
      return str_cat("reference to the unparsed entity `&", text, ";`");
    case K::EntityMaybeDeclaredUnread:
      return str_cat("`&", text,
                     ";` may be declared where the reader does not read (an external subset, an "
                     "external parameter entity or an internal parameter entity)");
    case K::PredefinedEntityRedeclared:
      return str_cat("`", text, "` may be declared only as the character it escapes");
    case K::NestingLimit:
      return str_cat("element nesting exceeds the limit of ", number);
    case K::ExpansionLimit:
      return str_cat("entity expansion exceeds the limit of ", number, " bytes");
    case K::RecursiveEntity:
      return str_cat("entity `", text, "` refers to itself");
    case K::UndeclaredEntity:
      return str_cat("undeclared entity `&", text, ";`");
    case K::UnbalancedEntity:
      return str_cat("entity `", text, "` is not balanced content here");
    case K::BadCharReference:
      return "character reference does not name an XML character";
    case K::NotXmlChar: {
      std::string out = "U+";
      append_hex(out, number, true, 4);
      out += " is not an XML character";
      return out;
    }
    case K::UnexpectedEnd:
      return "unexpected end of input";
    case K::Expected:
      return str_cat("expected ", text);
    case K::InvalidName:
      return "invalid XML name";
    case K::EndTagMismatch:
      return str_cat("end tag `</", text, ">` does not close `<", second, ">`");
    case K::DuplicateAttribute:
      return str_cat("duplicate attribute `", text, "`");
    case K::UndeclaredPrefix:
      return str_cat("undeclared namespace prefix `", text, "`");
    case K::ReservedNamespace:
      return str_cat("reserved namespace misuse: ", text);
    case K::EmptyNamespaceBinding:
      return str_cat("prefix `", text, "` cannot be bound to the empty namespace");
    case K::LtInAttributeValue:
      return "`<` in an attribute value";
    case K::CdataEndInText:
      return "`]]>` in character data";
    case K::DoubleHyphenInComment:
      return "`--` inside a comment";
    case K::ReservedPiTarget:
      return "reserved processing-instruction target";
    case K::MisplacedXmlDeclaration:
      return "the XML declaration must open the document";
    case K::MalformedXmlDeclaration:
      return "malformed XML declaration";
    case K::UnsupportedVersion:
      return str_cat("XML version `", text, "` is not supported (XML 1.0 only)");
    case K::MisplacedDoctype:
      return "the document type declaration must precede the root element";
    case K::NoRootElement:
      return "the document has no root element";
    case K::ContentOutsideRoot:
      return "content outside the root element";
  }
  return "unknown XML error";
}

std::string XmlError::to_string() const { return str_cat(message(), " at byte ", offset); }

std::string XmlError::to_string_with_position(std::string_view document) const {
  auto [line, column] = xml_error_line_column(document, offset);
  return str_cat(to_string(), " (line ", line, ", column ", column, ")");
}

std::pair<uint64_t, uint64_t> xml_error_line_column(std::string_view text, uint64_t offset) {
  std::string_view prefix = text;
  // An offset inside a character's encoding (on a continuation byte) takes the whole text.
  if (offset <= text.size() &&
      (offset == text.size() || (static_cast<uint8_t>(text[offset]) & 0xC0) != 0x80)) {
    prefix = text.substr(0, offset);
  }
  uint64_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const char c = prefix[i];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < prefix.size() && prefix[i + 1] == '\n') ++i;
      ++line;
      line_start = i + 1;
    }
  }
  uint64_t column = 1;
  for (size_t i = line_start; i < prefix.size(); ++i) {
    if ((static_cast<uint8_t>(prefix[i]) & 0xC0) != 0x80) ++column;
  }
  return {line, column};
}

}  // namespace korvan::lex
