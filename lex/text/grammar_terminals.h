// Character classes and small grammars shared by the RDF and SPARQL syntaxes.
//
// The classes are those of the Turtle 1.1 and SPARQL 1.1 grammars, exact to the code point:
//
//   PN_CHARS_BASE  A-Z a-z U+00C0-U+00D6 U+00D8-U+00F6 U+00F8-U+02FF U+0370-U+037D
//                  U+037F-U+1FFF U+200C-U+200D U+2070-U+218F U+2C00-U+2FEF U+3001-U+D7FF
//                  U+F900-U+FDCF U+FDF0-U+FFFD U+10000-U+EFFFF
//   PN_CHARS_U     PN_CHARS_BASE and "_"
//   PN_CHARS       PN_CHARS_U, "-", 0-9, U+00B7, U+0300-U+036F, U+203F-U+2040
//
// On top of them: the label of a blank node (`BLANK_NODE_LABEL` after "_:"), the prefix of such
// a label to which generated characters are appended, the XML NCName, a whitespace-free XML token
// (TriX blank-node identifiers), and the decoding of \uXXXX and \UXXXXXXXX escapes. The text
// checks decode UTF-8 character by character; ill-formed UTF-8 is never a match. Callers report
// failures in their own words.
//
//   is_blank_node_label("b1");           // true
//   is_blank_node_label("b1.");          // false: a label does not end with "."
//   unescape_uchar_sequences("\\u0041"); // "A"
#ifndef KORVAN_LEX_TEXT_GRAMMAR_TERMINALS_H_
#define KORVAN_LEX_TEXT_GRAMMAR_TERMINALS_H_

#include <string_view>

#include "lex/text/cow_text.h"

namespace korvan::lex {

bool is_pn_chars_base(char32_t c);
bool is_pn_chars_u(char32_t c);
bool is_pn_chars(char32_t c);

// The White_Space property of the Unicode Character Database.
bool is_white_space(char32_t c);

// The Char production of XML 1.0: U+0009, U+000A, U+000D, U+0020-U+D7FF, U+E000-U+FFFD,
// U+10000-U+10FFFF.
bool is_xml_char(char32_t c);

// The text is the label of a blank node: not empty, first character in PN_CHARS_U or a digit,
// every further character in PN_CHARS or ".", and the last one not ".".
bool is_blank_node_label(std::string_view text);

// The text can begin a blank-node label to which more characters are appended: empty, or a
// first character in PN_CHARS_U or a digit followed by characters in PN_CHARS or "." (a final
// "." included).
bool is_blank_label_prefix(std::string_view text);

// The text is a non-empty XML NCName: a NameStartChar other than ":" followed by NameChars
// other than ":". (The XML name classes are PN_CHARS_U for the first character and PN_CHARS
// and "." for the others.)
bool xml_scan_ncname(std::string_view text);

// The text is not empty, holds no Unicode white space and only XML characters.
bool is_xml_label_token(std::string_view text);

// Decodes the escapes "\u" with four and "\U" with eight hexadecimal digits into the characters
// they name. An escape that is incomplete, not hexadecimal, or names a surrogate or a value
// above U+10FFFF is left as it stands, and a backslash does not escape the next backslash. The
// input itself comes back when there is nothing to decode.
CowText unescape_uchar_sequences(std::string_view text);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_TEXT_GRAMMAR_TERMINALS_H_
