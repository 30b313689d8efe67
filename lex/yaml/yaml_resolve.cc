#include "lex/yaml/yaml_resolve.h"

#include <algorithm>

namespace korvan::lex {
namespace {

using u128 = unsigned __int128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

std::string decimal(u128 v) {
  if (v == 0) return "0";
  std::string out;
  while (v != 0) {
    out.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

CoreScalar make(CoreScalar::Kind kind) {
  CoreScalar r;
  r.kind = kind;
  return r;
}

CoreScalar number(std::string text) {
  CoreScalar r;
  r.kind = CoreScalar::Kind::Number;
  r.number = std::move(text);
  return r;
}

// A leading-zero decimal: two or more digits beginning with "0".
bool leading_zero(std::string_view body) {
  return body.size() >= 2 && body[0] == '0' && all_digits(body);
}

}  // namespace

CoreScalar yaml_resolve_core_scalar(std::string_view text) {
  using K = CoreScalar::Kind;
  // 1. Exact spellings.
  if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") {
    return make(K::Null);
  }
  if (text == "true" || text == "True" || text == "TRUE") {
    CoreScalar r = make(K::Bool);
    r.boolean = true;
    return r;
  }
  if (text == "false" || text == "False" || text == "FALSE") return make(K::Bool);
  for (std::string_view inf : {".inf", ".Inf", ".INF"}) {
    if (text == inf || (text.size() == inf.size() + 1 && (text[0] == '+' || text[0] == '-') &&
                        text.substr(1) == inf)) {
      return make(K::NonFinite);
    }
  }
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return make(K::NonFinite);

  // 2. Sign.
  const bool plus = text[0] == '+';
  const bool minus = text[0] == '-';
  const std::string_view body = plus || minus ? text.substr(1) : text;

  // 3. Integer with a radix prefix.
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
    const unsigned radix = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
    u128 value = 0;
    bool ok = true;
    for (char c : body.substr(2)) {
      unsigned d;
      if (c >= '0' && c <= '9') {
        d = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        d = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        d = static_cast<unsigned>(c - 'A' + 10);
      } else {
        ok = false;
        break;
      }
      if (d >= radix) {
        ok = false;
        break;
      }
      const u128 max = ~static_cast<u128>(0);
      if (value > (max - d) / radix) {
        ok = false;
        break;
      }
      value = value * radix + d;
    }
    if (ok) {
      if (!minus) return number(decimal(value));
      if (value <= (static_cast<u128>(1) << 127)) return number("-" + decimal(value));
    }
  }

  // 4. Decimal integer.
  if (leading_zero(body)) return make(K::Text);
  if (all_digits(body)) {
    if (!plus) return number(std::string(text));
    u128 value = 0;
    bool fits = true;
    for (char c : body) {
      const unsigned d = static_cast<unsigned>(c - '0');
      const u128 max = ~static_cast<u128>(0);
      if (value > (max - d) / 10) {
        fits = false;
        break;
      }
      value = value * 10 + d;
    }
    if (fits) return number(decimal(value));
  }

  // 5. Float: [sign] digits* [. digits*] [(e|E) [sign] digits+], one digit at least.
  size_t i = (plus || minus) ? 1 : 0;
  const size_t int_begin = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  const std::string_view int_digits = text.substr(int_begin, i - int_begin);
  bool has_dot = false;
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') {
    has_dot = true;
    const size_t f = ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    fraction = text.substr(f, i - f);
  }
  std::string_view exponent;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    const size_t e = i++;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t d = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == d) return make(K::Text);
    exponent = text.substr(e);
  }
  if (i != text.size() || (int_digits.empty() && fraction.empty())) return make(K::Text);
  std::string out;
  out.reserve(text.size() + 2);
  if (minus) out.push_back('-');
  const size_t nonzero = int_digits.find_first_not_of('0');
  out += nonzero == std::string_view::npos ? std::string_view("0") : int_digits.substr(nonzero);
  if (has_dot) {
    out.push_back('.');
    out += fraction.empty() ? std::string_view("0") : fraction;
  }
  out += exponent;
  return number(std::move(out));
}

}  // namespace korvan::lex
