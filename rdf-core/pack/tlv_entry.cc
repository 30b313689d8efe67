#include "rdf-core/pack/tlv_entry.h"

#include "rdf-core/pack/internal/bytes.h"

namespace korvan::rdf_core {

[[nodiscard]] std::expected<void, VectorPackError> pack_tlv_u64_entry_write(
    std::vector<uint8_t>& buffer, uint16_t type, uint64_t value) {
  const uint64_t start = buffer.size();
  pack_internal::put_u16(buffer, type);
  buffer.push_back(4);
  buffer.push_back(1);
  pack_internal::put_u32(buffer, 8);
  pack_internal::put_u64(buffer, value);
  if (start % 8 != 0) {
    const uint64_t length = buffer.size();
    const uint64_t padding = (8 - length % 8) % 8;
    if (length > UINT64_MAX - padding) {
      return std::unexpected(
          VectorPackError{VectorPackError::Kind::ArithmeticOverflow, "TLV padding", 0});
    }
    buffer.resize(length + padding, 0);
  }
  if (buffer.size() > kTlvBlockLimit) {
    return std::unexpected(
        VectorPackError{VectorPackError::Kind::CountLimit, "TLV block byte", buffer.size()});
  }
  return {};
}

}  // namespace korvan::rdf_core
