// Display of a byte string in reports: as text when it reads as plain text, else in hexadecimal.
//
//   bytes_display("abc")     // "\"abc\""
//   bytes_display("a\nb")    // "0x610a62"
#ifndef KORVAN_LEX_TEXT_BYTES_DISPLAY_H_
#define KORVAN_LEX_TEXT_BYTES_DISPLAY_H_

#include <string>
#include <string_view>

namespace korvan::lex {

// The bytes between double quotation marks, unescaped, when they are valid UTF-8 without any
// character below U+0020 or from U+007F to U+009F; otherwise "0x" and two lower-case hexadecimal
// digits per byte.
std::string bytes_display(std::string_view bytes);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_TEXT_BYTES_DISPLAY_H_
