// Line and column of a byte offset in a source text, located on demand.
//
// Parsers keep byte offsets while they work; a `LineIndex`, built once per source text, turns an
// offset into a 1-based line (split at line feeds) and a 1-based column counted in characters
// (Unicode scalar values), as an editor shows them for UTF-8 text. A carriage return is an
// ordinary character.
//
//   korvan::lex::LineIndex index = korvan::lex::line_index_new(text);
//   auto pos = korvan::lex::line_index_locate(index, text, offset);  // {line, offset, column}
#ifndef KORVAN_LEX_TEXT_SOURCE_POSITION_H_
#define KORVAN_LEX_TEXT_SOURCE_POSITION_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

namespace korvan::lex {

// The ascending byte offsets at which lines start; the first is always 0.
struct LineIndex {
  std::vector<size_t> line_starts;
};

// A located position: 1-based line, the byte offset actually used (moved back to the start of
// its character, or clamped to the text length) and the 1-based column in characters.
struct SourcePosition {
  uint64_t line;
  size_t offset;
  uint32_t column;
  bool operator==(const SourcePosition&) const = default;
};

// A column that does not fit in 32 bits. Its debug text is "ColumnLimit".
struct ColumnLimit {
  bool operator==(const ColumnLimit&) const = default;
};
inline constexpr std::string_view kColumnLimitDebugText = "ColumnLimit";

LineIndex line_index_new(std::string_view text);

[[nodiscard]] std::expected<SourcePosition, ColumnLimit> line_index_locate(const LineIndex& index,
                                                                           std::string_view text,
                                                                           size_t offset);

// As `line_index_locate` for a source whose size the caller has already bounded: a column beyond
// 32 bits is a broken invariant ("source fits the bounded local column space").
SourcePosition line_index_locate_checked(const LineIndex& index, std::string_view text,
                                         size_t offset);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_TEXT_SOURCE_POSITION_H_
