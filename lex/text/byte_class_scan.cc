#include "lex/text/byte_class_scan.h"

#include "base/internal_failure.h"
#include "lex/text/byte_scan_simd.h"

namespace korvan::lex {
namespace {

using simd::eq;
using simd::find_first;
using simd::in_range;
using simd::le;
using simd::vnot;
using simd::vor;

constexpr std::array<bool, 256> make_escape_special() {
  std::array<bool, 256> t{};
  for (int b = 0; b < 0x20; ++b) t[b] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}

const uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::optional<size_t> answer(size_t index, size_t size) {
  if (index == size) return std::nullopt;
  return index;
}

}  // namespace

const std::array<bool, 256> kJsonEscapeSpecial = make_escape_special();

std::optional<size_t> lex_find_non_whitespace(std::string_view bytes) {
  return answer(find_first<false>(
                    bytes_of(bytes), bytes.size(),
                    [](auto v) {
                      // Tab and line feed are the range 0x09-0x0A.
                      return vnot(vor(vor(eq(v, 0x20), eq(v, 0x0D)), in_range(v, 0x09, 0x0A)));
                    },
                    [](uint8_t b) { return !is_json_whitespace(b); }),
                bytes.size());
}

std::optional<size_t> json_escape_find_special(std::string_view bytes) {
  return answer(find_first<false>(
                    bytes_of(bytes), bytes.size(),
                    [](auto v) { return vor(le(v, 0x1F), vor(eq(v, '"'), eq(v, '\\'))); },
                    [](uint8_t b) { return kJsonEscapeSpecial[b]; }),
                bytes.size());
}

size_t lex_skip_whitespace_at(std::string_view input, size_t start) {
  if (start > input.size())
    base::throw_internal_failure("a white-space skip starts inside the input");
  auto found = lex_find_non_whitespace(input.substr(start));
  return found ? start + *found : input.size();
}

}  // namespace korvan::lex
