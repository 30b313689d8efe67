#include "lex/json/json_number.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/internal_failure.h"
#include "lex/text/text_format.h"

namespace korvan::lex {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A signed integer of any size: a sign and the digits of the magnitude without leading zeros
// ("0" for zero, which is never negative).
struct BigSigned {
  bool negative = false;
  std::string magnitude = "0";
};

BigSigned big_from_i64(int64_t v) {
  BigSigned b;
  b.negative = v < 0;
  uint64_t m = b.negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  b.magnitude.clear();
  append_decimal(b.magnitude, m);
  return b;
}

// -1, 0 or 1 as the magnitude a is below, equal to or above b.
int compare_magnitudes(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string add_magnitudes(const std::string& a, const std::string& b) {
  std::string out;
  out.reserve(std::max(a.size(), b.size()) + 1);
  int carry = 0;
  size_t i = a.size(), j = b.size();
  while (i > 0 || j > 0 || carry) {
    int d = carry;
    if (i > 0) d += a[--i] - '0';
    if (j > 0) d += b[--j] - '0';
    out.push_back(static_cast<char>('0' + d % 10));
    carry = d / 10;
  }
  return std::string(out.rbegin(), out.rend());
}

// a - b for magnitudes with a >= b.
std::string subtract_magnitudes(const std::string& a, const std::string& b) {
  std::string out;
  out.reserve(a.size());
  int borrow = 0;
  size_t i = a.size(), j = b.size();
  while (i > 0) {
    int d = (a[--i] - '0') - borrow - (j > 0 ? b[--j] - '0' : 0);
    borrow = d < 0;
    if (d < 0) d += 10;
    out.push_back(static_cast<char>('0' + d));
  }
  while (out.size() > 1 && out.back() == '0') out.pop_back();
  return std::string(out.rbegin(), out.rend());
}

BigSigned big_add(const BigSigned& a, const BigSigned& b) {
  BigSigned r;
  if (a.negative == b.negative) {
    r.negative = a.negative;
    r.magnitude = add_magnitudes(a.magnitude, b.magnitude);
  } else {
    int c = compare_magnitudes(a.magnitude, b.magnitude);
    if (c == 0) return BigSigned{};
    const BigSigned& big = c > 0 ? a : b;
    const BigSigned& small = c > 0 ? b : a;
    r.negative = big.negative;
    r.magnitude = subtract_magnitudes(big.magnitude, small.magnitude);
  }
  if (r.magnitude == "0") r.negative = false;
  return r;
}

// The exponent held as a 64-bit value when it fits, else as its signed decimal text.
std::variant<int64_t, std::string> exponent_of(const BigSigned& b) {
  if (b.magnitude.size() <= 19) {
    unsigned __int128 m = 0;
    for (char c : b.magnitude) m = m * 10 + static_cast<unsigned>(c - '0');
    const unsigned __int128 limit =
        static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) + (b.negative ? 1 : 0);
    if (m <= limit) {
      return b.negative ? static_cast<int64_t>(-static_cast<__int128>(m)) : static_cast<int64_t>(m);
    }
  }
  return (b.negative ? "-" : "") + b.magnitude;
}

std::string i128_text(__int128 v) {
  bool negative = v < 0;
  unsigned __int128 m = negative ? -static_cast<unsigned __int128>(v) : v;
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  if (negative) digits.push_back('-');
  return std::string(digits.rbegin(), digits.rend());
}

}  // namespace

[[nodiscard]] std::expected<size_t, JsonNumberScanError> json_scan_number_token(
    std::string_view bytes, size_t start) {
  const size_t n = bytes.size();
  size_t i = start;
  if (i < n && bytes[i] == '-') ++i;
  if (i >= n || !is_digit(bytes[i])) return std::unexpected(JsonNumberScanError{"a digit", i});
  if (bytes[i] == '0') {
    ++i;
    if (i < n && is_digit(bytes[i])) {
      return std::unexpected(JsonNumberScanError{"no digit after a leading zero", i});
    }
  } else {
    while (i < n && is_digit(bytes[i])) ++i;
  }
  if (i < n && bytes[i] == '.') {
    ++i;
    if (i >= n || !is_digit(bytes[i])) {
      return std::unexpected(JsonNumberScanError{"a fraction digit", i});
    }
    while (i < n && is_digit(bytes[i])) ++i;
  }
  if (i < n && (bytes[i] == 'e' || bytes[i] == 'E')) {
    ++i;
    if (i < n && (bytes[i] == '+' || bytes[i] == '-')) ++i;
    if (i >= n || !is_digit(bytes[i])) {
      return std::unexpected(JsonNumberScanError{"an exponent digit", i});
    }
    while (i < n && is_digit(bytes[i])) ++i;
  }
  return i;
}

JsonDecimal json_number_normalize(std::string_view text) {
  JsonDecimal out;
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  std::string_view mantissa = text, exponent_text;
  if (size_t e = text.find_first_of("eE"); e != std::string_view::npos) {
    mantissa = text.substr(0, e);
    exponent_text = text.substr(e + 1);
  }
  std::string_view int_part = mantissa, fraction;
  if (size_t dot = mantissa.find('.'); dot != std::string_view::npos) {
    int_part = mantissa.substr(0, dot);
    fraction = mantissa.substr(dot + 1);
  }
  std::string d;
  d.reserve(int_part.size() + fraction.size());
  d.append(int_part);
  d.append(fraction);
  size_t leading = d.find_first_not_of('0');
  if (leading == std::string::npos) return out;  // zero, whatever the sign and exponent
  size_t last = d.find_last_not_of('0');
  out.negative = negative;
  out.digits = d.substr(leading, last + 1 - leading);
  const int64_t s = static_cast<int64_t>(int_part.size()) - static_cast<int64_t>(leading) -
                    static_cast<int64_t>(out.digits.size());

  // The exponent text: an optional sign, then digits whose leading zeros are dropped.
  BigSigned e;
  if (!exponent_text.empty() && (exponent_text[0] == '+' || exponent_text[0] == '-')) {
    e.negative = exponent_text[0] == '-';
    exponent_text.remove_prefix(1);
  }
  size_t first = exponent_text.find_first_not_of('0');
  if (first == std::string_view::npos) {
    e = BigSigned{};
  } else {
    e.magnitude = std::string(exponent_text.substr(first));
  }
  auto e_value = exponent_of(e);
  if (const int64_t* small = std::get_if<int64_t>(&e_value)) {
    const __int128 sum = static_cast<__int128>(*small) + s;
    if (sum >= std::numeric_limits<int64_t>::min() && sum <= std::numeric_limits<int64_t>::max()) {
      out.exponent = static_cast<int64_t>(sum);
    } else {
      out.exponent = i128_text(sum);
    }
  } else {
    out.exponent = exponent_of(big_add(e, big_from_i64(s)));
  }
  return out;
}

bool json_number_is_u64(std::string_view text) {
  if (text.empty() || text[0] == '-') return false;
  if (text.find_first_of(".eE") != std::string_view::npos) return false;
  unsigned __int128 value = 0;
  const unsigned __int128 max128 = ~static_cast<unsigned __int128>(0);
  for (char c : text) {
    if (!is_digit(c)) return false;
    const unsigned d = static_cast<unsigned>(c - '0');
    if (value > (max128 - d) / 10) return false;
    value = value * 10 + d;
  }
  return (value >> 64) == 0;
}

std::optional<std::string> json_number_from_f64(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buffer[64];
  auto done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<size_t>(done.ptr - buffer));
  const bool negative = !sci.empty() && sci[0] == '-';
  if (negative) sci.remove_prefix(1);
  const size_t e = sci.find('e');
  if (e == std::string_view::npos) {
    base::throw_internal_failure("the scientific spelling always writes an exponent");
  }
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  std::string_view exp_text = sci.substr(e + 1);
  if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
  int x = 0;
  auto parsed = std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), x);
  if (parsed.ec != std::errc() || parsed.ptr != exp_text.data() + exp_text.size()) {
    base::throw_internal_failure("the scientific spelling writes a decimal exponent");
  }
  std::string out;
  if (negative) out.push_back('-');
  if (digits == "0") {
    out += "0.0";
    return out;
  }
  const int n = static_cast<int>(digits.size());
  if (x >= -5 && x <= 15) {
    if (x >= n - 1) {
      out += digits;
      out.append(static_cast<size_t>(x - (n - 1)), '0');
      out += ".0";
    } else if (x >= 0) {
      out.append(digits, 0, static_cast<size_t>(x + 1));
      out.push_back('.');
      out.append(digits, static_cast<size_t>(x + 1));
    } else {
      out += "0.";
      out.append(static_cast<size_t>(-x - 1), '0');
      out += digits;
    }
    return out;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out.push_back(x >= 0 ? '+' : '-');
  append_decimal(out, static_cast<uint64_t>(x >= 0 ? x : -x));
  return out;
}

}  // namespace korvan::lex
