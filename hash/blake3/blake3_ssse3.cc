// The SSSE3 member of the one-block BLAKE3 compression (its batches use the SSE2 kernels).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/internal_failure.h"
#include "hash/blake3/internal/blake3_kernels.h"

#pragma GCC push_options
#pragma GCC target("ssse3")

namespace korvan::hash::internal {
namespace {
#include "hash/blake3/internal/blake3_simd.inc"
}  // namespace

void blake3_compress_ssse3(uint32_t cv[8], const uint8_t block[64], uint64_t counter,
                           uint32_t block_len, uint32_t flags) {
  compress_rows(cv, block, counter, block_len, flags);
}

}  // namespace korvan::hash::internal

#pragma GCC pop_options
