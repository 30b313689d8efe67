// The one-letter escapes of string literals, shared by the readers whose strings use them.
//
// JSON, SPARQL, Turtle and N-Triples strings all write tab, backspace, line feed, carriage
// return, form feed, the double quote and the backslash as \t \b \n \r \f \" \\; SPARQL and the
// Turtle family also admit \' and JSON admits \/. Each reader names the extras it admits.
//
//   decode_single_char_escape('n', kEscapeNone);          // '\n'
//   decode_single_char_escape('/', kEscapeSolidus);       // '/'
//   decode_single_char_escape('\'', kEscapeNone);         // nothing
//   hex_digit_value('F');                                  // 15
#ifndef KORVAN_LEX_ESCAPE_STRING_ESCAPE_H_
#define KORVAN_LEX_ESCAPE_STRING_ESCAPE_H_

#include <cstdint>
#include <optional>

namespace korvan::lex {

// The escapes beyond the seven common ones that a syntax admits; combine with '|'.
enum StringEscapeExtra : uint8_t {
  kEscapeNone = 0,
  kEscapeApostrophe = 1,  // \'
  kEscapeSolidus = 2,     // \/
};

// The character that the escape backslash-`letter` stands for, or nothing when `letter` starts
// no one-letter escape of the syntax (\u and \U are not one-letter escapes).
inline std::optional<char> decode_single_char_escape(char letter, uint8_t extras) {
  switch (letter) {
    case 't':
      return '\t';
    case 'b':
      return '\b';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 'f':
      return '\f';
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '\'':
      if (extras & kEscapeApostrophe) return '\'';
      return std::nullopt;
    case '/':
      if (extras & kEscapeSolidus) return '/';
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The value of one hexadecimal digit (either case), or -1.
inline int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace korvan::lex

#endif  // KORVAN_LEX_ESCAPE_STRING_ESCAPE_H_
