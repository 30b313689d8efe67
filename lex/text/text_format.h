// Small text-formatting helpers shared by the whole system (in place of std::format).
//
// Integers are written in decimal or hexadecimal, floating-point numbers in their shortest form
// that reads back to the same value (std::to_chars), and `str_cat` / `str_append` join texts,
// characters and numbers into one string.
//
//   std::string m = korvan::lex::str_cat("row ", row, " of ", total, " (", 0.25, ")");
//   // "row 3 of 10 (0.25)"
//
// In `str_cat`, a `char` is a character, a `char32_t` a Unicode scalar value written as UTF-8,
// a `bool` is refused at compile time (write "true"/"false" explicitly), other integers are
// decimal and floating-point values shortest round-trip.
#ifndef KORVAN_LEX_TEXT_TEXT_FORMAT_H_
#define KORVAN_LEX_TEXT_TEXT_FORMAT_H_

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace korvan::lex {

void append_decimal(std::string& out, uint64_t value);
void append_decimal(std::string& out, int64_t value);
// Hexadecimal digits of `value`, at least `min_digits` of them (zero-padded).
void append_hex(std::string& out, uint64_t value, bool upper = false, int min_digits = 1);
// The shortest text that reads back to the same double; "inf", "-inf" and "nan" for the
// non-finite values, and exponents where std::to_chars chooses them (1e+20).
void append_shortest(std::string& out, double value);
void append_shortest(std::string& out, float value);
// Fixed notation with exactly `digits` digits after the point, correctly rounded.
void append_fixed(std::string& out, double value, int digits);
void append_utf8_char(std::string& out, char32_t c);

namespace internal {

template <class T>
void str_append_one(std::string& out, const T& v) {
  using U = std::remove_cvref_t<T>;
  static_assert(!std::is_same_v<U, bool>, "write booleans as text");
  if constexpr (std::is_same_v<U, char>) {
    out.push_back(v);
  } else if constexpr (std::is_same_v<U, char32_t>) {
    append_utf8_char(out, v);
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    append_decimal(out, static_cast<int64_t>(v));
  } else if constexpr (std::is_integral_v<U>) {
    append_decimal(out, static_cast<uint64_t>(v));
  } else if constexpr (std::is_floating_point_v<U>) {
    append_shortest(out, v);
  } else {
    out.append(std::string_view(v));
  }
}

}  // namespace internal

template <class... Args>
void str_append(std::string& out, const Args&... args) {
  (internal::str_append_one(out, args), ...);
}

template <class... Args>
std::string str_cat(const Args&... args) {
  std::string out;
  str_append(out, args...);
  return out;
}

template <std::integral T>
std::string decimal_string(T value) {
  return str_cat(value);
}

}  // namespace korvan::lex

#endif  // KORVAN_LEX_TEXT_TEXT_FORMAT_H_
