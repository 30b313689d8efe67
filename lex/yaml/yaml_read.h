// Reading one YAML 1.2 document into a JSON value.
//
// Mappings become objects (members in document order), sequences arrays, scalars null,
// booleans, numbers (as JSON number text, resolved under the core schema) or strings. The reader
// is line oriented and never recurses: block collections live on a frame stack, flow collections
// on a second stack. Every read names its limits; the first problem ends the read with a
// positioned `YamlError`.
//
//   YamlReadOptions options{.max_depth = 128, .max_nodes = 1048576};
//   auto value = yaml_read_document("a: 1\nb: [x, y]\n", options);
//   if (!value) value.error().to_string();   // "YAML line 2 column 4: expected ..."
#ifndef KORVAN_LEX_YAML_YAML_READ_H_
#define KORVAN_LEX_YAML_YAML_READ_H_

#include <cstdint>
#include <expected>
#include <string_view>

#include "lex/json/json_value.h"
#include "lex/yaml/yaml_error.h"

namespace korvan::lex {

struct YamlReadOptions {
  // Collections (block or flow) open at once.
  uint64_t max_depth = 128;
  // Nodes read: every collection, scalar and implicit key; an alias counts the values it copies.
  uint64_t max_nodes = 1048576;
  // Without anchors the first `&` or `*` is refused.
  bool accept_anchors = false;
  // A key that resolves to null, a boolean or a number is taken under its text; otherwise it is
  // refused.
  bool scalar_keys_as_text = false;
};

// Reads the one document of `text` (already known to be UTF-8).
[[nodiscard]] std::expected<JsonValue, YamlError> yaml_read_document(std::string_view text,
                                                                     const YamlReadOptions& options);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_YAML_YAML_READ_H_
