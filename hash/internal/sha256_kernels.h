// The SHA-256 block compression kernels behind `sha256_compress_blocks`: the portable one, and
// the one that uses the processor's SHA extensions where it has them. Both give equal results;
// the public entry point picks one once per process.
#ifndef KORVAN_HASH_INTERNAL_SHA256_KERNELS_H_
#define KORVAN_HASH_INTERNAL_SHA256_KERNELS_H_

#include <cstddef>
#include <cstdint>

#include "hash/sha256.h"

namespace korvan::hash::internal {

void sha256_compress_portable(Sha256State& state, const uint8_t* blocks, size_t block_count);

// True when this processor runs `sha256_compress_sha_ext`.
bool sha256_has_sha_extensions();
void sha256_compress_sha_ext(Sha256State& state, const uint8_t* blocks, size_t block_count);

}  // namespace korvan::hash::internal

#endif  // KORVAN_HASH_INTERNAL_SHA256_KERNELS_H_
