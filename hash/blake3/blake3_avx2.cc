// The AVX2 members of the BLAKE3 kernels: the one-block compression and the eight-lane chunk
// and parent kernels.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/internal_failure.h"
#include "hash/blake3/internal/blake3_kernels.h"

#pragma GCC push_options
#pragma GCC target("avx2")

namespace korvan::hash::internal {
namespace {
#include "hash/blake3/internal/blake3_simd.inc"
}  // namespace

void blake3_compress_avx2(uint32_t cv[8], const uint8_t block[64], uint64_t counter,
                          uint32_t block_len, uint32_t flags) {
  compress_rows(cv, block, counter, block_len, flags);
}

void blake3_hash_chunks_avx2(const uint8_t* input, size_t n, uint64_t counter, uint32_t* out) {
  if (n == 0 || n > 8 * 1024) korvan::base::throw_internal_failure("available backend");
  hash_chunks<V8, 8>(input, n, counter, out);
}

void blake3_hash_parents_avx2(const uint32_t* cvs, uint32_t* out) {
  hash_parents<V8, 8>(cvs, out);
}

}  // namespace korvan::hash::internal

#pragma GCC pop_options
