// The SSE2 and SSSE3 members of the BLAKE3 kernels (SSE2 is part of every x86-64 processor).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/internal_failure.h"
#include "hash/blake3/internal/blake3_kernels.h"

#pragma GCC push_options
#pragma GCC target("sse2")

namespace korvan::hash::internal {
namespace {
#include "hash/blake3/internal/blake3_simd.inc"
}  // namespace

void blake3_compress_sse2(uint32_t cv[8], const uint8_t block[64], uint64_t counter,
                          uint32_t block_len, uint32_t flags) {
  compress_rows(cv, block, counter, block_len, flags);
}

void blake3_hash_chunks_sse2(const uint8_t* input, size_t n, uint64_t counter, uint32_t* out) {
  if (n == 0 || n > 4 * 1024) korvan::base::throw_internal_failure("available backend");
  hash_chunks<V4, 4>(input, n, counter, out);
}

bool blake3_hash_parents_sse2(const uint32_t* cvs, uint32_t* out) {
  hash_parents<V4, 4>(cvs, out);
  return true;
}

}  // namespace korvan::hash::internal

#pragma GCC pop_options
