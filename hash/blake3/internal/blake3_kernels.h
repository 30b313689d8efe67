// The BLAKE3 kernels behind the backends: one-block compressions, and the many-input kernels
// that hash several chunks or parents side by side. Chaining values are 8 words; arrays of them
// are contiguous, CV j at words 8j to 8j + 7. No kernel tests the processor: callers check the
// features first (blake3.cc), and the members of one family give identical results.
#ifndef KORVAN_HASH_BLAKE3_INTERNAL_BLAKE3_KERNELS_H_
#define KORVAN_HASH_BLAKE3_INTERNAL_BLAKE3_KERNELS_H_

#include <cstddef>
#include <cstdint>

namespace korvan::hash::internal {

// The processor features the backends need, with the operating system's register state.
struct CpuFeatureSet {
  bool ssse3 = false;
  bool avx2 = false;
  bool avx512f = false;
  bool avx512vl = false;
};
CpuFeatureSet blake3_cpu_features();

// One compression in place: cv becomes the first eight output words.
void blake3_compress_portable(uint32_t cv[8], const uint8_t block[64], uint64_t counter,
                              uint32_t block_len, uint32_t flags);
void blake3_compress_sse2(uint32_t cv[8], const uint8_t block[64], uint64_t counter,
                          uint32_t block_len, uint32_t flags);
void blake3_compress_ssse3(uint32_t cv[8], const uint8_t block[64], uint64_t counter,
                           uint32_t block_len, uint32_t flags);
void blake3_compress_avx2(uint32_t cv[8], const uint8_t block[64], uint64_t counter,
                          uint32_t block_len, uint32_t flags);
void blake3_compress_avx512(uint32_t cv[8], const uint8_t block[64], uint64_t counter,
                            uint32_t block_len, uint32_t flags);

// Chunk kernels: the CVs of the ceil(n / 1024) chunks of `input`, chunk i with counter + i,
// written to `out` (W slots; slots past the last chunk are undefined).
void blake3_hash_chunks_sse2(const uint8_t* input, size_t n, uint64_t counter, uint32_t* out);
void blake3_hash_chunks_avx2(const uint8_t* input, size_t n, uint64_t counter, uint32_t* out);
void blake3_hash_chunks4_avx512(uint32_t* out, const uint8_t* input, size_t n, uint64_t counter);
void blake3_hash_chunks4_full_avx512(uint32_t* out, const uint8_t* input, uint64_t counter);
void blake3_hash_chunks16_avx512(uint32_t* out, const uint8_t* input, uint64_t counter);
// The sixteen CVs left word-sliced: word w of chunk j at out[16 * w + j]; `out` 64-byte aligned.
void blake3_hash_chunks16_sliced_avx512(uint32_t* out, const uint8_t* input, uint64_t counter);

// Parent kernels: W parents of 2W consecutive CVs.
bool blake3_hash_parents_sse2(const uint32_t* cvs, uint32_t* out);
void blake3_hash_parents_avx2(const uint32_t* cvs, uint32_t* out);
void blake3_hash_parents16_avx512(const uint32_t* cvs, uint32_t* out);
void blake3_hash_parents4_avx512(const uint32_t* cvs, uint32_t* out);
void blake3_hash_parents2_avx512(const uint32_t* cvs, uint32_t* out);

// The CV of the sixteen-chunk subtree of exactly 16384 bytes.
void blake3_hash_subtree16(uint32_t* out, const uint8_t* input, uint64_t counter);
// The two child CVs of the top node of the subtree of 1025 to 16384 bytes.
void blake3_hash_top_block(uint32_t* out, const uint8_t* input, size_t n, uint64_t counter);

}  // namespace korvan::hash::internal

#endif  // KORVAN_HASH_BLAKE3_INTERNAL_BLAKE3_KERNELS_H_
