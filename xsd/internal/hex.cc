#include "xsd/internal/hex.h"

#include <cstdint>

namespace korvan::xsd::internal {

namespace {

struct NibbleTable {
  int8_t values[256];
  constexpr NibbleTable() : values() {
    for (int i = 0; i < 256; ++i) values[i] = -1;
    for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i) {
      values['a' + i] = static_cast<int8_t>(10 + i);
      values['A' + i] = static_cast<int8_t>(10 + i);
    }
  }
};
constexpr NibbleTable kNibbles{};

}  // namespace

bool hex_decode(std::string_view text, std::string& out, HexDecodeFailure& failure) {
  if (text.size() % 2 != 0) {
    failure = HexDecodeFailure::OddLength;
    return false;
  }
  size_t n = text.size() / 2;
  out.resize(n);
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
  char* dst = out.data();
  // Blocks of 16 characters (8 octets); an invalid digit is caught by the OR of all nibbles.
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    int bad = 0;
    for (size_t k = 0; k < 8; ++k) {
      int hi = kNibbles.values[in[2 * (i + k)]];
      int lo = kNibbles.values[in[2 * (i + k) + 1]];
      bad |= hi | lo;
      dst[i + k] = static_cast<char>((hi << 4) | (lo & 0xf));
    }
    if (bad < 0) {
      failure = HexDecodeFailure::BadCharacter;
      return false;
    }
  }
  for (; i < n; ++i) {
    int hi = kNibbles.values[in[2 * i]];
    int lo = kNibbles.values[in[2 * i + 1]];
    if ((hi | lo) < 0) {
      failure = HexDecodeFailure::BadCharacter;
      return false;
    }
    dst[i] = static_cast<char>((hi << 4) | lo);
  }
  return true;
}

void hex_encode_upper(std::string_view octets, std::string& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  size_t start = out.size();
  out.resize(start + 2 * octets.size());
  char* dst = out.data() + start;
  for (unsigned char c : octets) {
    *dst++ = kDigits[c >> 4];
    *dst++ = kDigits[c & 0xf];
  }
}

}  // namespace korvan::xsd::internal
