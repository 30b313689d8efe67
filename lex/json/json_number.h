// JSON numbers: the number grammar, the decimal normal form that decides when two spellings
// denote the same number, a test for unsigned 64-bit integers, and the shortest JSON spelling
// of a double.
//
// A JSON number keeps the text it was written with; these operations give it a meaning.
//
//   json_scan_number_token("-0.10E+02]", 0);          // 9
//   json_number_normalize("1.50") == json_number_normalize("15e-1");   // true
//   json_number_from_f64(1e21);                        // "1e+21"
#ifndef KORVAN_LEX_JSON_JSON_NUMBER_H_
#define KORVAN_LEX_JSON_JSON_NUMBER_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvan::lex {

// The normal form of a number text: (-1 if negative) * digits * 10^exponent. `digits` has no
// leading and no trailing zero ("0" for zero); the exponent is an int64_t when it fits, else its
// decimal text with a leading "-" when negative. Zero is (false, "0", 0).
struct JsonDecimal {
  bool negative = false;
  std::string digits = "0";
  std::variant<int64_t, std::string> exponent = int64_t{0};

  friend bool operator==(const JsonDecimal&, const JsonDecimal&) = default;
};

// Where a number token went wrong: the text naming what was expected, and the byte offset.
struct JsonNumberScanError {
  std::string_view what;
  size_t offset;
};

// The offset just after the JSON number that begins at `start` of `bytes`. The byte that ends
// the token is left to the caller's grammar.
[[nodiscard]] std::expected<size_t, JsonNumberScanError> json_scan_number_token(
    std::string_view bytes, size_t start);

// The normal form of a valid JSON number text.
JsonDecimal json_number_normalize(std::string_view text);

// True when the text has no '.', 'e' or 'E', no leading '-', and denotes a value below 2^64.
bool json_number_is_u64(std::string_view text);

// The JSON number text of a double with the fewest digits that read back to it, or none for
// infinities and NaN. Zero is "0.0" (negative zero "-0.0"); decimal exponents -5..15 are
// written in positional form with at least one fraction digit, others in scientific form.
std::optional<std::string> json_number_from_f64(double value);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_JSON_JSON_NUMBER_H_
