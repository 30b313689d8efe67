#include "xsd/lexical.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <system_error>

#include "base/try.h"
#include "xsd/internal/hex.h"
#include "xsd/internal/int128.h"
#include "xsd/internal/number_text.h"
#include "xsd/temporal_lexical.h"

namespace korvan::xsd {

namespace internal {

[[nodiscard]] std::expected<XsdDecimal, TextFailure> read_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::string_view whole = text;
  std::string_view fraction;
  if (size_t dot = find_byte(text, '.'); dot != std::string_view::npos) {
    whole = text.substr(0, dot);
    fraction = text.substr(dot + 1);
    if (find_byte(fraction, '.') != std::string_view::npos) {
      return std::unexpected(
          TextFailure{XsdErrorKind::InvalidLexical, "more than one decimal point"});
    }
  }
  if (whole.empty() && fraction.empty()) {
    return std::unexpected(TextFailure{XsdErrorKind::InvalidLexical, "no digits"});
  }
  for (char c : whole) {
    if (!is_digit(c)) {
      return std::unexpected(TextFailure{XsdErrorKind::InvalidLexical, "non-digit character"});
    }
  }
  for (char c : fraction) {
    if (!is_digit(c)) {
      return std::unexpected(TextFailure{XsdErrorKind::InvalidLexical, "non-digit character"});
    }
  }
  if (fraction.size() > kXsdMaxScale) {
    return std::unexpected(TextFailure{XsdErrorKind::OutOfRange, "decimal scale exceeds 18"});
  }
  UInt128 value = 0;
  constexpr UInt128 kLimit = static_cast<UInt128>(kInt128Max);
  bool overflow = false;
  auto take = [&](std::string_view digits) {
    for (char c : digits) {
      if (value > (kLimit - static_cast<unsigned>(c - '0')) / 10) {
        overflow = true;
        return;
      }
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
  };
  take(whole);
  if (!overflow) take(fraction);
  if (overflow) {
    return std::unexpected(TextFailure{XsdErrorKind::OutOfRange, "integer magnitude exceeds i128"});
  }
  Int128 mantissa = static_cast<Int128>(value);
  return XsdDecimal{negative ? -mantissa : mantissa, static_cast<uint8_t>(fraction.size())};
}

std::optional<int64_t> read_u63(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    unsigned d = static_cast<unsigned>(c - '0');
    if (v > (static_cast<uint64_t>(INT64_MAX) - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return static_cast<int64_t>(v);
}

}  // namespace internal

namespace {

using internal::find_byte;
using internal::is_digit;

constexpr Int128 kI64Min = INT64_MIN;
constexpr Int128 kI64Max = INT64_MAX;

struct IntegerRange {
  Int128 min;
  Int128 max;
};
// Ranges of the integer family, indexed by code 0..12.
constexpr IntegerRange kIntegerRanges[13] = {
    {kInt128Min, kInt128Max},              // integer
    {kI64Min, kI64Max},                    // long
    {INT32_MIN, INT32_MAX},                // int
    {-32768, 32767},                       // short
    {-128, 127},                           // byte
    {0, static_cast<Int128>(UINT64_MAX)},  // unsignedLong
    {0, UINT32_MAX},                       // unsignedInt
    {0, 65535},                            // unsignedShort
    {0, 255},                              // unsignedByte
    {0, kInt128Max},                       // nonNegativeInteger
    {1, kInt128Max},                       // positiveInteger
    {kInt128Min, 0},                       // nonPositiveInteger
    {kInt128Min, -1},                      // negativeInteger
};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Checks the float/double grammar: optional sign, digits with an optional point (a digit on at
// least one side), optional exponent with optional sign and digits.
bool float_grammar_ok(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

// True when a grammatical form whose reading fell out of range is large (rather than tiny): the
// decimal exponent of its first non-zero digit is positive.
bool out_of_range_is_large(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  int64_t integer_digits = 0;
  int64_t digit_index = 0;
  int64_t first_significant = -1;
  bool seen_point = false;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      seen_point = true;
      continue;
    }
    if (!seen_point) ++integer_digits;
    if (first_significant < 0 && s[i] != '0') first_significant = digit_index;
    ++digit_index;
  }
  if (first_significant < 0) return false;
  int64_t exponent = 0;
  if (i < s.size()) {
    ++i;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
    for (; i < s.size(); ++i) {
      if (exponent < 1000000000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return integer_digits - 1 - first_significant + exponent > 0;
}

template <typename F>
[[nodiscard]] XsdResult<F> parse_floating(std::string_view lexical, XsdDatatypeCode code,
                                          std::string_view invalid_reason) {
  constexpr F kInf = std::numeric_limits<F>::infinity();
  if (lexical == "INF" || lexical == "+INF") return kInf;
  if (lexical == "-INF") return -kInf;
  if (lexical == "NaN") return std::numeric_limits<F>::quiet_NaN();
  for (char c : lexical) {
    if (is_ascii_letter(c) && c != 'e' && c != 'E') {
      return std::unexpected(XsdError::invalid_lexical(code, lexical, "non-XSD numeric token"));
    }
  }
  if (!float_grammar_ok(lexical)) {
    return std::unexpected(XsdError::invalid_lexical(code, lexical, invalid_reason));
  }
  std::string_view text = lexical;
  if (text[0] == '+') text.remove_prefix(1);
  F value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the largest finite value gives the infinity of the sign, tiny forms zero.
    bool negative = text[0] == '-';
    F magnitude = out_of_range_is_large(text) ? kInf : F(0);
    return negative ? -magnitude : magnitude;
  }
  if (ec != std::errc() || ptr != text.data() + text.size()) {
    return std::unexpected(XsdError::invalid_lexical(code, lexical, invalid_reason));
  }
  return value;
}

constexpr std::string_view kXsd10Inf = "XSD 1.0 spells positive infinity INF";

struct Base64Table {
  int8_t values[256];
  constexpr Base64Table() : values() {
    for (int i = 0; i < 256; ++i) values[i] = -1;
    for (int i = 0; i < 26; ++i) {
      values['A' + i] = static_cast<int8_t>(i);
      values['a' + i] = static_cast<int8_t>(26 + i);
    }
    for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<int8_t>(52 + i);
    values['+'] = 62;
    values['/'] = 63;
  }
};
constexpr Base64Table kBase64{};

}  // namespace

[[nodiscard]] XsdResult<XsdInteger> xsd_parse_integer(std::string_view lexical,
                                                      XsdDatatypeCode code) {
  constexpr std::string_view kGrammar = "expected an optional sign then digits";
  std::string_view digits = lexical;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) {
    return std::unexpected(XsdError::invalid_lexical(code, lexical, kGrammar));
  }
  for (char c : digits) {
    if (!is_digit(c)) return std::unexpected(XsdError::invalid_lexical(code, lexical, kGrammar));
  }
  // The magnitude may reach 2^127 for a negative form.
  const UInt128 limit = static_cast<UInt128>(kInt128Max) + (negative ? 1 : 0);
  UInt128 magnitude = 0;
  for (char c : digits) {
    unsigned d = static_cast<unsigned>(c - '0');
    if (magnitude > (limit - d) / 10) {
      return std::unexpected(
          XsdError::out_of_range(code, lexical, "integer magnitude exceeds i128"));
    }
    magnitude = magnitude * 10 + d;
  }
  // -0 is 0, so every unsigned type accepts it.
  Int128 value = negative ? static_cast<Int128>(static_cast<UInt128>(0) - magnitude)
                          : static_cast<Int128>(magnitude);
  const IntegerRange& range = kIntegerRanges[static_cast<uint8_t>(code)];
  if (value < range.min || value > range.max) {
    return std::unexpected(XsdError::out_of_range(code, lexical, "value outside datatype range"));
  }
  return XsdInteger{value, code};
}

[[nodiscard]] XsdResult<XsdDecimal> xsd_parse_decimal(std::string_view lexical) {
  auto d = internal::read_decimal(lexical);
  if (!d) {
    return std::unexpected(
        XsdError{d.error().kind, XsdDatatypeCode::Decimal, std::string(lexical), d.error().reason});
  }
  return *d;
}

[[nodiscard]] XsdResult<float> xsd_parse_float(std::string_view lexical) {
  return parse_floating<float>(lexical, XsdDatatypeCode::Float, "not a valid float lexical");
}

[[nodiscard]] XsdResult<double> xsd_parse_double(std::string_view lexical) {
  return parse_floating<double>(lexical, XsdDatatypeCode::Double, "not a valid double lexical");
}

[[nodiscard]] XsdResult<float> xsd_parse_float_xsd10(std::string_view lexical) {
  if (lexical == "+INF") {
    return std::unexpected(XsdError::invalid_lexical(XsdDatatypeCode::Float, lexical, kXsd10Inf));
  }
  return xsd_parse_float(lexical);
}

[[nodiscard]] XsdResult<double> xsd_parse_double_xsd10(std::string_view lexical) {
  if (lexical == "+INF") {
    return std::unexpected(XsdError::invalid_lexical(XsdDatatypeCode::Double, lexical, kXsd10Inf));
  }
  return xsd_parse_double(lexical);
}

[[nodiscard]] XsdResult<bool> xsd_parse_boolean(std::string_view lexical) {
  if (lexical == "true" || lexical == "1") return true;
  if (lexical == "false" || lexical == "0") return false;
  return std::unexpected(XsdError::invalid_lexical(XsdDatatypeCode::Boolean, lexical,
                                                   "expected one of: true, false, 1, 0"));
}

[[nodiscard]] XsdResult<std::string> parse_hex(std::string_view lexical) {
  std::string out;
  internal::HexDecodeFailure failure;
  if (!internal::hex_decode(lexical, out, failure)) {
    return std::unexpected(
        XsdError::invalid_lexical(XsdDatatypeCode::HexBinary, lexical,
                                  failure == internal::HexDecodeFailure::OddLength
                                      ? "hexBinary lexical must have an even number of digits"
                                      : "non-hexadecimal character in hexBinary lexical"));
  }
  return out;
}

[[nodiscard]] XsdResult<std::string> parse_base64(std::string_view lexical) {
  constexpr XsdDatatypeCode kCode = XsdDatatypeCode::Base64Binary;
  std::string chars;
  chars.reserve(lexical.size());
  for (char c : lexical) {
    if (c != '\t' && c != '\n' && c != '\r' && c != ' ') chars += c;
  }
  if (chars.empty()) return std::string();
  if (chars.size() % 4 != 0) {
    return std::unexpected(XsdError::invalid_lexical(
        kCode, lexical,
        "base64Binary lexical length (after stripping whitespace) must be a multiple of 4"));
  }
  size_t padding = 0;
  while (padding < chars.size() && chars[chars.size() - 1 - padding] == '=') ++padding;
  if (padding > 2) {
    return std::unexpected(XsdError::invalid_lexical(
        kCode, lexical, "base64Binary lexical has more than 2 padding characters"));
  }
  size_t body = chars.size() - padding;
  if (find_byte(chars, '=') < body) {
    return std::unexpected(XsdError::invalid_lexical(
        kCode, lexical, "internal padding character '=' in base64Binary lexical"));
  }
  std::string out;
  out.reserve(chars.size() / 4 * 3);
  for (size_t i = 0; i < chars.size(); i += 4) {
    uint32_t group = 0;
    size_t present = 0;
    for (size_t k = 0; k < 4; ++k) {
      unsigned char c = static_cast<unsigned char>(chars[i + k]);
      uint32_t v = 0;
      if (i + k < body) {
        int8_t d = kBase64.values[c];
        if (d < 0) {
          return std::unexpected(XsdError::invalid_lexical(
              kCode, lexical, "invalid character in base64Binary lexical"));
        }
        v = static_cast<uint32_t>(d);
        ++present;
      }
      group = (group << 6) | v;
    }
    // Four characters give three octets, three give two, two give one; leftover bits are ignored.
    size_t octets = present == 4 ? 3 : present - 1;
    for (size_t k = 0; k < octets; ++k) out += static_cast<char>((group >> (16 - 8 * k)) & 0xff);
  }
  return out;
}

[[nodiscard]] XsdResult<std::string> parse_binary(std::string_view lexical, XsdDatatypeCode code) {
  if (code == XsdDatatypeCode::HexBinary) return parse_hex(lexical);
  if (code == XsdDatatypeCode::Base64Binary) return parse_base64(lexical);
  return std::unexpected(
      XsdError::invalid_lexical(code, lexical, "parse_binary called with non-binary datatype"));
}

bool xsd_decimal_lexical_is_valid(std::string_view lexical) {
  if (!lexical.empty() && (lexical[0] == '+' || lexical[0] == '-')) lexical.remove_prefix(1);
  std::string_view whole = lexical;
  std::string_view fraction;
  if (size_t dot = find_byte(lexical, '.'); dot != std::string_view::npos) {
    whole = lexical.substr(0, dot);
    fraction = lexical.substr(dot + 1);
  }
  if (whole.empty() && fraction.empty()) return false;
  for (char c : whole) {
    if (!is_digit(c)) return false;
  }
  for (char c : fraction) {
    if (!is_digit(c)) return false;
  }
  return true;
}

int find_tab_or_line_break16(const char* block) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    // A byte equal to c becomes zero after the XOR; the lowest flagged byte of the classic
    // zero-byte test is exact (false flags appear only above a true zero byte).
    auto flags = [](uint64_t word) {
      uint64_t found = 0;
      for (uint64_t c : {uint64_t{9}, uint64_t{10}, uint64_t{13}}) {
        uint64_t v = word ^ (kOnes * c);
        found |= (v - kOnes) & ~v & kHighs;
      }
      return found;
    };
    for (int half = 0; half < 2; ++half) {
      uint64_t word;
      std::memcpy(&word, block + 8 * half, 8);
      if (uint64_t f = flags(word)) return 8 * half + std::countr_zero(f) / 8;
    }
    return 16;
  } else {
    for (int i = 0; i < 16; ++i) {
      if (block[i] == '\t' || block[i] == '\n' || block[i] == '\r') return i;
    }
    return 16;
  }
}

namespace {

[[nodiscard]] XsdResult<XsdValue> parse_lexical(std::string_view lexical, XsdDatatypeCode code,
                                                bool xsd10) {
  uint8_t c = static_cast<uint8_t>(code);
  if (c <= 12) {
    return KORVAN_TRY(xsd_parse_integer(lexical, code));
  }
  switch (code) {
    case XsdDatatypeCode::Decimal: {
      return KORVAN_TRY(xsd_parse_decimal(lexical));
    }
    case XsdDatatypeCode::Float: {
      const auto v = KORVAN_TRY(xsd10 ? xsd_parse_float_xsd10(lexical) : xsd_parse_float(lexical));
      return XsdFloat{v};
    }
    case XsdDatatypeCode::Double: {
      const auto v =
          KORVAN_TRY(xsd10 ? xsd_parse_double_xsd10(lexical) : xsd_parse_double(lexical));
      return XsdDouble{v};
    }
    case XsdDatatypeCode::Boolean: {
      const auto v = KORVAN_TRY(xsd_parse_boolean(lexical));
      return XsdBoolean{v};
    }
    case XsdDatatypeCode::String:
      return XsdString{std::string(lexical)};
    case XsdDatatypeCode::HexBinary:
    case XsdDatatypeCode::Base64Binary: {
      auto v = KORVAN_TRY(parse_binary(lexical, code));
      return XsdBinary{std::move(v), code};
    }
    default:
      return xsd_parse_temporal(lexical, code);
  }
}

}  // namespace

[[nodiscard]] XsdResult<XsdValue> xsd_parse_lexical(std::string_view lexical,
                                                    XsdDatatypeCode code) {
  return parse_lexical(lexical, code, false);
}

[[nodiscard]] XsdResult<XsdValue> xsd_parse_lexical_xsd10(std::string_view lexical,
                                                          XsdDatatypeCode code) {
  return parse_lexical(lexical, code, true);
}

std::optional<XsdResult<XsdValue>> xsd_parse_typed_literal(std::string_view lexical,
                                                           std::string_view datatype_iri) {
  std::optional<XsdDatatypeCode> code = xsd_datatype_code_from_iri(datatype_iri);
  if (!code) return std::nullopt;
  return xsd_parse_lexical(lexical, *code);
}

uint8_t xsd_typed_literal_outcome_tag(const std::optional<XsdResult<XsdValue>>& outcome) {
  if (!outcome) return kXsdOutcomeUnsupported;
  if (!*outcome) return kXsdOutcomeError;
  return static_cast<uint8_t>((*outcome)->index());
}

}  // namespace korvan::xsd
