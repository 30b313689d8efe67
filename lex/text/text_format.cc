#include "lex/text/text_format.h"

#include <charconv>
#include <cmath>

#include "lex/text/utf8.h"

namespace korvan::lex {
namespace {

template <class... Extra>
void append_chars(std::string& out, auto value, Extra... extra) {
  char buf[128];
  auto r = std::to_chars(buf, buf + sizeof buf, value, extra...);
  if (r.ec == std::errc()) {
    out.append(buf, r.ptr);
    return;
  }
  // Only fixed notation of very large values needs more room.
  std::string big(400 + 2 * sizeof buf, '\0');
  r = std::to_chars(big.data(), big.data() + big.size(), value, extra...);
  out.append(big.data(), r.ptr);
}

template <class F>
void append_float(std::string& out, F value) {
  if (std::isnan(value)) {
    out.append("nan");
  } else if (std::isinf(value)) {
    out.append(value < 0 ? "-inf" : "inf");
  } else {
    append_chars(out, value);
  }
}

}  // namespace

void append_decimal(std::string& out, uint64_t value) { append_chars(out, value); }
void append_decimal(std::string& out, int64_t value) { append_chars(out, value); }

void append_hex(std::string& out, uint64_t value, bool upper, int min_digits) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char buf[16];
  int n = 0;
  do {
    buf[n++] = digits[value & 0xf];
    value >>= 4;
  } while (value != 0);
  for (int i = n; i < min_digits; ++i) out.push_back('0');
  while (n > 0) out.push_back(buf[--n]);
}

void append_shortest(std::string& out, double value) { append_float(out, value); }
void append_shortest(std::string& out, float value) { append_float(out, value); }

void append_fixed(std::string& out, double value, int digits) {
  if (!std::isfinite(value)) {
    append_float(out, value);
    return;
  }
  append_chars(out, value, std::chars_format::fixed, digits);
}

void append_utf8_char(std::string& out, char32_t c) { utf8_append(out, c); }

}  // namespace korvan::lex
