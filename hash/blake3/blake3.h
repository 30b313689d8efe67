// BLAKE3 (plain hash mode, 32-byte digests) with vector backends chosen at run time.
//
// Every digest equals the standard unkeyed BLAKE3 hash of the bytes given, whatever backend ran,
// however the input was split into updates and however many threads helped; only speed differs.
//
//   Blake3BatchHasher h;            // widest backend of this processor for whole chunks
//   blake3_hasher_update(h, "abc");
//   Blake3Digest d = blake3_hasher_finalize(h);
//   Blake3Digest same = blake3_hash_oneshot(as_bytes("abc"));
//
// Backends: `Portable` (scalar), `Sse2`, `Ssse3`, `Avx2`, `Avx512` (AVX-512F with AVX-512VL);
// detection picks the widest the processor and its operating system support. Single blocks go
// through `blake3_compress_block`; runs of chunks and parents through the backend's many-input
// kernels, chosen by the subtree routines below.
//
// The two incremental hashers differ only in their buffer: `Blake3Hasher` holds one chunk
// (1 KiB), `Blake3BatchHasher` sixteen (16 KiB), so that streams of small updates are hashed
// sixteen chunks at a time.
#ifndef KORVAN_HASH_BLAKE3_BLAKE3_H_
#define KORVAN_HASH_BLAKE3_BLAKE3_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace korvan::hash {

enum class Blake3Backend : uint8_t { Portable = 0, Sse2 = 1, Ssse3 = 2, Avx2 = 3, Avx512 = 4 };

inline constexpr uint32_t kBlake3ChunkStart = 1;
inline constexpr uint32_t kBlake3ChunkEnd = 2;
inline constexpr uint32_t kBlake3Parent = 4;
inline constexpr uint32_t kBlake3Root = 8;
inline constexpr size_t kBlake3ChunkLen = 1024;

using Blake3Cv = std::array<uint32_t, 8>;
using Blake3Digest = std::array<uint8_t, 32>;

inline constexpr Blake3Cv kBlake3Iv = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
                                       0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u};

// A node not compressed yet: a chunk's last block or a parent.
struct Blake3Output {
  Blake3Cv input_cv = kBlake3Iv;
  std::array<uint8_t, 64> block{};
  uint64_t counter = 0;
  uint32_t block_len = 0;
  uint32_t flags = 0;
};

// The widest backend this processor supports (never `Portable`).
Blake3Backend blake3_detect_backend();
bool blake3_backend_available(Blake3Backend backend);

// One compression; the first eight output words. A backend the processor lacks is an internal
// error ("backend availability was checked at construction").
Blake3Cv blake3_compress_block(Blake3Backend backend, const Blake3Cv& cv, const uint8_t* block,
                               uint64_t counter, uint32_t block_len, uint32_t flags);

// The parent node of two chaining values.
Blake3Output blake3_parent_node(const Blake3Cv& left, const Blake3Cv& right);

Blake3Cv blake3_output_chaining_value(const Blake3Output& output, Blake3Backend backend);
Blake3Digest blake3_output_root_bytes(const Blake3Output& output, Blake3Backend backend);

// The node at the top of the subtree of `bytes` (starting on a chunk boundary, first chunk
// counter `counter`): for at most 1024 bytes the chunk's last block, else a parent. Never ROOT.
Blake3Output blake3_compress_subtree(std::span<const uint8_t> bytes, uint64_t counter,
                                     Blake3Backend backend);
// Its chaining value.
Blake3Cv blake3_subtree_root(std::span<const uint8_t> bytes, uint64_t counter,
                             Blake3Backend backend);
// The batch form for `Sse2`, `Ssse3` and `Avx2` on 1025 to 65536 bytes.
Blake3Output blake3_wide_subtree(std::span<const uint8_t> bytes, uint64_t counter,
                                 Blake3Backend backend);
// As `blake3_compress_subtree`, runs of at least `split_threshold` bytes (> 1024) split and
// their halves hashed in parallel on the worker pool.
Blake3Output blake3_parallel_subtree(std::span<const uint8_t> bytes, uint64_t counter,
                                     Blake3Backend backend, size_t split_threshold);

Blake3Digest blake3_hash_oneshot(std::span<const uint8_t> bytes);
// The digest of large inputs hashed on the worker pool (the one-shot digest below 128 KiB).
Blake3Digest blake3_digest_parallel(std::span<const uint8_t> bytes);

// The incremental hasher with a buffer of `kBuffer` bytes (1024 or 16384).
template <size_t kBuffer>
class Blake3HasherOf {
 public:
  static_assert(kBuffer == 1024 || kBuffer == 16384);

  Blake3HasherOf();
  // A hasher whose whole-chunk work uses `subtree_backend`, for checks that pin the backend.
  static Blake3HasherOf with_subtree_backend(Blake3Backend subtree_backend);

  // Appends bytes; an empty update changes nothing. A running total past 2^64 - 1 bytes is an
  // internal error and leaves the hasher unchanged.
  Blake3HasherOf& update(std::span<const uint8_t> bytes);
  Blake3HasherOf& update(std::string_view text) {
    return update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                           text.size()));
  }
  // The digest of everything appended so far; the hasher is not changed.
  Blake3Digest finalize() const;

  // Accounts 2^level chunks whose subtree chaining value is `cv`.
  void push_chunk_cv(const Blake3Cv& cv, uint32_t level);

 private:
  bool has_pending_ = false;
  Blake3Output pending_node_;
  uint32_t pending_level_ = 0;
  std::array<uint8_t, kBuffer> buffer_;
  uint64_t buffer_len_ = 0;
  uint64_t chunk_count_ = 0;
  std::array<Blake3Cv, 54> cv_stack_;
  uint64_t cv_stack_len_ = 0;
  uint64_t total_len_ = 0;
  Blake3Backend subtree_backend_;
  Blake3Backend block_backend_ = Blake3Backend::Portable;
};

using Blake3Hasher = Blake3HasherOf<1024>;
using Blake3BatchHasher = Blake3HasherOf<16384>;

extern template class Blake3HasherOf<1024>;
extern template class Blake3HasherOf<16384>;

// The operations under the names the rest of the system uses.
inline Blake3Hasher& blake3_hasher_update_small(Blake3Hasher& h, std::span<const uint8_t> bytes) {
  return h.update(bytes);
}
inline Blake3Digest blake3_hasher_finalize_small(const Blake3Hasher& h) { return h.finalize(); }
inline Blake3BatchHasher& blake3_hasher_update(Blake3BatchHasher& h,
                                               std::span<const uint8_t> bytes) {
  return h.update(bytes);
}
inline Blake3BatchHasher& blake3_hasher_update(Blake3BatchHasher& h, std::string_view text) {
  return h.update(text);
}
inline Blake3Digest blake3_hasher_finalize(const Blake3BatchHasher& h) { return h.finalize(); }
template <size_t kBuffer>
void blake3_push_chunk_cv(Blake3HasherOf<kBuffer>& h, const Blake3Cv& cv, uint32_t level) {
  h.push_chunk_cv(cv, level);
}

}  // namespace korvan::hash

#endif  // KORVAN_HASH_BLAKE3_BLAKE3_H_
