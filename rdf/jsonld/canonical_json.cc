#include "rdf/jsonld/canonical_json.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "base/internal_failure.h"
#include "lex/json/json_number.h"
#include "lex/json/json_number_build.h"
#include "lex/json/json_read.h"
#include "lex/json/json_write.h"

namespace korvan::rdf {
namespace {

// Reads an integer lexeme (no '.', 'e', 'E') into a 128-bit magnitude; nothing on overflow.
std::optional<unsigned __int128> integer_magnitude(std::string_view digits) {
  unsigned __int128 v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(v, 10, &v)) return std::nullopt;
    if (__builtin_add_overflow(v, static_cast<unsigned>(c - '0'), &v)) return std::nullopt;
  }
  return v;
}

bool is_json_number_text(std::string_view text) {
  auto end = lex::json_scan_number_token(text, 0);
  return end && *end == text.size();
}

}  // namespace

std::optional<double> json_lexeme_to_double(std::string_view lexeme) {
  double v = 0;
  auto parsed = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), v);
  if (parsed.ptr != lexeme.data() + lexeme.size() ||
      (parsed.ec != std::errc() && parsed.ec != std::errc::result_out_of_range)) {
    base::throw_internal_failure("a JSON number lexeme is a decimal floating-point literal");
  }
  if (parsed.ec == std::errc()) return v;
  // Out of range: the position of the leading digit tells overflow from underflow. An underflow
  // rounds to a zero of the number's sign.
  const lex::JsonDecimal d = lex::json_number_normalize(lexeme);
  bool huge = false;
  if (const int64_t* e = std::get_if<int64_t>(&d.exponent)) {
    huge = static_cast<__int128>(*e) + static_cast<__int128>(d.digits.size()) > 0;
  } else {
    huge = !std::get<std::string>(d.exponent).starts_with('-');
  }
  if (huge) return std::nullopt;
  return d.negative ? -0.0 : 0.0;
}

std::string i64_to_decimal(int64_t value) {
  char buffer[24];
  auto done = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, done.ptr);
}

[[nodiscard]] std::expected<std::string, std::string> json_number_canonical_lexeme(
    std::string_view lexeme) {
  std::string out;
  if (lexeme.find_first_of(".eE") == std::string_view::npos) {
    const bool negative = lexeme.starts_with('-');
    if (auto m = integer_magnitude(negative ? lexeme.substr(1) : lexeme)) {
      constexpr unsigned __int128 kI64Max = static_cast<unsigned __int128>(INT64_MAX);
      if (negative && *m <= kI64Max + 1) {
        out = *m == kI64Max + 1 ? i64_to_decimal(INT64_MIN)
                                : i64_to_decimal(-static_cast<int64_t>(*m));
      } else if (!negative && *m <= static_cast<unsigned __int128>(UINT64_MAX)) {
        out = lex::u64_to_decimal_string(static_cast<uint64_t>(*m));
      }
    }
  }
  if (out.empty()) {
    std::optional<double> v = json_lexeme_to_double(lexeme);
    if (!v) return std::unexpected(std::string(lexeme));
    auto shortest = lex::json_number_from_f64(*v);
    if (!shortest) return std::unexpected(std::string(lexeme));
    out = std::move(*shortest);
  }
  if (!is_json_number_text(out)) {
    base::throw_internal_failure("an integer or shortest binary64 lexeme is a JSON number");
  }
  return out;
}

[[nodiscard]] std::expected<lex::JsonValue, std::string> json_number_canonicalize(
    const lex::JsonValue& value) {
  lex::JsonValue copy = lex::json_value_clone(value);
  std::vector<lex::JsonValue*> stack{&copy};
  while (!stack.empty()) {
    lex::JsonValue* v = stack.back();
    stack.pop_back();
    switch (v->kind()) {
      case lex::JsonKind::Number: {
        auto canonical = json_number_canonical_lexeme(v->number_text());
        if (!canonical) return std::unexpected(std::move(canonical.error()));
        *v = lex::JsonValue::number(std::move(*canonical));
        break;
      }
      case lex::JsonKind::Array:
        for (lex::JsonValue& e : v->as_array()) stack.push_back(&e);
        break;
      case lex::JsonKind::Object:
        for (lex::JsonMember& m : v->as_object()) stack.push_back(&m.value);
        break;
      default:
        break;
    }
  }
  return copy;
}

std::optional<lex::JsonValue> jsonld_json_literal_value(std::string_view lexical_form) {
  lex::JsonLimits limits;
  limits.max_depth = 128;
  limits.refuse_repeated_names = true;
  auto parsed = lex::json_parse_bytes(lexical_form, limits);
  if (!parsed) return std::nullopt;
  lex::json_value_sort_members(*parsed);
  auto canonical = json_number_canonicalize(*parsed);
  if (!canonical) return std::nullopt;
  if (lex::json_to_vec_compact(*canonical) != lexical_form) return std::nullopt;
  return std::move(*canonical);
}

}  // namespace korvan::rdf
