// The machinery shared by the decoders of configuration records: errors that carry a JSON
// Pointer to the offending value, member lookup with duplicate detection, refusal of unknown
// members, and the readers of variant names, strings, unsigned integers and characters.
//
// A record decoder checks that its value is an object, looks its fields up in declaration order
// with `config_object_field` (prefixing a field's failure with `config_error_at_key`), then
// refuses what is left with `config_deny_unknown_fields`:
//
//   ConfigObject obj(value.as_object());
//   const JsonValue* rows = KORVAN_TRY(config_object_field(obj, "max_rows"));
//   if (rows) max_rows = KORVAN_TRY_MAP(config_read_u32(*rows),
//                                       [](ConfigError e) { return config_error_at_key(e, "max_rows"); });
//   KORVAN_TRY(config_deny_unknown_fields(std::move(obj)));
//   // error text: "invalid type: string \"x\", expected u32 at /limits/max_rows"
#ifndef KORVAN_LEX_JSON_CONFIG_DECODE_H_
#define KORVAN_LEX_JSON_CONFIG_DECODE_H_

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lex/json/json_value.h"

namespace korvan::lex {

struct ConfigError {
  std::string path;  // a JSON Pointer from the document root; empty at the top
  std::string message;

  // The message, then " at " and the path when it is not empty.
  std::string to_string() const;
  bool operator==(const ConfigError&) const = default;
};

// The decoding context of one object: the names looked up so far and the members.
class ConfigObject {
 public:
  explicit ConfigObject(const JsonObject& members) : members_(&members) {}

 private:
  friend std::expected<const JsonValue*, ConfigError> config_object_field(ConfigObject&,
                                                                          std::string_view);
  friend std::expected<void, ConfigError> config_deny_unknown_fields(ConfigObject);
  std::vector<std::string_view> seen_;
  const JsonObject* members_;
};

// "null", "boolean `true`", "integer `7`", "floating point `1.5`", "string \"x\"", "sequence",
// "map".
std::string json_value_unexpected(const JsonValue& value);

ConfigError config_error_invalid_type(const JsonValue& value, std::string_view expected);
ConfigError config_error_missing_field(std::string_view name);
ConfigError config_error_unknown_variant(std::string_view name,
                                         std::span<const std::string_view> allowed);
// The error with "/" and the escaped member name in front of its path.
ConfigError config_error_at_key(ConfigError error, std::string_view name);

// The member's value, nothing when absent, or the duplicate-field error (path "/name"). The
// name counts as looked up either way.
[[nodiscard]] std::expected<const JsonValue*, ConfigError> config_object_field(
    ConfigObject& object, std::string_view name);
// The unknown-field error for the first member whose name was never looked up.
[[nodiscard]] std::expected<void, ConfigError> config_deny_unknown_fields(ConfigObject object);

[[nodiscard]] std::expected<std::string_view, ConfigError> config_read_variant_name(
    ConfigObject& object, std::string_view name, std::span<const std::string_view> allowed);
[[nodiscard]] std::expected<std::string, ConfigError> config_read_string(const JsonValue& value);
[[nodiscard]] std::expected<uint32_t, ConfigError> config_read_u32(const JsonValue& value);
[[nodiscard]] std::expected<uint64_t, ConfigError> config_read_usize(const JsonValue& value);
[[nodiscard]] std::expected<char32_t, ConfigError> config_read_char(const JsonValue& value);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_JSON_CONFIG_DECODE_H_
