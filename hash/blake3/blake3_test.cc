#include "hash/blake3/blake3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/internal_failure.h"
#include "hash/blake3/internal/blake3_kernels.h"
#include "hash/blake3/testing/b3sum_digests.h"

// The vector kernels' shared text, compiled here for the baseline instruction set, so that the
// logic of the AVX-512 routines is checked on every machine (their own file runs only where the
// processor has AVX-512). Its wide vectors travel in memory here, which the compiler notes for
// every instantiation unless told it is meant.
#pragma GCC diagnostic ignored "-Wpsabi"
namespace korvan::hash::emulated {
namespace {
#define KORVAN_BLAKE3_SIXTEEN_LANES
#include "hash/blake3/internal/blake3_simd.inc"
#undef KORVAN_BLAKE3_SIXTEEN_LANES
}  // namespace
}  // namespace korvan::hash::emulated

namespace korvan::hash {
namespace {

using testing::kB3sumDigests;
using testing::seeded_bytes;

constexpr Blake3Backend kBackends[] = {Blake3Backend::Portable, Blake3Backend::Sse2,
                                       Blake3Backend::Ssse3, Blake3Backend::Avx2,
                                       Blake3Backend::Avx512};

std::string hex(const Blake3Digest& digest) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : digest) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// References from the definition: a chunk's CV and a parent's CV, one portable block at a time.
Blake3Cv chunk_cv(const uint8_t* bytes, size_t n, uint64_t counter) {
  Blake3Cv cv = kBlake3Iv;
  size_t offset = 0;
  do {
    const size_t len = std::min<size_t>(64, n - offset);
    uint8_t block[64] = {};
    std::memcpy(block, bytes + offset, len);
    uint32_t flags = offset == 0 ? kBlake3ChunkStart : 0;
    if (offset + len == n) flags |= kBlake3ChunkEnd;
    cv = blake3_compress_block(Blake3Backend::Portable, cv, block, counter, static_cast<uint32_t>(len), flags);
    offset += len;
  } while (offset < n);
  return cv;
}

Blake3Cv parent_cv(const Blake3Cv& left, const Blake3Cv& right) {
  return blake3_output_chaining_value(blake3_parent_node(left, right), Blake3Backend::Portable);
}

Blake3Cv cv_at(const uint32_t* words) {
  Blake3Cv cv;
  std::memcpy(cv.data(), words, 32);
  return cv;
}

TEST(Blake3, MatchesB3sumOnEveryLengthClass) {
  for (const auto& expected : kB3sumDigests) {
    const std::vector<uint8_t> input = seeded_bytes(expected.length, expected.seed);
    EXPECT_EQ(hex(blake3_hash_oneshot(input)), expected.hex) << expected.length;
    EXPECT_EQ(hex(blake3_digest_parallel(input)), expected.hex) << expected.length;
    EXPECT_EQ(hex(Blake3Hasher().update(input).finalize()), expected.hex) << expected.length;
    EXPECT_EQ(hex(Blake3BatchHasher().update(input).finalize()), expected.hex) << expected.length;
    for (const Blake3Backend backend : kBackends) {
      if (!blake3_backend_available(backend)) continue;
      if (expected.length > 64) {
        EXPECT_EQ(hex(blake3_output_root_bytes(blake3_compress_subtree(input, 0, backend), backend)),
                  expected.hex)
            << expected.length << " backend " << int(backend);
      }
      if (expected.length > 1 << 20) continue;
      // Fed in uneven pieces, through both hashers pinned to the backend.
      auto small = Blake3Hasher::with_subtree_backend(backend);
      auto batch = Blake3BatchHasher::with_subtree_backend(backend);
      size_t offset = 0;
      for (size_t step = 1; offset < input.size(); step = step * 3 + 1) {
        const size_t take = std::min(step % 5000 + 1, input.size() - offset);
        const std::span<const uint8_t> piece(input.data() + offset, take);
        small.update(piece);
        batch.update(piece);
        offset += take;
      }
      EXPECT_EQ(hex(small.finalize()), expected.hex) << expected.length << " " << int(backend);
      EXPECT_EQ(hex(batch.finalize()), expected.hex) << expected.length << " " << int(backend);
    }
  }
}

TEST(Blake3, UpdatesCutAtEveryBoundaryGiveOneDigest) {
  const std::vector<uint8_t> input = seeded_bytes(262145 + 1000, 99);
  const Blake3Digest whole = blake3_hash_oneshot(input);
  for (const size_t cut : {0, 1, 63, 64, 65, 1023, 1024, 1025, 2048, 2049, 4095, 4096, 4097, 16383,
                           16384, 16385, 65536, 65537, 262144, 262145}) {
    const std::span<const uint8_t> all(input);
    Blake3Hasher small;
    small.update(all.first(cut)).update(all.subspan(cut));
    Blake3BatchHasher batch;
    batch.update(all.first(cut)).update(all.subspan(cut));
    EXPECT_EQ(small.finalize(), whole) << cut;
    EXPECT_EQ(batch.finalize(), whole) << cut;
  }
  // An update ending on a whole chunk leaves a pending node; finalizing twice, or after an empty
  // update, gives the same digest.
  Blake3Hasher h;
  h.update(std::span<const uint8_t>(input.data(), 1024));
  const Blake3Digest first = h.finalize();
  EXPECT_EQ(first, blake3_hash_oneshot(std::span<const uint8_t>(input.data(), 1024)));
  h.update(std::span<const uint8_t>());
  EXPECT_EQ(h.finalize(), first);
  Blake3Hasher halves;
  halves.update(std::span<const uint8_t>(input.data(), 500));
  halves.update(std::span<const uint8_t>(input.data() + 500, 524));
  EXPECT_EQ(halves.finalize(), first);
}

TEST(Blake3, OneBlockMembersAgreeWithThePortableCompression) {
  const std::vector<uint8_t> block = seeded_bytes(64, 7);
  const Blake3Cv cv = cv_at(reinterpret_cast<const uint32_t*>(seeded_bytes(32, 8).data()));
  for (const Blake3Backend backend : kBackends) {
    if (!blake3_backend_available(backend)) continue;
    for (uint32_t len = 0; len <= 64; ++len) {
      for (const uint32_t flags : {0u, 1u, 2u, 3u, 4u, 8u, 9u, 11u, 12u}) {
        for (const uint64_t counter : {uint64_t{0}, uint64_t{5}, (uint64_t{3} << 32) | 7}) {
          EXPECT_EQ(blake3_compress_block(backend, cv, block.data(), counter, len, flags),
                    blake3_compress_block(Blake3Backend::Portable, cv, block.data(), counter, len, flags));
        }
      }
    }
  }
  // The empty input is one compression with CHUNK_START, CHUNK_END and ROOT.
  uint8_t zero[64] = {};
  const Blake3Cv empty = blake3_compress_block(Blake3Backend::Portable, kBlake3Iv, zero, 0, 0, 11);
  Blake3Digest digest;
  std::memcpy(digest.data(), empty.data(), 32);
  EXPECT_EQ(hex(digest), kB3sumDigests[0].hex);
}

TEST(Blake3, BatchKernelsAgreeWithChunkByChunkHashing) {
  const std::vector<uint8_t> input = seeded_bytes(16384, 11);
  const uint64_t counter = (uint64_t{1} << 32) - 2;  // lanes carry into the high word
  const auto check_chunks = [&](size_t lanes, size_t n, const uint32_t* slots) {
    for (size_t j = 0; j * 1024 < n && j < lanes; ++j) {
      EXPECT_EQ(cv_at(slots + 8 * j), chunk_cv(input.data() + 1024 * j, std::min<size_t>(1024, n - 1024 * j), counter + j))
          << lanes << " lanes, n " << n << ", chunk " << j;
    }
  };
  uint32_t slots[16 * 8];
  for (const size_t n : {1, 64, 65, 1024, 1025, 3 * 1024 + 64 * 5, 4095, 4096}) {
    internal::blake3_hash_chunks_sse2(input.data(), n, counter, slots);
    check_chunks(4, n, slots);
    emulated::hash_chunks<emulated::V4, 4>(input.data(), n, counter, slots);
    check_chunks(4, n, slots);
  }
  for (const size_t n : {1, 8191, 8192}) {
    emulated::hash_chunks<emulated::V8, 8>(input.data(), n, counter, slots);
    check_chunks(8, n, slots);
    if (blake3_backend_available(Blake3Backend::Avx2)) {
      internal::blake3_hash_chunks_avx2(input.data(), n, counter, slots);
      check_chunks(8, n, slots);
    }
  }
  emulated::hash_chunks<emulated::V16, 16>(input.data(), 16384, counter, slots);
  check_chunks(16, 16384, slots);
  // Parents of 32 CVs, sixteen, eight, four and two lanes at a time.
  uint32_t cvs[32 * 8];
  std::memcpy(cvs, seeded_bytes(sizeof cvs, 12).data(), sizeof cvs);
  uint32_t parents[16 * 8];
  const auto check_parents = [&](size_t lanes) {
    for (size_t j = 0; j < lanes; ++j) {
      EXPECT_EQ(cv_at(parents + 8 * j), parent_cv(cv_at(cvs + 16 * j), cv_at(cvs + 16 * j + 8))) << lanes;
    }
  };
  ASSERT_TRUE(internal::blake3_hash_parents_sse2(cvs, parents));
  check_parents(4);
  emulated::hash_parents<emulated::V16, 16>(cvs, parents);
  check_parents(16);
  emulated::hash_parents<emulated::V2, 2>(cvs, parents);
  check_parents(2);
  if (blake3_backend_available(Blake3Backend::Avx2)) {
    internal::blake3_hash_parents_avx2(cvs, parents);
    check_parents(8);
  }
}

TEST(Blake3, SixteenLaneSubtreeRoutines) {
  const std::vector<uint8_t> input = seeded_bytes(16384, 21);
  // The reference tree of the first n bytes: left child the largest power of two of chunks
  // strictly below the chunk count.
  const auto subtree = [&](size_t n, uint64_t counter) {
    return blake3_subtree_root(std::span<const uint8_t>(input.data(), n), counter, Blake3Backend::Portable);
  };
  const uint64_t counter = (uint64_t{1} << 32) - 8;
  uint32_t out[16];
  emulated::subtree16(input.data(), counter, out);
  EXPECT_EQ(cv_at(out), subtree(16384, counter));
  for (const size_t n : {1025, 2048, 4097, 9216, 12289, 16383, 16384}) {
    emulated::top_block(input.data(), n, counter, out);
    const Blake3Output top = blake3_compress_subtree(std::span<const uint8_t>(input.data(), n), counter,
                                                     Blake3Backend::Portable);
    EXPECT_EQ(std::memcmp(out, top.block.data(), 64), 0) << n;
  }
  if (blake3_backend_available(Blake3Backend::Avx512)) {
    internal::blake3_hash_subtree16(out, input.data(), counter);
    EXPECT_EQ(cv_at(out), subtree(16384, counter));
  }
  EXPECT_THROW(internal::blake3_hash_chunks_sse2(input.data(), 0, 0, out), base::InternalFailure);
}

TEST(Blake3, DetectionPicksAnAvailableBackend) {
  EXPECT_TRUE(blake3_backend_available(Blake3Backend::Portable));
  EXPECT_TRUE(blake3_backend_available(Blake3Backend::Sse2));
  EXPECT_TRUE(blake3_backend_available(blake3_detect_backend()));
  EXPECT_NE(blake3_detect_backend(), Blake3Backend::Portable);
  const Blake3Output node = blake3_parent_node(kBlake3Iv, kBlake3Iv);
  Blake3Digest cv_bytes;
  const Blake3Cv cv = blake3_output_chaining_value(node, Blake3Backend::Portable);
  std::memcpy(cv_bytes.data(), cv.data(), 32);
  EXPECT_NE(blake3_output_root_bytes(node, Blake3Backend::Portable), cv_bytes);
}

}  // namespace
}  // namespace korvan::hash
