// Quoted form of values taken from the input, for messages.
//
// Every message that shows a piece of the input shows it quoted, so that blanks, control
// characters and invisible marks stay visible: a text goes between double quotation marks and a
// character between single quotation marks. Inside, a backslash is written as two backslashes,
// the quotation mark of the enclosing kind as a backslash and that mark, tab, carriage return,
// line feed and NUL as \t, \r, \n and \0, and every other character that Unicode does not class
// as printable (controls, format characters, separators other than the space, surrogates,
// private-use and unassigned code points) or that is grapheme-extending (combining marks) as
// \u{...} with its code point in lower-case hexadecimal without leading zeros. Printable
// non-ASCII characters are written as themselves. A text does not escape the single quotation
// mark and a character does not escape the double one.
//
//   quote_text("a\tb")  // "\"a\\tb\""
//   quote_char(U'\'')   // "'\\''"
//
// Bytes of a text that are not well-formed UTF-8 are shown as U+FFFD, one per maximal invalid
// subsequence.
#ifndef KORVAN_LEX_ESCAPE_QUOTE_H_
#define KORVAN_LEX_ESCAPE_QUOTE_H_

#include <string>
#include <string_view>

namespace korvan::lex {

// Appends the quoted form of `text` (with its double quotation marks) to `out`.
void append_quoted_text(std::string& out, std::string_view text);

// Appends the quoted form of the character `c` (with its single quotation marks) to `out`. A
// value that is not a Unicode scalar value is written as a \u{...} escape.
void append_quoted_char(std::string& out, char32_t c);

// The quoted form of `text`, double quotation marks included.
std::string quote_text(std::string_view text);

// The quoted form of `c`, single quotation marks included.
std::string quote_char(char32_t c);

// True when the quoted form writes `c` as a \u{...} escape: it is not a scalar value, Unicode
// does not class it as printable, or it is grapheme-extending. The seven characters with short
// escapes (\t \r \n \0 \\ \' \") are not covered by this test.
bool quote_escapes_as_code_point(char32_t c);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_ESCAPE_QUOTE_H_
