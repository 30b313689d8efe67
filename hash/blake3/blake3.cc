#include "hash/blake3/blake3.h"

#include <cpuid.h>
#include <oneapi/tbb/parallel_invoke.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "base/internal_failure.h"
#include "base/worker_pool.h"
#include "hash/blake3/internal/blake3_kernels.h"

namespace korvan::hash {
namespace internal {
namespace {

constexpr uint8_t kSchedule[7][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8},
    {3, 4, 10, 12, 13, 2, 7, 14, 6, 5, 9, 0, 11, 15, 8, 1},
    {10, 7, 12, 9, 14, 3, 13, 15, 4, 0, 11, 2, 5, 8, 1, 6},
    {12, 13, 9, 11, 15, 10, 14, 8, 7, 2, 5, 3, 0, 1, 6, 4},
    {9, 14, 11, 5, 8, 12, 15, 1, 13, 3, 0, 10, 2, 6, 4, 7},
    {11, 15, 5, 0, 1, 9, 8, 6, 14, 10, 2, 12, 3, 4, 7, 13},
};

inline void g(uint32_t* v, int a, int b, int c, int d, uint32_t x, uint32_t y) {
  v[a] = v[a] + v[b] + x;
  v[d] = std::rotr(v[d] ^ v[a], 16);
  v[c] = v[c] + v[d];
  v[b] = std::rotr(v[b] ^ v[c], 12);
  v[a] = v[a] + v[b] + y;
  v[d] = std::rotr(v[d] ^ v[a], 8);
  v[c] = v[c] + v[d];
  v[b] = std::rotr(v[b] ^ v[c], 7);
}

uint64_t read_xcr0() {
  uint32_t lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (uint64_t{hi} << 32) | lo;
}

CpuFeatureSet detect_features() {
  CpuFeatureSet features;
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return features;
  features.ssse3 = (c & bit_SSSE3) != 0;
  const bool osxsave = (c & bit_OSXSAVE) != 0;
  const uint64_t xcr0 = osxsave ? read_xcr0() : 0;
  const bool ymm = (xcr0 & 0x6) == 0x6;
  const bool zmm = (xcr0 & 0xE6) == 0xE6;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return features;
  features.avx2 = ymm && (b & bit_AVX2) != 0;
  features.avx512f = zmm && (b & bit_AVX512F) != 0;
  features.avx512vl = zmm && (b & bit_AVX512VL) != 0;
  return features;
}

}  // namespace

CpuFeatureSet blake3_cpu_features() {
  // Computed on first use; threads that race compute the same value.
  static std::atomic<int> state{0};  // 0 unknown, else 1 + packed bits
  int packed = state.load(std::memory_order_acquire);
  if (packed == 0) {
    const CpuFeatureSet f = detect_features();
    packed = 1 + (f.ssse3 ? 1 : 0) + (f.avx2 ? 2 : 0) + (f.avx512f ? 4 : 0) + (f.avx512vl ? 8 : 0);
    state.store(packed, std::memory_order_release);
  }
  const int bits = packed - 1;
  return CpuFeatureSet{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
}

void blake3_compress_portable(uint32_t cv[8], const uint8_t block[64], uint64_t counter,
                              uint32_t block_len, uint32_t flags) {
  uint32_t m[16];
  std::memcpy(m, block, 64);
  uint32_t v[16] = {cv[0],         cv[1],         cv[2],         cv[3],
                    cv[4],         cv[5],         cv[6],         cv[7],
                    kBlake3Iv[0],  kBlake3Iv[1],  kBlake3Iv[2],  kBlake3Iv[3],
                    static_cast<uint32_t>(counter), static_cast<uint32_t>(counter >> 32),
                    block_len,     flags};
  for (const auto& s : kSchedule) {
    g(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
    g(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
    g(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
    g(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
    g(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
    g(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
    g(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
    g(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
  }
  for (int i = 0; i < 8; ++i) cv[i] = v[i] ^ v[i + 8];
}

}  // namespace internal

namespace {

using internal::blake3_cpu_features;

constexpr size_t kMaxWideCvs = 256;

[[noreturn]] void fault(const char* what) { base::throw_internal_failure(what); }

Blake3Cv cv_of(const uint32_t* words) {
  Blake3Cv cv;
  std::memcpy(cv.data(), words, 32);
  return cv;
}

// The single chunk of at most 1024 bytes: its blocks compressed one after another, the last
// kept as the node.
Blake3Output single_chunk(std::span<const uint8_t> bytes, uint64_t counter,
                          Blake3Backend backend) {
  Blake3Output out;
  out.input_cv = kBlake3Iv;
  out.counter = counter;
  size_t offset = 0;
  bool first = true;
  while (bytes.size() - offset > 64) {
    out.input_cv = blake3_compress_block(backend, out.input_cv, bytes.data() + offset, counter, 64,
                                         first ? kBlake3ChunkStart : 0);
    offset += 64;
    first = false;
  }
  const size_t last = bytes.size() - offset;
  out.block.fill(0);
  if (last > 0) std::memcpy(out.block.data(), bytes.data() + offset, last);
  out.block_len = static_cast<uint32_t>(last);
  out.flags = kBlake3ChunkEnd | (first ? kBlake3ChunkStart : 0);
  return out;
}

// Hashes W-chunk pieces of `bytes` into `cvs` with the chunk kernel of (backend, W).
size_t wide_chunks(std::span<const uint8_t> bytes, uint64_t counter, Blake3Backend backend,
                   size_t lanes, uint32_t* cvs) {
  const internal::CpuFeatureSet f = blake3_cpu_features();
  size_t count = 0;
  for (size_t offset = 0; offset < bytes.size(); offset += lanes * kBlake3ChunkLen) {
    const size_t piece = std::min(lanes * kBlake3ChunkLen, bytes.size() - offset);
    const uint8_t* input = bytes.data() + offset;
    const uint64_t first = counter + offset / kBlake3ChunkLen;
    uint32_t* out = cvs + 8 * count;
    alignas(64) uint32_t slots[16 * 8];
    if (lanes == 16) {
      if (!f.avx512f || piece != 16384) fault("complete supported batch");
      internal::blake3_hash_chunks16_avx512(slots, input, first);
    } else if (lanes == 8) {
      if (!f.avx2) fault("available backend");
      internal::blake3_hash_chunks_avx2(input, piece, first, slots);
    } else if (backend == Blake3Backend::Avx512) {
      if (!f.avx512f || !f.avx512vl) fault("available four-lane backend");
      if (piece == 4096) {
        internal::blake3_hash_chunks4_full_avx512(slots, input, first);
      } else {
        internal::blake3_hash_chunks4_avx512(slots, input, piece, first);
      }
    } else {
      internal::blake3_hash_chunks_sse2(input, piece, first, slots);
    }
    const size_t chunks = (piece + kBlake3ChunkLen - 1) / kBlake3ChunkLen;
    std::memcpy(out, slots, chunks * 32);
    count += chunks;
  }
  return count;
}

// Reduces `count` CVs level by level until two remain; returns their parent node.
Blake3Output wide_reduce(uint32_t* cvs, size_t count, Blake3Backend backend, size_t lanes) {
  const internal::CpuFeatureSet f = blake3_cpu_features();
  while (count > 2) {
    const size_t parents = count / 2;
    alignas(64) uint32_t next[kMaxWideCvs * 8 / 2 + 8];
    size_t done = 0;
    if (backend == Blake3Backend::Avx512) {
      for (; done + 16 <= parents; done += 16) {
        if (!f.avx512f) fault("available backend");
        internal::blake3_hash_parents16_avx512(cvs + 16 * done, next + 8 * done);
      }
    }
    if (lanes >= 8) {
      for (; done + 8 <= parents; done += 8) {
        if (!f.avx2) fault("available backend");
        internal::blake3_hash_parents_avx2(cvs + 16 * done, next + 8 * done);
      }
    } else {
      for (; done + 4 <= parents; done += 4) {
        if (!internal::blake3_hash_parents_sse2(cvs + 16 * done, next + 8 * done)) {
          fault("available backend");
        }
      }
    }
    for (; done + 4 <= parents; done += 4) {
      if (backend == Blake3Backend::Avx512 && f.avx512f && f.avx512vl) {
        internal::blake3_hash_parents4_avx512(cvs + 16 * done, next + 8 * done);
      } else if (!internal::blake3_hash_parents_sse2(cvs + 16 * done, next + 8 * done)) {
        fault("available backend");
      }
    }
    if (backend == Blake3Backend::Avx512 && done + 2 <= parents) {
      if (!f.avx2 || !f.avx512f || !f.avx512vl) fault("available backend");
      internal::blake3_hash_parents2_avx512(cvs + 16 * done, next + 8 * done);
      done += 2;
    }
    for (; done < parents; ++done) {
      uint32_t cv[8];
      std::memcpy(cv, kBlake3Iv.data(), 32);
      internal::blake3_compress_portable(cv, reinterpret_cast<const uint8_t*>(cvs + 16 * done), 0,
                                         64, kBlake3Parent);
      std::memcpy(next + 8 * done, cv, 32);
    }
    if (count % 2 == 1) std::memcpy(next + 8 * parents, cvs + 8 * (count - 1), 32);
    count = parents + count % 2;
    std::memcpy(cvs, next, count * 32);
  }
  return blake3_parent_node(cv_of(cvs), cv_of(cvs + 8));
}

Blake3Output wide(std::span<const uint8_t> bytes, uint64_t counter, Blake3Backend backend,
                  size_t lanes) {
  alignas(64) uint32_t cvs[kMaxWideCvs * 8 + 16 * 8];
  const size_t count = wide_chunks(bytes, counter, backend, lanes, cvs);
  return wide_reduce(cvs, count, backend, lanes);
}

// The number of chunks of the left half of a split: the largest power of two strictly below the
// chunk count.
uint64_t split_left_chunks(size_t n) {
  const uint64_t q = (n - 1) / kBlake3ChunkLen;
  return uint64_t{1} << (std::bit_width(q) - 1);
}

}  // namespace

Blake3Backend blake3_detect_backend() {
  const internal::CpuFeatureSet f = blake3_cpu_features();
  if (f.avx512f && f.avx512vl) return Blake3Backend::Avx512;
  if (f.avx2) return Blake3Backend::Avx2;
  if (f.ssse3) return Blake3Backend::Ssse3;
  return Blake3Backend::Sse2;
}

bool blake3_backend_available(Blake3Backend backend) {
  const internal::CpuFeatureSet f = blake3_cpu_features();
  switch (backend) {
    case Blake3Backend::Portable:
    case Blake3Backend::Sse2:
      return true;
    case Blake3Backend::Ssse3:
      return f.ssse3;
    case Blake3Backend::Avx2:
      return f.avx2;
    case Blake3Backend::Avx512:
      return f.avx512f && f.avx512vl;
  }
  return false;
}

Blake3Cv blake3_compress_block(Blake3Backend backend, const Blake3Cv& cv, const uint8_t* block,
                               uint64_t counter, uint32_t block_len, uint32_t flags) {
  Blake3Cv out = cv;
  if (backend == Blake3Backend::Portable) {
    internal::blake3_compress_portable(out.data(), block, counter, block_len, flags);
    return out;
  }
  if (!blake3_backend_available(backend)) fault("backend availability was checked at construction");
  switch (backend) {
    case Blake3Backend::Sse2:
      internal::blake3_compress_sse2(out.data(), block, counter, block_len, flags);
      break;
    case Blake3Backend::Ssse3:
      internal::blake3_compress_ssse3(out.data(), block, counter, block_len, flags);
      break;
    case Blake3Backend::Avx2:
      internal::blake3_compress_avx2(out.data(), block, counter, block_len, flags);
      break;
    case Blake3Backend::Avx512:
      internal::blake3_compress_avx512(out.data(), block, counter, block_len, flags);
      break;
    case Blake3Backend::Portable:
      break;
  }
  return out;
}

Blake3Output blake3_parent_node(const Blake3Cv& left, const Blake3Cv& right) {
  Blake3Output out;
  out.input_cv = kBlake3Iv;
  std::memcpy(out.block.data(), left.data(), 32);
  std::memcpy(out.block.data() + 32, right.data(), 32);
  out.counter = 0;
  out.block_len = 64;
  out.flags = kBlake3Parent;
  return out;
}

Blake3Cv blake3_output_chaining_value(const Blake3Output& output, Blake3Backend backend) {
  return blake3_compress_block(backend, output.input_cv, output.block.data(), output.counter,
                               output.block_len, output.flags);
}

Blake3Digest blake3_output_root_bytes(const Blake3Output& output, Blake3Backend backend) {
  const Blake3Cv words = blake3_compress_block(backend, output.input_cv, output.block.data(), 0,
                                               output.block_len, output.flags | kBlake3Root);
  Blake3Digest digest;
  std::memcpy(digest.data(), words.data(), 32);
  return digest;
}

Blake3Output blake3_wide_subtree(std::span<const uint8_t> bytes, uint64_t counter,
                                 Blake3Backend backend) {
  return wide(bytes, counter, backend, backend == Blake3Backend::Avx2 ? 8 : 4);
}

Blake3Output blake3_compress_subtree(std::span<const uint8_t> bytes, uint64_t counter,
                                     Blake3Backend backend) {
  const size_t n = bytes.size();
  if (n <= kBlake3ChunkLen) return single_chunk(bytes, counter, backend);
  const internal::CpuFeatureSet f = blake3_cpu_features();
  if (backend == Blake3Backend::Avx512) {
    if (n <= 4096) return wide(bytes, counter, backend, 4);
    if (n <= 16384 && f.avx512f) {
      alignas(64) uint32_t children[16];
      internal::blake3_hash_top_block(children, bytes.data(), n, counter);
      return blake3_parent_node(cv_of(children), cv_of(children + 8));
    }
    if (n <= 262144 && n % 16384 == 0) return wide(bytes, counter, backend, 16);
  } else if (backend != Blake3Backend::Portable && n <= 65536) {
    return blake3_wide_subtree(bytes, counter, backend);
  }
  const uint64_t left = split_left_chunks(n);
  const size_t left_bytes = static_cast<size_t>(left * kBlake3ChunkLen);
  const auto half_cv = [&](std::span<const uint8_t> half, uint64_t first) {
    if (backend == Blake3Backend::Avx512 && half.size() == 16384 && f.avx512f) {
      uint32_t cv[8];
      internal::blake3_hash_subtree16(cv, half.data(), first);
      return cv_of(cv);
    }
    return blake3_output_chaining_value(blake3_compress_subtree(half, first, backend), backend);
  };
  return blake3_parent_node(half_cv(bytes.first(left_bytes), counter),
                            half_cv(bytes.subspan(left_bytes), counter + left));
}

Blake3Cv blake3_subtree_root(std::span<const uint8_t> bytes, uint64_t counter,
                             Blake3Backend backend) {
  if (backend == Blake3Backend::Avx512 && bytes.size() == 16384 && blake3_cpu_features().avx512f) {
    uint32_t cv[8];
    internal::blake3_hash_subtree16(cv, bytes.data(), counter);
    return cv_of(cv);
  }
  return blake3_output_chaining_value(blake3_compress_subtree(bytes, counter, backend), backend);
}

Blake3Output blake3_parallel_subtree(std::span<const uint8_t> bytes, uint64_t counter,
                                     Blake3Backend backend, size_t split_threshold) {
  if (bytes.size() < split_threshold) return blake3_compress_subtree(bytes, counter, backend);
  const uint64_t left = split_left_chunks(bytes.size());
  const size_t left_bytes = static_cast<size_t>(left * kBlake3ChunkLen);
  Blake3Cv left_cv, right_cv;
  tbb::parallel_invoke(
      [&] {
        left_cv = blake3_output_chaining_value(
            blake3_parallel_subtree(bytes.first(left_bytes), counter, backend, split_threshold),
            backend);
      },
      [&] {
        right_cv = blake3_output_chaining_value(
            blake3_parallel_subtree(bytes.subspan(left_bytes), counter + left, backend,
                                    split_threshold),
            backend);
      });
  return blake3_parent_node(left_cv, right_cv);
}

Blake3Digest blake3_hash_oneshot(std::span<const uint8_t> bytes) {
  const size_t n = bytes.size();
  if (n <= 64) {
    uint8_t block[64] = {};
    if (n > 0) std::memcpy(block, bytes.data(), n);
    const Blake3Cv words =
        blake3_compress_block(Blake3Backend::Portable, kBlake3Iv, block, 0, static_cast<uint32_t>(n),
                              kBlake3ChunkStart | kBlake3ChunkEnd | kBlake3Root);
    Blake3Digest digest;
    std::memcpy(digest.data(), words.data(), 32);
    return digest;
  }
  const Blake3Backend backend = n <= kBlake3ChunkLen ? Blake3Backend::Portable : blake3_detect_backend();
  return blake3_output_root_bytes(blake3_compress_subtree(bytes, 0, backend),
                                  Blake3Backend::Portable);
}

Blake3Digest blake3_digest_parallel(std::span<const uint8_t> bytes) {
  const size_t n = bytes.size();
  const int threads = base::max_concurrency();
  if (n < 131072 || threads <= 1) return blake3_hash_oneshot(bytes);
  const uint64_t q = (n + static_cast<size_t>(threads) - 1) / static_cast<size_t>(threads);
  size_t threshold = 32768;
  if (q >= 2) {
    const uint64_t p = std::bit_ceil(q);
    threshold = static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(2 * p, 32768), 1048576));
  }
  const Blake3Backend backend = blake3_detect_backend();
  return blake3_output_root_bytes(blake3_parallel_subtree(bytes, 0, backend, threshold), backend);
}

// ---- Hashers --------------------------------------------------------------------------------

template <size_t kBuffer>
Blake3HasherOf<kBuffer>::Blake3HasherOf() : subtree_backend_(blake3_detect_backend()) {}

template <size_t kBuffer>
Blake3HasherOf<kBuffer> Blake3HasherOf<kBuffer>::with_subtree_backend(Blake3Backend backend) {
  if (!blake3_backend_available(backend)) fault("backend availability was checked at construction");
  Blake3HasherOf hasher;
  hasher.subtree_backend_ = backend;
  return hasher;
}

template <size_t kBuffer>
void Blake3HasherOf<kBuffer>::push_chunk_cv(const Blake3Cv& cv, uint32_t level) {
  chunk_count_ += uint64_t{1} << level;
  uint64_t t = chunk_count_ >> level;
  Blake3Cv c = cv;
  if (t % 2 == 0) {
    while (true) {
      if (cv_stack_len_ == 0) fault("a merge finds a chaining value on the stack");
      const Blake3Cv& p = cv_stack_[--cv_stack_len_];
      c = blake3_output_chaining_value(blake3_parent_node(p, c), block_backend_);
      if (t & 2) break;
      t >>= 1;
    }
  }
  if (cv_stack_len_ >= cv_stack_.size()) fault("the chaining value stack has room");
  cv_stack_[cv_stack_len_++] = c;
}

template <size_t kBuffer>
Blake3HasherOf<kBuffer>& Blake3HasherOf<kBuffer>::update(std::span<const uint8_t> bytes) {
  uint64_t total;
  if (__builtin_add_overflow(total_len_, static_cast<uint64_t>(bytes.size()), &total)) {
    fault("BLAKE3 input exceeds 2^64 - 1 bytes");
  }
  total_len_ = total;
  if (bytes.empty()) return *this;
  constexpr uint32_t kBufferLevel = kBuffer == 1024 ? 0 : 4;
  if (has_pending_) {
    push_chunk_cv(blake3_output_chaining_value(pending_node_, block_backend_), pending_level_);
    has_pending_ = false;
  }
  if (buffer_len_ > 0) {
    const size_t take = std::min<size_t>(kBuffer - buffer_len_, bytes.size());
    std::memcpy(buffer_.data() + buffer_len_, bytes.data(), take);
    buffer_len_ += take;
    bytes = bytes.subspan(take);
    if (bytes.empty()) return *this;  // a full buffer is kept, not flushed
    push_chunk_cv(blake3_subtree_root(buffer_, chunk_count_, subtree_backend_), kBufferLevel);
    buffer_len_ = 0;
  }
  while (bytes.size() >= kBuffer) {
    const uint32_t aligned = chunk_count_ == 0 ? 64 : static_cast<uint32_t>(std::countr_zero(chunk_count_));
    const uint32_t fits = static_cast<uint32_t>(std::bit_width(bytes.size() / kBlake3ChunkLen) - 1);
    const uint32_t level = std::min(aligned, fits);
    const size_t size = kBlake3ChunkLen << level;
    if (bytes.size() == size) {
      pending_node_ = blake3_compress_subtree(bytes, chunk_count_, subtree_backend_);
      pending_level_ = level;
      has_pending_ = true;
      return *this;
    }
    push_chunk_cv(blake3_subtree_root(bytes.first(size), chunk_count_, subtree_backend_), level);
    bytes = bytes.subspan(size);
  }
  std::memcpy(buffer_.data(), bytes.data(), bytes.size());
  buffer_len_ = bytes.size();
  return *this;
}

template <size_t kBuffer>
Blake3Digest Blake3HasherOf<kBuffer>::finalize() const {
  if (has_pending_ || chunk_count_ > 0) {
    Blake3Output node;
    if (has_pending_) {
      node = pending_node_;
    } else {
      const Blake3Backend backend = buffer_len_ <= kBlake3ChunkLen ? block_backend_ : subtree_backend_;
      node = blake3_compress_subtree(std::span<const uint8_t>(buffer_.data(), buffer_len_),
                                     chunk_count_, backend);
    }
    for (uint64_t i = cv_stack_len_; i > 0; --i) {
      node = blake3_parent_node(cv_stack_[i - 1], blake3_output_chaining_value(node, block_backend_));
    }
    return blake3_output_root_bytes(node, block_backend_);
  }
  if (buffer_len_ > 64) {
    const Blake3Backend backend = buffer_len_ <= kBlake3ChunkLen ? block_backend_ : subtree_backend_;
    return blake3_output_root_bytes(
        blake3_compress_subtree(std::span<const uint8_t>(buffer_.data(), buffer_len_), 0, backend),
        backend);
  }
  uint8_t block[64] = {};
  if (buffer_len_ > 0) std::memcpy(block, buffer_.data(), buffer_len_);
  const Blake3Cv words =
      blake3_compress_block(block_backend_, kBlake3Iv, block, 0, static_cast<uint32_t>(buffer_len_),
                            kBlake3ChunkStart | kBlake3ChunkEnd | kBlake3Root);
  Blake3Digest digest;
  std::memcpy(digest.data(), words.data(), 32);
  return digest;
}

template class Blake3HasherOf<1024>;
template class Blake3HasherOf<16384>;

}  // namespace korvan::hash
