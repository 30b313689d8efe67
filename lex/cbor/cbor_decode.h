// Decoding CBOR bytes (RFC 8949) into one `CborValue`.
//
// Every well-formed item is accepted, deterministic or not (non-shortest heads, floats of any
// width, unsorted and repeated map keys, indefinite lengths); what is not well-formed is refused
// with the byte offset where it was found. Nested items are read with an explicit stack of open
// containers, at most 256 open at once; no storage is reserved from a declared count or length.
//
//   CborReader reader{bytes};
//   auto item = cbor_decode(reader);        // reader.position is just past the item
//   auto whole = cbor_decode_exact(bytes);  // TrailingBytes when the item ends early
//   if (!whole) whole.error().to_string(); // "CBOR byte 0: not well-formed: ..."
#ifndef KORVAN_LEX_CBOR_CBOR_DECODE_H_
#define KORVAN_LEX_CBOR_CBOR_DECODE_H_

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "lex/cbor/cbor_value.h"

namespace korvan::lex {

inline constexpr uint64_t kCborMaxOpenContainers = 256;

enum class CborErrorKind : uint8_t {
  UnexpectedEnd = 0,
  Malformed = 1,
  InvalidUtf8 = 2,
  TooDeep = 3,
  LengthOverflow = 4,
  NotDeterministic = 5,
  TrailingBytes = 6,
  ReadFailed = 7,
};

struct CborError {
  CborErrorKind kind = CborErrorKind::UnexpectedEnd;
  // Malformed and NotDeterministic: the reason; ReadFailed: the description of the I/O error.
  std::string_view detail;
  // TooDeep: the limit.
  uint64_t limit = 0;
  uint64_t offset = 0;

  // The kind's text, e.g. "not well-formed: additional information 28 to 30 is reserved".
  std::string message() const;
  // "CBOR byte " + offset + ": " + message().
  std::string to_string() const;
  bool operator==(const CborError&) const = default;
};

struct CborReader {
  std::span<const uint8_t> input;
  uint64_t position = 0;
};

// Decodes one item from the reader's position and leaves the position just past it.
[[nodiscard]] std::expected<CborValue, CborError> cbor_decode(CborReader& reader);
// Decodes one item that must fill `bytes` exactly.
[[nodiscard]] std::expected<CborValue, CborError> cbor_decode_exact(std::span<const uint8_t> bytes);
// The value of a major-type-7 item: `initial` is its first byte, `argument` its argument.
[[nodiscard]] std::expected<CborValue, CborError> cbor_decode_major7(uint8_t initial,
                                                                     uint64_t argument,
                                                                     uint64_t offset);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_CBOR_CBOR_DECODE_H_
