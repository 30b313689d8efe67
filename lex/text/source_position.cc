#include "lex/text/source_position.h"

#include <algorithm>
#include <cstring>

#include "base/internal_failure.h"

namespace korvan::lex {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// Characters in a span of UTF-8: the bytes that are not continuation bytes. Written as a plain
// counting loop over the bytes, which the compiler vectorizes.
uint64_t count_characters(const unsigned char* p, size_t n) {
  uint64_t count = 0;
  for (size_t i = 0; i < n; ++i) count += !is_continuation(p[i]);
  return count;
}

}  // namespace

LineIndex line_index_new(std::string_view text) {
  LineIndex index;
  index.line_starts.reserve(text.size() / 32 + 1);
  index.line_starts.push_back(0);
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* p = begin; p < end;) {
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (lf == nullptr) break;
    p = static_cast<const char*>(lf) + 1;
    index.line_starts.push_back(static_cast<size_t>(p - begin));
  }
  return index;
}

[[nodiscard]] std::expected<SourcePosition, ColumnLimit> line_index_locate(const LineIndex& index,
                                                                           std::string_view text,
                                                                           size_t offset) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (offset >= text.size()) {
    offset = text.size();
  } else {
    for (int back = 0; back < 3 && offset > 0 && is_continuation(bytes[offset]); ++back) --offset;
  }
  const std::vector<size_t>& starts = index.line_starts;
  auto after = std::upper_bound(starts.begin(), starts.end(), offset);
  uint64_t line = static_cast<uint64_t>(after - starts.begin());
  size_t line_start = line == 0 ? 0 : *(after - 1);
  uint64_t chars = count_characters(bytes + line_start, offset - line_start);
  if (chars > 4294967294ULL) return std::unexpected(ColumnLimit{});
  return SourcePosition{line == 0 ? 1 : line, offset, static_cast<uint32_t>(chars + 1)};
}

SourcePosition line_index_locate_checked(const LineIndex& index, std::string_view text,
                                         size_t offset) {
  auto located = line_index_locate(index, text, offset);
  if (!located) base::throw_internal_failure("source fits the bounded local column space");
  return *located;
}

}  // namespace korvan::lex
