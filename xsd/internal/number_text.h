// Allocation-free readers of decimal text shared by the numeric and temporal parsers. They report
// a failure as its kind and fixed reason; the caller decides which error record to build.
#ifndef KORVAN_XSD_INTERNAL_NUMBER_TEXT_H_
#define KORVAN_XSD_INTERNAL_NUMBER_TEXT_H_

#include <expected>
#include <string_view>

#include "lex/text/byte_scan.h"
#include "xsd/value.h"

namespace korvan::xsd::internal {

struct TextFailure {
  XsdErrorKind kind;
  std::string_view reason;
};

// The xsd:decimal grammar and limits: sign, digits, one optional point, scale at most 18,
// magnitude within 2^127 − 1.
[[nodiscard]] std::expected<XsdDecimal, TextFailure> read_decimal(std::string_view text);

// ASCII digits only (non-empty), as a signed 64-bit value; nullopt when empty, not digits or too
// big.
std::optional<int64_t> read_u63(std::string_view digits);

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Position of the first `c` in `text` at or after `from`, or npos; the separator search of the
// lexical parsers, by the shared vectorised byte scanner.
inline size_t find_byte(std::string_view text, char c, size_t from = 0) {
  if (from >= text.size()) return std::string_view::npos;
  std::optional<size_t> at = lex::scan_find_byte(text.substr(from), static_cast<uint8_t>(c));
  return at ? from + *at : std::string_view::npos;
}

}  // namespace korvan::xsd::internal

#endif  // KORVAN_XSD_INTERNAL_NUMBER_TEXT_H_
