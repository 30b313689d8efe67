// The error of the YAML reader: a kind, the byte offset where it was found, and the 1-based line
// and column (in characters) of that offset.
//
//   YamlError e = ...;
//   e.to_string();   // "YAML line 3 column 5: expected `:` after a mapping key"
//
// A line ends at a line feed only; a column counts from the last line feed or carriage return.
#ifndef KORVAN_LEX_YAML_YAML_ERROR_H_
#define KORVAN_LEX_YAML_YAML_ERROR_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan::lex {

enum class YamlErrorKind : uint8_t {
  Expected,
  TabIndent,
  UnsupportedTag,
  AnchorsRefused,
  UndefinedAlias,
  NonStringKey,
  DuplicateKey,
  NonFiniteNumber,
  MalformedEscape,
  MultipleDocuments,
  TooDeep,
  TooManyNodes,
};

struct YamlError {
  YamlErrorKind kind = YamlErrorKind::Expected;
  std::string_view what;  // Expected: the fixed phrase
  uint64_t limit = 0;     // TooDeep, TooManyNodes: the configured limit
  uint64_t offset = 0;
  uint64_t line = 1;
  uint64_t column = 1;

  // The kind's message: "expected " + what, "a tab cannot indent a block", ...
  std::string message() const;
  // "YAML line L column C: " + message().
  std::string to_string() const;
};

// The error of `kind` at `offset` (clamped to the text's length) of `text`, with its line and
// column.
YamlError yaml_make_error(std::string_view text, YamlErrorKind kind, uint64_t offset,
                          std::string_view what = {}, uint64_t limit = 0);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_YAML_YAML_ERROR_H_
