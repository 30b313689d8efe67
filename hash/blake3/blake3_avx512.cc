// The AVX-512 members of the BLAKE3 kernels: the one-block compression, the four- and
// sixteen-lane chunk kernels, the sixteen-, four- and two-lane parent kernels, and the
// sixteen-chunk subtree and top-block routines that keep a whole subtree in registers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/internal_failure.h"
#include "hash/blake3/internal/blake3_kernels.h"

namespace korvan::hash::internal {
namespace {
[[noreturn]] void fail_top_block_range(size_t n) {
  korvan::base::throw_internal_failure("range end index " + std::to_string(n) +
                                       " out of range for slice of length 16384");
}
}  // namespace
}  // namespace korvan::hash::internal

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512vl")
#define KORVAN_BLAKE3_SIXTEEN_LANES

namespace korvan::hash::internal {
namespace {
#include "hash/blake3/internal/blake3_simd.inc"
}  // namespace

void blake3_compress_avx512(uint32_t cv[8], const uint8_t block[64], uint64_t counter,
                            uint32_t block_len, uint32_t flags) {
  compress_rows(cv, block, counter, block_len, flags);
}

void blake3_hash_chunks4_avx512(uint32_t* out, const uint8_t* input, size_t n, uint64_t counter) {
  if (n == 0 || n > 4 * 1024) {
    korvan::base::throw_internal_failure(
        "assertion failed: !bytes.is_empty() && bytes.len() <= 1024 * LANES");
  }
  hash_chunks<V4, 4>(input, n, counter, out);
}

void blake3_hash_chunks4_full_avx512(uint32_t* out, const uint8_t* input, uint64_t counter) {
  hash_chunks<V4, 4>(input, 4096, counter, out);
}

void blake3_hash_chunks16_sliced_avx512(uint32_t* out, const uint8_t* input, uint64_t counter) {
  V16 cv[8];
  hash_chunks_sliced<V16, 16>(input, 16384, counter, cv);
  memcpy(out, cv, sizeof cv);
}

void blake3_hash_chunks16_avx512(uint32_t* out, const uint8_t* input, uint64_t counter) {
  hash_chunks<V16, 16>(input, 16384, counter, out);
}

void blake3_hash_parents16_avx512(const uint32_t* cvs, uint32_t* out) {
  hash_parents<V16, 16>(cvs, out);
}

void blake3_hash_parents4_avx512(const uint32_t* cvs, uint32_t* out) {
  hash_parents<V4, 4>(cvs, out);
}

void blake3_hash_parents2_avx512(const uint32_t* cvs, uint32_t* out) {
  hash_parents<V2, 2>(cvs, out);
}

void blake3_hash_subtree16(uint32_t* out, const uint8_t* input, uint64_t counter) {
  subtree16(input, counter, out);
}

void blake3_hash_top_block(uint32_t* out, const uint8_t* input, size_t n, uint64_t counter) {
  if (n > 16384) {
    fail_top_block_range(n);
  }
  top_block(input, n, counter, out);
}

}  // namespace korvan::hash::internal

#pragma GCC pop_options
