#include "lex/json/config_decode.h"

#include <algorithm>
#include <optional>

#include "base/try.h"
#include "lex/escape/quote.h"
#include "lex/text/text_format.h"
#include "lex/text/utf8.h"

namespace korvan::lex {
namespace {

std::string backquoted(std::string_view text) { return str_cat("`", text, "`"); }

// "there are no <noun>", "expected `a`", "expected `a` or `b`", "expected one of `a`, `b`, `c`".
std::string expected_list(std::span<const std::string_view> names, std::string_view noun) {
  if (names.empty()) return str_cat("there are no ", noun);
  if (names.size() == 1) return "expected " + backquoted(names[0]);
  if (names.size() == 2) return str_cat("expected ", backquoted(names[0]), " or ", backquoted(names[1]));
  std::string out = "expected one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += backquoted(names[i]);
  }
  return out;
}

ConfigError message(std::string text) { return ConfigError{{}, std::move(text)}; }

ConfigError invalid_value(const JsonValue& value, std::string_view expected) {
  return message(str_cat("invalid value: ", json_value_unexpected(value), ", expected ", expected));
}

bool is_integer_text(const std::string& text) {
  return text.find_first_of(".eE") == std::string::npos;
}

// The number as a signed magnitude in [-(2^127 - 1), 2^127 - 1], or nothing.
std::optional<__int128> integer_value(const std::string& text) {
  std::string_view digits = text;
  const bool negative = digits.starts_with('-');
  if (negative) digits.remove_prefix(1);
  unsigned __int128 magnitude = 0;
  constexpr unsigned __int128 kMax = ~static_cast<unsigned __int128>(0);
  for (char c : digits) {
    const unsigned d = static_cast<unsigned>(c - '0');
    if (magnitude > (kMax - d) / 10) return std::nullopt;
    magnitude = magnitude * 10 + d;
  }
  if (magnitude >> 127) return std::nullopt;
  const __int128 v = static_cast<__int128>(magnitude);
  return negative ? -v : v;
}

template <class T>
[[nodiscard]] std::expected<T, ConfigError> read_unsigned(const JsonValue& value,
                                                          std::string_view expected,
                                                          unsigned __int128 max) {
  if (value.kind() != JsonKind::Number || !is_integer_text(value.number_text())) {
    return std::unexpected(config_error_invalid_type(value, expected));
  }
  const std::optional<__int128> v = integer_value(value.number_text());
  if (!v || *v < 0 || static_cast<unsigned __int128>(*v) > max) {
    return std::unexpected(invalid_value(value, expected));
  }
  return static_cast<T>(*v);
}

}  // namespace

std::string ConfigError::to_string() const {
  return path.empty() ? message : str_cat(message, " at ", path);
}

std::string json_value_unexpected(const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Null:
      return "null";
    case JsonKind::Bool:
      return "boolean " + backquoted(value.as_bool() ? "true" : "false");
    case JsonKind::Number:
      return (is_integer_text(value.number_text()) ? "integer " : "floating point ") +
             backquoted(value.number_text());
    case JsonKind::String:
      return "string " + quote_text(value.as_string());
    case JsonKind::Array:
      return "sequence";
    case JsonKind::Object:
      return "map";
  }
  return "value";
}

ConfigError config_error_invalid_type(const JsonValue& value, std::string_view expected) {
  return message(str_cat("invalid type: ", json_value_unexpected(value), ", expected ", expected));
}

ConfigError config_error_missing_field(std::string_view name) {
  return message("missing field " + backquoted(name));
}

ConfigError config_error_unknown_variant(std::string_view name,
                                         std::span<const std::string_view> allowed) {
  return message(str_cat("unknown variant ", backquoted(name), ", ", expected_list(allowed, "variants")));
}

ConfigError config_error_at_key(ConfigError error, std::string_view name) {
  std::string path;
  json_pointer_push_segment(path, name);
  error.path = path + error.path;
  return error;
}

[[nodiscard]] std::expected<const JsonValue*, ConfigError> config_object_field(
    ConfigObject& object, std::string_view name) {
  object.seen_.push_back(name);
  const JsonValue* found = nullptr;
  for (const JsonMember& m : *object.members_) {
    if (m.key != name) continue;
    if (found != nullptr) {
      return std::unexpected(
          config_error_at_key(message("duplicate field " + backquoted(name)), name));
    }
    found = &m.value;
  }
  return found;
}

[[nodiscard]] std::expected<void, ConfigError> config_deny_unknown_fields(ConfigObject object) {
  for (const JsonMember& m : *object.members_) {
    if (std::find(object.seen_.begin(), object.seen_.end(), m.key) != object.seen_.end()) continue;
    return std::unexpected(message(
        str_cat("unknown field ", backquoted(m.key), ", ", expected_list(object.seen_, "fields"))));
  }
  return {};
}

[[nodiscard]] std::expected<std::string_view, ConfigError> config_read_variant_name(
    ConfigObject& object, std::string_view name, std::span<const std::string_view> allowed) {
  const JsonValue* value = KORVAN_TRY(config_object_field(object, name));
  if (value == nullptr) return std::unexpected(config_error_missing_field(name));
  if (value->kind() != JsonKind::String) {
    return std::unexpected(
        config_error_at_key(config_error_invalid_type(*value, "variant identifier"), name));
  }
  const std::string& text = value->as_string();
  if (std::find(allowed.begin(), allowed.end(), text) == allowed.end()) {
    return std::unexpected(config_error_at_key(config_error_unknown_variant(text, allowed), name));
  }
  return std::string_view(text);
}

[[nodiscard]] std::expected<std::string, ConfigError> config_read_string(const JsonValue& value) {
  if (value.kind() != JsonKind::String) {
    return std::unexpected(config_error_invalid_type(value, "a string"));
  }
  return value.as_string();
}

[[nodiscard]] std::expected<uint32_t, ConfigError> config_read_u32(const JsonValue& value) {
  return read_unsigned<uint32_t>(value, "u32", UINT32_MAX);
}

[[nodiscard]] std::expected<uint64_t, ConfigError> config_read_usize(const JsonValue& value) {
  return read_unsigned<uint64_t>(value, "usize", UINT64_MAX);
}

[[nodiscard]] std::expected<char32_t, ConfigError> config_read_char(const JsonValue& value) {
  if (value.kind() != JsonKind::String) {
    return std::unexpected(config_error_invalid_type(value, "a character"));
  }
  const std::string& text = value.as_string();
  if (text.empty()) return std::unexpected(invalid_value(value, "a character"));
  const Utf8Decoded d = utf8_decode(text);
  if (d.length != text.size()) return std::unexpected(invalid_value(value, "a character"));
  return d.c;
}

}  // namespace korvan::lex
