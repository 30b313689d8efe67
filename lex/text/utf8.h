// UTF-8 decoding and encoding of single characters.
//
// Decoding is strict (no overlong forms, no surrogates, nothing above U+10FFFF) and reports a
// malformed sequence instead of guessing; `utf8_char_start` and `utf8_next_char_start` move a
// byte offset to character boundaries for code that cuts UTF-8 text at byte positions.
//
//   Utf8Decoded d = utf8_decode("\xC3\xA9x");  // d.c == U'é', d.length == 2, d.valid
//   std::string s; utf8_append(s, U'€');      // "\xE2\x82\xAC"
#ifndef KORVAN_LEX_TEXT_UTF8_H_
#define KORVAN_LEX_TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace korvan::lex {

// One decoded character: its code point and byte length. When `valid` is false, `c` is U+FFFD
// and `length` is the length of the maximal malformed prefix (at least 1).
struct Utf8Decoded {
  char32_t c;
  size_t length;
  bool valid;
};

// Decodes the character at the start of `s`, which must not be empty.
Utf8Decoded utf8_decode(std::string_view s);

// Appends the UTF-8 form of `c` (a Unicode scalar value) to `out`.
void utf8_append(std::string& out, char32_t c);

// Number of bytes of the UTF-8 form of `c`.
size_t utf8_length(char32_t c);

// True when `s` is well-formed UTF-8.
bool utf8_is_valid(std::string_view s);

// The length of the longest well-formed UTF-8 prefix of `s` (runs of ASCII are skipped sixteen
// bytes at a time).
size_t utf8_valid_prefix(std::string_view s);

// Moves `pos` back to the first byte of the character it lies in (continuation bytes are
// skipped, at most three); `pos` may equal s.size().
size_t utf8_char_start(std::string_view s, size_t pos);

// Moves `pos` forward to the next character start at or after it (at most s.size()).
size_t utf8_next_char_start(std::string_view s, size_t pos);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_TEXT_UTF8_H_
