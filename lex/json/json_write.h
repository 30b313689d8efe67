// The JSON writer: one deterministic text for a `JsonValue`, compact or indented.
//
// Numbers are written as the text they hold and members in their stored order, so the same
// value always gives the same bytes; canonical JSON is the compact output of a value whose
// members were sorted first (json_value_sort_members). Open containers are held on an explicit
// stack of frames, never by recursion.
//
//   json_to_vec_compact(doc);                       // {"a":[1,2],"b":{}}
//   std::string out;
//   json_write_value(out, doc, JsonWriteOptions{.indent = "  "});   // one member per line
#ifndef KORVAN_LEX_JSON_JSON_WRITE_H_
#define KORVAN_LEX_JSON_JSON_WRITE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lex/json/json_value.h"

namespace korvan::lex {

struct JsonWriteOptions {
  // Absent: compact output without any white space. Present: every element and member on its
  // own line, indented by this text once per level.
  std::optional<std::string> indent;
};

// One open container of the writer.
struct JsonWriteFrame {
  const JsonValue* container;
  bool wrote_child = false;
  size_t next_child = 0;
};

// Appends the JSON text of `value`; no line feed follows the root.
void json_write_value(std::string& out, const JsonValue& value, const JsonWriteOptions& options);

// Writes a scalar, an empty container, or the opening bracket of a non-empty container (pushing
// its frame onto `frames`).
void json_write_scalar(std::string& out, const JsonValue& value,
                       std::vector<JsonWriteFrame>& frames);

// The compact JSON text of `value`.
std::string json_to_vec_compact(const JsonValue& value);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_JSON_JSON_WRITE_H_
