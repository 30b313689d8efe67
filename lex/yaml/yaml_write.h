// Writing one JSON value as the text of one block-style YAML document.
//
// Strings that would read back as something else under the core schema (null, booleans,
// numbers, "0123") are single-quoted; texts with line feeds become literal block scalars; special
// characters are escaped inside double quotes. The YAML reader reads the output back into an
// equal value. Both passes (value to events, events to text) use explicit stacks.
//
//   yaml_write_document(*json_parse_str(R"({"a": 1, "b": [1, 2], "c": {}})", {}));
//   // "a: 1\nb:\n- 1\n- 2\nc: {}\n"
#ifndef KORVAN_LEX_YAML_YAML_WRITE_H_
#define KORVAN_LEX_YAML_YAML_WRITE_H_

#include <string>
#include <string_view>

#include "lex/json/json_value.h"

namespace korvan::lex {

std::string yaml_write_document(const JsonValue& value);

enum class YamlScalarStyle : uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal };

// The style a string asks for: double-quoted with U+2028/U+2029, literal with a line feed,
// single-quoted when it would resolve to a non-string or is a number with leading zeros.
YamlScalarStyle yaml_string_style(std::string_view text);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_YAML_YAML_WRITE_H_
