// Unsigned LEB128, the variable-length integer of binary encoders.
//
//   std::string buf;
//   korvan::lex::leb128_push(buf, 300);  // appends 0xAC 0x02
#ifndef KORVAN_LEX_BINARY_LEB128_H_
#define KORVAN_LEX_BINARY_LEB128_H_

#include <cstdint>

namespace korvan::lex {

// Appends `value` to a byte buffer (any container of bytes with push_back): seven bits at a time
// from the lowest, the high bit set on every byte but the last.
template <class Buffer>
void leb128_push(Buffer& buffer, uint64_t value) {
  using Byte = typename Buffer::value_type;
  while (value >= 0x80) {
    buffer.push_back(static_cast<Byte>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  buffer.push_back(static_cast<Byte>(value));
}

}  // namespace korvan::lex

#endif  // KORVAN_LEX_BINARY_LEB128_H_
