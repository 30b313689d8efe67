#include "hash/sha256.h"

#include <bit>
#include <cstring>

#include "hash/internal/sha256_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace korvan::hash {
namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

uint32_t load_be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void store_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

Sha256Digest state_digest(const Sha256State& state) {
  Sha256Digest d;
  for (int i = 0; i < 8; ++i) store_be32(d.data() + 4 * i, state[i]);
  return d;
}

// Pads the final 0 to 63 bytes `tail` of a message of `total` bytes and compresses them.
void compress_final(Sha256State& state, const uint8_t* tail, size_t tail_len, uint64_t total) {
  uint8_t block[128] = {};
  if (tail_len != 0) std::memcpy(block, tail, tail_len);
  block[tail_len] = 0x80;
  size_t blocks = tail_len + 1 + 8 <= 64 ? 1 : 2;
  uint64_t bits = total * 8;
  for (int i = 0; i < 8; ++i) block[blocks * 64 - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  sha256_compress_blocks(state, block, blocks);
}

}  // namespace

namespace internal {

void sha256_compress_portable(Sha256State& state, const uint8_t* blocks, size_t block_count) {
  uint32_t w[64];
  for (size_t b = 0; b < block_count; ++b, blocks += 64) {
    for (int i = 0; i < 16; ++i) w[i] = load_be32(blocks + 4 * i);
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b2 = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
      uint32_t ch = (e & f) ^ (~e & g);
      uint32_t t1 = h + s1 + ch + kRound[i] + w[i];
      uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
      uint32_t maj = (a & b2) ^ (a & c) ^ (b2 & c);
      uint32_t t2 = s0 + maj;
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b2;
      b2 = a;
      a = t1 + t2;
    }
    state[0] += a;
    state[1] += b2;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#if defined(__x86_64__) || defined(__i386__)

bool sha256_has_sha_extensions() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  bool sha = (b >> 29) & 1;
  return ssse3 && sse41 && sha;
}

// Four rounds per step with sha256rnds2; the message schedule is extended four words at a time
// with sha256msg1 / sha256msg2. The state is kept as the word pairs ABEF and CDGH that the
// instructions expect.
__attribute__((target("sha,sse4.1,ssse3"))) void sha256_compress_sha_ext(Sha256State& state,
                                                                         const uint8_t* blocks,
                                                                         size_t block_count) {
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  tmp = _mm_shuffle_epi32(tmp, 0xb1);                // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1b);          // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xf0);       // CDGH
  for (size_t b = 0; b < block_count; ++b, blocks += 64) {
    __m128i abef = state0, cdgh = state1;
    __m128i w[4];
    for (int g = 0; g < 16; ++g) {
      __m128i cur;
      if (g < 4) {
        cur = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)),
                               byte_swap);
      } else {
        cur = _mm_sha256msg1_epu32(w[g & 3], w[(g + 1) & 3]);
        cur = _mm_add_epi32(cur, _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4));
        cur = _mm_sha256msg2_epu32(cur, w[(g + 3) & 3]);
      }
      w[g & 3] = cur;
      __m128i msg =
          _mm_add_epi32(cur, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * g])));
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      state0 = _mm_sha256rnds2_epu32(state0, state1, _mm_shuffle_epi32(msg, 0x0e));
    }
    state0 = _mm_add_epi32(state0, abef);
    state1 = _mm_add_epi32(state1, cdgh);
  }
  tmp = _mm_shuffle_epi32(state0, 0x1b);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xb1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xf0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}

#else

bool sha256_has_sha_extensions() { return false; }
void sha256_compress_sha_ext(Sha256State& state, const uint8_t* blocks, size_t block_count) {
  sha256_compress_portable(state, blocks, block_count);
}

#endif

}  // namespace internal

void sha256_compress_blocks(Sha256State& state, const uint8_t* blocks, size_t block_count) {
  using Kernel = void (*)(Sha256State&, const uint8_t*, size_t);
  static const Kernel kernel = internal::sha256_has_sha_extensions()
                                   ? internal::sha256_compress_sha_ext
                                   : internal::sha256_compress_portable;
  if (block_count != 0) kernel(state, blocks, block_count);
}

Sha256Digest sha256_digest(std::span<const uint8_t> bytes) {
  Sha256State state = kSha256Initial;
  size_t full = bytes.size() / 64;
  sha256_compress_blocks(state, bytes.data(), full);
  compress_final(state, bytes.data() + full * 64, bytes.size() - full * 64, bytes.size());
  return state_digest(state);
}

Sha256Digest sha256_digest(std::string_view bytes) {
  return sha256_digest(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string sha256_hex(const Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(64, '0');
  for (size_t i = 0; i < 32; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xf];
  }
  return out;
}

void Sha256Hasher::update(std::span<const uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  total_ += n;
  if (block_len_ != 0) {
    size_t take = std::min(n, 64 - block_len_);
    std::memcpy(block_ + block_len_, p, take);
    block_len_ += take;
    p += take;
    n -= take;
    if (block_len_ < 64) return;
    sha256_compress_blocks(state_, block_, 1);
    block_len_ = 0;
  }
  size_t full = n / 64;
  sha256_compress_blocks(state_, p, full);
  p += full * 64;
  n -= full * 64;
  if (n != 0) std::memcpy(block_, p, n);
  block_len_ = n;
}

void Sha256Hasher::update(std::string_view bytes) {
  update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Sha256Digest Sha256Hasher::finish() {
  compress_final(state_, block_, block_len_, total_);
  Sha256Digest d = state_digest(state_);
  *this = Sha256Hasher();
  return d;
}

}  // namespace korvan::hash
