// String escaping for the quoted lexical forms of the N-Triples and Turtle writers.
//
// `escape_quoted_text` appends a text with the escapes of one of three quoting contexts:
//
//  - `NTriplesString`: between single double quotes of an N-Triples term text. Backspace, tab,
//    line feed, form feed, carriage return, the double quote and the backslash take their
//    two-character escapes; the other C0 controls and DEL are written "\u00XX"; everything else
//    is copied, U+0080-U+009F, U+FFFE and U+FFFF included.
//  - `TurtleShort`: between single double quotes of Turtle; as above, and also U+0080-U+009F as
//    "\u00XX" and U+FFFE, U+FFFF as "\uFFFE", "\uFFFF" (the escapes of lex/ntriples_escape.h).
//  - `TurtleLong`: between three double quotes; as `TurtleShort`, except that a line feed is
//    copied and a double quote is copied when another character follows it that is not a
//    double quote (so the text can never close the string early).
//
//   std::string out;
//   escape_quoted_text("a\nb", QuotedTextMode::TurtleLong, out);   // a, line feed, b
#ifndef KORVAN_RDF_TURTLE_QUOTED_TEXT_ESCAPE_H_
#define KORVAN_RDF_TURTLE_QUOTED_TEXT_ESCAPE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan::rdf {

enum class QuotedTextMode : uint8_t { NTriplesString = 0, TurtleShort = 1, TurtleLong = 2 };

// Appends `text` escaped for `mode`, without the enclosing quotes.
void escape_quoted_text(std::string_view text, QuotedTextMode mode, std::string& out);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_TURTLE_QUOTED_TEXT_ESCAPE_H_
