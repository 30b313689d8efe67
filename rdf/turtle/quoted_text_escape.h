// String escaping for the quoted lexical forms of the Turtle writer.
//
// `escape_quoted_text` appends a text with the escapes of one of two quoting contexts:
//
//  - `TurtleShort`: between single double quotes; the escapes of every lexical form
//    (lex/escape/ntriples_escape.h, `LiteralEscapes::kAll`).
//  - `TurtleLong`: between three double quotes; the same, except that a line feed is copied and
//    a double quote is copied when another character follows it that is not a double quote (so
//    the text can never close the string early).
//
//   std::string out;
//   escape_quoted_text("a\nb", QuotedTextMode::TurtleLong, out);   // a, line feed, b
#ifndef KORVAN_RDF_TURTLE_QUOTED_TEXT_ESCAPE_H_
#define KORVAN_RDF_TURTLE_QUOTED_TEXT_ESCAPE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan::rdf {

enum class QuotedTextMode : uint8_t { TurtleShort = 1, TurtleLong = 2 };

// Appends `text` escaped for `mode`, without the enclosing quotes.
void escape_quoted_text(std::string_view text, QuotedTextMode mode, std::string& out);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_TURTLE_QUOTED_TEXT_ESCAPE_H_
