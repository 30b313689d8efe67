// SHA-256 (FIPS 180-4): one-shot digests, a streaming hasher and the block compression.
//
//   korvan::hash::Sha256Digest d = korvan::hash::sha256_digest("abc");
//   korvan::hash::Sha256Hasher h;  h.update(part1);  h.update(part2);  d = h.finish();
//   std::string hex = korvan::hash::sha256_hex(d);  // 64 lower-case hexadecimal digits
//
// Digests identify registries, embedding spaces and prepared-shape sections, and address the
// payloads of a `BlobMap` (blob_map.h).
#ifndef KORVAN_HASH_SHA256_H_
#define KORVAN_HASH_SHA256_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvan::hash {

// The 32 bytes of a SHA-256 value, in its standard big-endian byte order.
using Sha256Digest = std::array<uint8_t, 32>;

// The eight words of the SHA-256 state.
using Sha256State = std::array<uint32_t, 8>;

inline constexpr Sha256State kSha256Initial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Compresses `block_count` consecutive 64-byte blocks into `state`, in order.
void sha256_compress_blocks(Sha256State& state, const uint8_t* blocks, size_t block_count);

// SHA-256 of a byte string.
Sha256Digest sha256_digest(std::span<const uint8_t> bytes);
Sha256Digest sha256_digest(std::string_view bytes);

// Lower-case hexadecimal text of a digest (64 digits).
std::string sha256_hex(const Sha256Digest& digest);

// SHA-256 over data given in pieces.
class Sha256Hasher {
 public:
  void update(std::span<const uint8_t> bytes);
  void update(std::string_view bytes);
  // The digest of everything written; the hasher is then reset.
  Sha256Digest finish();

 private:
  Sha256State state_ = kSha256Initial;
  uint8_t block_[64];
  size_t block_len_ = 0;
  uint64_t total_ = 0;
};

}  // namespace korvan::hash

#endif  // KORVAN_HASH_SHA256_H_
