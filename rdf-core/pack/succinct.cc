#include "rdf-core/pack/succinct.h"

#include <bit>

#include "base/internal_failure.h"
#include "lex/text/text_format.h"
#include "rdf-core/pack/internal/bytes.h"

namespace korvan::rdf_core {
namespace {

using pack_internal::load_u16;
using pack_internal::load_u32;
using pack_internal::load_u64;

uint64_t ceil_div(uint64_t a, uint64_t b) { return a / b + (a % b != 0); }

// The position (0-63) of the set bit of rank `r` in `word`, which has more than `r` set bits.
uint32_t select_in_word(uint64_t word, uint64_t r) {
  if (r >= static_cast<uint64_t>(std::popcount(word))) {
    base::throw_internal_failure("select_in_word: r out of range for word's popcount");
  }
  for (uint64_t k = 0; k < r; ++k) word &= word - 1;
  return static_cast<uint32_t>(std::countr_zero(word));
}

}  // namespace

IntVector IntVector::from_values(std::span<const uint64_t> values) {
  uint64_t largest = 0;
  for (uint64_t v : values) largest = std::max(largest, v);
  IntVector out(pack_bit_length(largest));
  out.words_.reserve(ceil_div(values.size() * out.width_, 64));
  for (uint64_t v : values) out.push(v);
  return out;
}

void IntVector::push(uint64_t value) {
  if (width_ != 0) {
    const uint64_t bit = count_ * width_;
    const uint64_t end = bit + width_;
    while (words_.size() * 64 < end) words_.push_back(0);
    const uint64_t shift = bit % 64;
    words_[bit / 64] |= value << shift;
    if (shift + width_ > 64) words_[bit / 64 + 1] |= value >> (64 - shift);
  }
  ++count_;
}

void IntVector::append_bytes(std::vector<uint8_t>& out) const {
  pack_internal::put_u64(out, count_);
  pack_internal::put_u32(out, width_);
  for (uint64_t w : words_) pack_internal::put_u64(out, w);
}

std::vector<uint8_t> IntVector::to_bytes() const {
  std::vector<uint8_t> out;
  out.reserve(12 + 8 * words_.size());
  append_bytes(out);
  return out;
}

[[nodiscard]] std::expected<IntVectorRef, PackError> IntVectorRef::from_bytes(
    std::span<const uint8_t> bytes) {
  if (bytes.size() < 8) return std::unexpected(PackError::truncated(8, bytes.size()));
  if (bytes.size() < 12) return std::unexpected(PackError::truncated(12, bytes.size()));
  IntVectorRef out;
  out.count_ = load_u64(bytes.data());
  out.width_ = load_u32(bytes.data() + 8);
  if (out.width_ > 64) return std::unexpected(PackError::malformed("int_vector: width exceeds 64"));
  // A bit length beyond 64 bits cannot describe bytes that are present.
  if (out.width_ != 0 && out.count_ > UINT64_MAX / out.width_) {
    return std::unexpected(PackError::malformed("int_vector: count × width overflows 64 bits"));
  }
  const uint64_t words = ceil_div(out.count_ * out.width_, 64);
  const uint64_t needed = 12 + 8 * words;
  if (bytes.size() < needed) return std::unexpected(PackError::truncated(needed, bytes.size()));
  out.data_ = bytes.subspan(12, 8 * words);
  return out;
}

void IntVectorRef::out_of_range(uint64_t index) const {
  base::throw_internal_failure(
      lex::str_cat("IntVectorRef::get: index ", index, " out of range 0..", count_));
}

void IntVectorRef::word_out_of_range() { base::throw_internal_failure("a validated word index"); }

RankSelect RankSelect::build(std::vector<uint64_t> words, uint64_t len) {
  RankSelect out;
  words.resize(ceil_div(len, 64));
  out.len_ = len;
  out.words_ = std::move(words);
  out.blocks_.resize(out.words_.size());
  out.superblocks_.resize(ceil_div(out.words_.size(), 8));
  uint64_t ones = 0;
  for (size_t i = 0; i < out.words_.size(); ++i) {
    if (i % 8 == 0) out.superblocks_[i / 8] = ones;
    const uint64_t relative = ones - out.superblocks_[i / 8];
    if (relative > UINT16_MAX) {
      base::throw_internal_failure("superblock-relative rank fits u16 (<= SUPERBLOCK_BITS ones)");
    }
    out.blocks_[i] = static_cast<uint16_t>(relative);
    ones += std::popcount(out.words_[i]);
  }
  out.total_ones_ = ones;
  return out;
}

void RankSelect::append_bytes(std::vector<uint8_t>& out) const {
  pack_internal::put_u64(out, len_);
  pack_internal::put_u64(out, total_ones_);
  pack_internal::put_u64(out, words_.size());
  pack_internal::put_u64(out, superblocks_.size());
  for (uint64_t s : superblocks_) pack_internal::put_u64(out, s);
  for (uint16_t b : blocks_) pack_internal::put_u16(out, b);
  for (uint64_t w : words_) pack_internal::put_u64(out, w);
}

std::vector<uint8_t> RankSelect::to_bytes() const {
  std::vector<uint8_t> out;
  out.reserve(32 + 8 * superblocks_.size() + 10 * words_.size());
  append_bytes(out);
  return out;
}

[[nodiscard]] std::expected<RankSelectRef, PackError> RankSelectRef::from_bytes(
    std::span<const uint8_t> bytes) {
  for (uint64_t bound : {8, 16, 24, 32}) {
    if (bytes.size() < bound) return std::unexpected(PackError::truncated(bound, bytes.size()));
  }
  RankSelectRef out;
  out.len_ = load_u64(bytes.data());
  out.total_ones_ = load_u64(bytes.data() + 8);
  out.word_count_ = load_u64(bytes.data() + 16);
  out.superblock_count_ = load_u64(bytes.data() + 24);
  if (out.total_ones_ > out.len_) {
    return std::unexpected(PackError::malformed("rank_select: total_ones exceeds len"));
  }
  if (out.word_count_ != ceil_div(out.len_, 64)) {
    return std::unexpected(PackError::malformed("rank_select: word count disagrees with len"));
  }
  if (out.superblock_count_ != ceil_div(out.word_count_, 8)) {
    return std::unexpected(
        PackError::malformed("rank_select: superblock count disagrees with word count"));
  }
  const uint64_t needed = out.byte_size();
  if (bytes.size() < needed) return std::unexpected(PackError::truncated(needed, bytes.size()));
  out.superblocks_ = bytes.data() + 32;
  out.blocks_ = out.superblocks_ + 8 * out.superblock_count_;
  out.words_ = out.blocks_ + 2 * out.word_count_;
  // Lookups trust the directories, the count of set bits and the zero tail: check them all.
  uint64_t ones = 0;
  for (uint64_t i = 0; i < out.word_count_; ++i) {
    if (i % 8 == 0 && out.superblock(i / 8) != ones) {
      return std::unexpected(
          PackError::malformed("rank_select: rank directory disagrees with the bits"));
    }
    if (out.block(i) != ones - out.superblock(i / 8)) {
      return std::unexpected(
          PackError::malformed("rank_select: rank directory disagrees with the bits"));
    }
    ones += std::popcount(out.word(i));
  }
  if (ones != out.total_ones_) {
    return std::unexpected(PackError::malformed("rank_select: total_ones disagrees with the bits"));
  }
  if (out.len_ % 64 != 0 && (out.word(out.word_count_ - 1) >> (out.len_ % 64)) != 0) {
    return std::unexpected(PackError::malformed("rank_select: a bit beyond len is set"));
  }
  return out;
}

uint64_t RankSelectRef::word(uint64_t w) const {
  if (w >= word_count_) base::throw_internal_failure("a validated word index");
  return load_u64(words_ + 8 * w);
}

uint64_t RankSelectRef::superblock(uint64_t k) const {
  if (k >= superblock_count_) base::throw_internal_failure("a validated word index");
  return load_u64(superblocks_ + 8 * k);
}

uint16_t RankSelectRef::block(uint64_t w) const {
  if (w >= word_count_) base::throw_internal_failure("a validated block index");
  return load_u16(blocks_ + 2 * w);
}

void RankSelectRef::out_of_range(uint64_t i) const {
  base::throw_internal_failure(lex::str_cat("rank1: index ", i, " out of range 0..=", len_));
}

uint64_t RankSelectRef::rank1(uint64_t i) const {
  if (i > len_) {
    base::throw_internal_failure(lex::str_cat("rank1: index ", i, " out of range 0..=", len_));
  }
  const uint64_t w = i / 64;
  if (w >= word_count_) return total_ones_;
  uint64_t rank = superblock(w / 8) + block(w);
  if (i % 64 != 0) rank += std::popcount(word(w) & ((uint64_t{1} << (i % 64)) - 1));
  return rank;
}

std::optional<uint64_t> RankSelectRef::select1(uint64_t r) const {
  if (r >= total_ones_) return std::nullopt;
  uint64_t low = 0;
  uint64_t high = superblock_count_;
  while (low < high) {
    const uint64_t mid = low + (high - low) / 2;
    if (superblock(mid) <= r) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == 0) base::throw_internal_failure("a validated word index");
  const uint64_t k = low - 1;
  uint64_t w = 8 * k;
  uint64_t before = superblock(k) + block(w);
  for (uint64_t next = w + 1; next < std::min(word_count_, 8 * k + 8); ++next) {
    const uint64_t rank = superblock(k) + block(next);
    if (rank > r) break;
    w = next;
    before = rank;
  }
  return w * 64 + select_in_word(word(w), r - before);
}

[[nodiscard]] std::expected<uint64_t, PackError> read_varint(std::span<const uint8_t> bytes,
                                                             size_t& cursor) {
  uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (cursor >= bytes.size()) {
      return std::unexpected(PackError::truncated(cursor + 1, bytes.size()));
    }
    const uint8_t b = bytes[cursor++];
    if (i == 9) {
      if (b > 1) return std::unexpected(PackError::malformed("varint exceeds 64 bits"));
      return value | (uint64_t{b} << 63);
    }
    value |= uint64_t{b & 0x7Fu} << (7 * i);
    if ((b & 0x80) == 0) return value;
  }
  return value;  // not reached: the tenth byte returns
}

void write_varint(std::vector<uint8_t>& out, uint64_t value) {
  pack_internal::put_varint(out, value);
}

}  // namespace korvan::rdf_core
