#include "lex/escape/percent_encoding.h"

#include <cstdint>
#include <string>

namespace korvan::lex {

CowText percent_encode_with_set(std::string_view bytes, ByteSetFinder finder) {
  std::optional<size_t> hit = finder(bytes);
  if (!hit.has_value()) return CowText::borrow(bytes);
  constexpr char kHexUpper[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() + 8);
  size_t pos = 0;  // start of the bytes not yet copied
  while (hit.has_value()) {
    const size_t at = pos + *hit;
    out.append(bytes.substr(pos, at - pos));
    const auto b = static_cast<uint8_t>(bytes[at]);
    const char escape[3] = {'%', kHexUpper[b >> 4], kHexUpper[b & 0xF]};
    out.append(escape, 3);
    pos = at + 1;
    hit = finder(bytes.substr(pos));
  }
  out.append(bytes.substr(pos));
  return CowText::own(std::move(out));
}

}  // namespace korvan::lex
