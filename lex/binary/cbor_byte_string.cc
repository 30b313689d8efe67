#include "lex/binary/cbor_byte_string.h"

namespace korvan::lex {

std::optional<std::span<const uint8_t>> cbor_take_byte_string(std::span<const uint8_t>& cursor) {
  if (cursor.empty() || (cursor[0] >> 5) != 2) return std::nullopt;
  uint8_t info = cursor[0] & 0x1f;
  size_t header = 1;
  uint64_t length = info;
  if (info >= 24) {
    if (info > 27) return std::nullopt;
    size_t width = size_t{1} << (info - 24);
    if (cursor.size() < 1 + width) return std::nullopt;
    length = 0;
    for (size_t i = 0; i < width; ++i) length = (length << 8) | cursor[1 + i];
    header += width;
  }
  if (length > cursor.size() - header) return std::nullopt;
  std::span<const uint8_t> bytes = cursor.subspan(header, static_cast<size_t>(length));
  cursor = cursor.subspan(header + static_cast<size_t>(length));
  return bytes;
}

}  // namespace korvan::lex
