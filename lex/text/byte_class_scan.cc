// The JSON byte-class table; the scanners themselves are inline in the header.
#include "lex/text/byte_class_scan.h"

#include "base/internal_failure.h"

namespace korvan::lex {
namespace {

constexpr std::array<bool, 256> make_escape_special() {
  std::array<bool, 256> t{};
  for (int b = 0; b < 0x20; ++b) t[b] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}

}  // namespace

const std::array<bool, 256> kJsonEscapeSpecial = make_escape_special();

size_t lex_skip_whitespace_at(std::string_view input, size_t start) {
  if (start > input.size())
    base::throw_internal_failure("a white-space skip starts inside the input");
  auto found = lex_find_non_whitespace(input.substr(start));
  return found ? start + *found : input.size();
}

}  // namespace korvan::lex
