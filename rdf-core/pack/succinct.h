// The succinct primitives of the packed container: fixed-width packed integer vectors,
// bit vectors with rank and select directories, and unsigned LEB128 varints.
//
// Each vector has an owned form that the encoder fills and writes (`IntVector`, `RankSelect`)
// and a view that reads the written bytes in place (`IntVectorRef`, `RankSelectRef`). Views hold
// a pointer into bytes their caller keeps alive; every word is an unaligned little-endian load.
//
//   IntVector v = IntVector::from_values({5, 1, 7});      // width 3, one word
//   std::vector<uint8_t> bytes = v.to_bytes();            // 12 + 8 bytes
//   IntVectorRef r = *IntVectorRef::from_bytes(bytes);    // r.get(2) == 7
//
// Parsing never fails by ending the call: a shortfall is `Truncated`, an inconsistent header
// `Malformed`. A parsed bit vector has had its directories, its count of set bits and the zero
// tail of its last word checked against its words, so lookups on a parsed view can trust them.
// Lookups with an index out of range are internal errors.
#ifndef KORVAN_RDF_CORE_PACK_SUCCINCT_H_
#define KORVAN_RDF_CORE_PACK_SUCCINCT_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "rdf-core/pack/pack_error.h"

namespace korvan::rdf_core {

// Bits per superblock of a rank/select directory (eight words).
inline constexpr uint64_t kSuperblockBits = 512;

// The number of significant bits of `v` (0 for 0).
inline uint32_t pack_bit_length(uint64_t v) { return v == 0 ? 0 : 64 - __builtin_clzll(v); }

class IntVector {
 public:
  IntVector() = default;
  explicit IntVector(uint32_t width) : width_(width) {}

  // The values in order, with the width of the largest (0 when empty or all zero).
  static IntVector from_values(std::span<const uint64_t> values);

  // Appends `value`, which must fit the width (it is not masked).
  void push(uint64_t value);
  // The byte form: u64 count, u32 width, the ceil(count × width / 64) words.
  std::vector<uint8_t> to_bytes() const;
  void append_bytes(std::vector<uint8_t>& out) const;

  uint64_t count() const { return count_; }
  uint32_t width() const { return width_; }
  std::span<const uint64_t> words() const { return words_; }

 private:
  std::vector<uint64_t> words_;
  uint64_t count_ = 0;
  uint32_t width_ = 0;
};

class IntVectorRef {
 public:
  IntVectorRef() = default;

  // The view of the byte form at the start of `bytes`; it spans `byte_size()` bytes.
  [[nodiscard]] static std::expected<IntVectorRef, PackError> from_bytes(
      std::span<const uint8_t> bytes);

  // The value at `index` (internal error past the end).
  uint64_t get(uint64_t index) const {
    if (index >= count_) out_of_range(index);
    if (width_ == 0) return 0;
    const uint64_t bit = index * width_;
    const uint64_t at = bit / 64 * 8;
    const uint64_t shift = bit % 64;
    // A parsed view holds ceil(count × width / 64) words: every word read here is inside it.
    uint64_t value = load_word(at) >> shift;
    if (shift + width_ > 64) value |= load_word(at + 8) << (64 - shift);
    return width_ == 64 ? value : value & ((uint64_t{1} << width_) - 1);
  }

  uint64_t count() const { return count_; }
  uint32_t width() const { return width_; }
  // Header and words: where the next field starts.
  uint64_t byte_size() const { return 12 + data_.size(); }

 private:
  [[noreturn]] void out_of_range(uint64_t index) const;
  uint64_t load_word(uint64_t at) const {
    if (at + 8 > data_.size()) word_out_of_range();
    uint64_t v;
    std::memcpy(&v, data_.data() + at, 8);
    return std::endian::native == std::endian::little ? v : __builtin_bswap64(v);
  }
  [[noreturn]] static void word_out_of_range();

  std::span<const uint8_t> data_;
  uint64_t count_ = 0;
  uint32_t width_ = 0;
};

class RankSelect {
 public:
  // Takes `len` bits (least significant bit first, bits beyond `len` zero) and computes the
  // directories.
  static RankSelect build(std::vector<uint64_t> words, uint64_t len);

  // The byte form: len, total_ones, W, S, superblock ranks, block ranks, words.
  std::vector<uint8_t> to_bytes() const;
  void append_bytes(std::vector<uint8_t>& out) const;

  uint64_t len() const { return len_; }
  uint64_t total_ones() const { return total_ones_; }

 private:
  std::vector<uint64_t> words_;
  std::vector<uint64_t> superblocks_;
  std::vector<uint16_t> blocks_;
  uint64_t len_ = 0;
  uint64_t total_ones_ = 0;
};

// A growing bit sequence that becomes a `RankSelect`.
class BitSequence {
 public:
  void push(bool bit) {
    if (len_ % 64 == 0) words_.push_back(0);
    if (bit) words_.back() |= uint64_t{1} << (len_ % 64);
    ++len_;
  }
  RankSelect build() && { return RankSelect::build(std::move(words_), len_); }

 private:
  std::vector<uint64_t> words_;
  uint64_t len_ = 0;
};

class RankSelectRef {
 public:
  RankSelectRef() = default;

  // The view of the byte form at the start of `bytes`; it spans `byte_size()` bytes.
  [[nodiscard]] static std::expected<RankSelectRef, PackError> from_bytes(
      std::span<const uint8_t> bytes);

  // The number of set bits before position `i` (0 <= i <= len).
  uint64_t rank1(uint64_t i) const;
  // The position of the set bit of 0-based rank `r`, or nothing when r >= total_ones.
  std::optional<uint64_t> select1(uint64_t r) const;
  // The bit at position `i` (< len).
  bool get(uint64_t i) const {
    if (i >= len_) out_of_range(i);
    uint64_t w;
    std::memcpy(&w, words_ + 8 * (i / 64), 8);
    if constexpr (std::endian::native != std::endian::little) w = __builtin_bswap64(w);
    return (w >> (i % 64)) & 1;
  }

  uint64_t len() const { return len_; }
  uint64_t total_ones() const { return total_ones_; }
  uint64_t byte_size() const { return 32 + 8 * superblock_count_ + 10 * word_count_; }

 private:
  [[noreturn]] void out_of_range(uint64_t i) const;
  uint64_t word(uint64_t w) const;
  uint64_t superblock(uint64_t k) const;
  uint16_t block(uint64_t w) const;

  const uint8_t* superblocks_ = nullptr;
  const uint8_t* blocks_ = nullptr;
  const uint8_t* words_ = nullptr;
  uint64_t len_ = 0;
  uint64_t total_ones_ = 0;
  uint64_t word_count_ = 0;
  uint64_t superblock_count_ = 0;
};

// Reads one unsigned LEB128 value at `cursor` and advances the cursor past every byte read
// (also on failure).
[[nodiscard]] std::expected<uint64_t, PackError> read_varint(std::span<const uint8_t> bytes,
                                                             size_t& cursor);

// Appends `value` as unsigned LEB128.
void write_varint(std::vector<uint8_t>& out, uint64_t value);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_PACK_SUCCINCT_H_
