#include "lex/yaml/yaml_error.h"

#include <algorithm>

#include "lex/text/text_format.h"

namespace korvan::lex {

std::string YamlError::message() const {
  switch (kind) {
    case YamlErrorKind::Expected:
      return str_cat("expected ", what);
    case YamlErrorKind::TabIndent:
      return "a tab cannot indent a block";
    case YamlErrorKind::UnsupportedTag:
      return "a tag other than a core-schema tag, or one its node does not match";
    case YamlErrorKind::AnchorsRefused:
      return "anchors and aliases are not accepted here";
    case YamlErrorKind::UndefinedAlias:
      return "the alias names no anchor defined before it";
    case YamlErrorKind::NonStringKey:
      return "a mapping key must be a string";
    case YamlErrorKind::DuplicateKey:
      return "a mapping repeats a key";
    case YamlErrorKind::NonFiniteNumber:
      return "JSON cannot hold an infinite or NaN number";
    case YamlErrorKind::MalformedEscape:
      return "a malformed escape";
    case YamlErrorKind::MultipleDocuments:
      return "the stream holds more than one document";
    case YamlErrorKind::TooDeep:
      return str_cat("more than ", limit, " nested collections");
    case YamlErrorKind::TooManyNodes:
      return str_cat("more than ", limit, " nodes");
  }
  return "unknown YAML error";
}

std::string YamlError::to_string() const {
  return str_cat("YAML line ", line, " column ", column, ": ", message());
}

YamlError yaml_make_error(std::string_view text, YamlErrorKind kind, uint64_t offset,
                          std::string_view what, uint64_t limit) {
  YamlError e;
  e.kind = kind;
  e.what = what;
  e.limit = limit;
  e.offset = std::min<uint64_t>(offset, text.size());
  const std::string_view before = text.substr(0, e.offset);
  e.line = 1 + static_cast<uint64_t>(std::count(before.begin(), before.end(), '\n'));
  const size_t last = before.find_last_of("\n\r");
  const size_t start = last == std::string_view::npos ? 0 : last + 1;
  uint64_t column = 1;
  for (size_t i = start; i < before.size(); ++i) {
    if ((static_cast<uint8_t>(before[i]) & 0xC0) != 0x80) ++column;
  }
  e.column = column;
  return e;
}

}  // namespace korvan::lex
