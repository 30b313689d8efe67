// Reading one definite-length CBOR byte string (RFC 8949, major type 2) from a cursor.
//
//   std::span<const uint8_t> cursor = bytes;
//   if (auto payload = korvan::lex::cbor_take_byte_string(cursor)) use(*payload);
#ifndef KORVAN_LEX_BINARY_CBOR_BYTE_STRING_H_
#define KORVAN_LEX_BINARY_CBOR_BYTE_STRING_H_

#include <cstdint>
#include <optional>
#include <span>

namespace korvan::lex {

// Takes the byte string at the front of `cursor` and moves the cursor past it. Another major
// type, an indefinite or reserved length, or a cursor too short for the length or the bytes gives
// nothing and leaves the cursor unchanged.
std::optional<std::span<const uint8_t>> cbor_take_byte_string(std::span<const uint8_t>& cursor);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_BINARY_CBOR_BYTE_STRING_H_
