// Canonical type-length-value entries carrying one u64, for parameter blocks that feed an
// identity digest (the HNSW profile writes m, m0, ef_construction and ef_search as types 1-4).
//
// An entry is the u16 type, the bytes 4 and 1, the u32 payload length 8 and the u64 value, all
// little-endian, followed by zero bytes up to the next multiple of 8 of the whole buffer, so
// the bytes are the same on every run and platform. A buffer holds at most 16 MiB.
//
//   std::vector<uint8_t> block;
//   if (auto r = pack_tlv_u64_entry_write(block, 1, m); !r) fail(r.error());
#ifndef KORVAN_RDF_CORE_PACK_TLV_ENTRY_H_
#define KORVAN_RDF_CORE_PACK_TLV_ENTRY_H_

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

namespace korvan::rdf_core {

// The largest parameter block, in bytes.
inline constexpr uint64_t kTlvBlockLimit = uint64_t{1} << 24;

// The refusals of the vector pack's writers that a TLV entry can meet.
struct VectorPackError {
  enum class Kind : uint8_t { CountLimit, ArithmeticOverflow };

  Kind kind;
  std::string_view what;  // what is counted, or the operation that overflowed
  uint64_t count = 0;     // CountLimit: the count reached

  friend bool operator==(const VectorPackError&, const VectorPackError&) = default;
};

// Appends one entry of `type` carrying `value` to `buffer`. The bytes stay appended when the
// buffer then exceeds the limit (`CountLimit` "TLV block byte" with its new length).
[[nodiscard]] std::expected<void, VectorPackError> pack_tlv_u64_entry_write(
    std::vector<uint8_t>& buffer, uint16_t type, uint64_t value);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_PACK_TLV_ENTRY_H_
