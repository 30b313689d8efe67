#include "rdf-core/pack/succinct.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "base/internal_failure.h"
#include "rdf-core/pack/internal/bytes.h"

namespace korvan::rdf_core {
namespace {

using pack_internal::put_u32;
using pack_internal::put_u64;

std::vector<uint8_t> int_header(uint64_t count, uint32_t width, size_t words) {
  std::vector<uint8_t> out;
  put_u64(out, count);
  put_u32(out, width);
  out.resize(out.size() + 8 * words, 0);
  return out;
}

TEST(IntVector, WidthsWordsAndByteForm) {
  EXPECT_EQ(IntVector::from_values({}).to_bytes().size(), 12u);
  const IntVector zeros = IntVector::from_values(std::vector<uint64_t>{0, 0, 0});
  EXPECT_EQ(zeros.width(), 0u);
  EXPECT_TRUE(zeros.words().empty());
  const auto zero_ref = IntVectorRef::from_bytes(zeros.to_bytes());
  ASSERT_TRUE(zero_ref.has_value());
  for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(zero_ref->get(i), 0u);

  const IntVector small = IntVector::from_values(std::vector<uint64_t>{5, 1, 7});
  EXPECT_EQ(small.width(), 3u);
  ASSERT_EQ(small.words().size(), 1u);
  EXPECT_EQ(small.words()[0], 461u);
}

TEST(IntVector, ValuesReadBackAtEveryWidthIncludingStraddlesAndSixtyFourBits) {
  std::mt19937_64 rng(5);
  for (uint32_t width : {1u, 7u, 10u, 33u, 63u, 64u}) {
    std::vector<uint64_t> values(70);
    const uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    for (uint64_t& v : values) v = rng() & mask;
    values[0] = mask;  // fixes the width
    const std::vector<uint8_t> bytes = IntVector::from_values(values).to_bytes();
    const auto ref = IntVectorRef::from_bytes(bytes);
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(ref->width(), width);
    EXPECT_EQ(ref->byte_size(), bytes.size());
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(ref->get(i), values[i]) << width;
  }
  EXPECT_THROW(IntVectorRef::from_bytes(IntVector::from_values({}).to_bytes())->get(0),
               base::InternalFailure);
}

TEST(IntVectorRef, RefusesShortAndInconsistentHeaders) {
  struct Case {
    std::vector<uint8_t> bytes;
    PackError error;
  };
  const Case cases[] = {
      {std::vector<uint8_t>(7), PackError::truncated(8, 7)},
      {std::vector<uint8_t>(11), PackError::truncated(12, 11)},
      {int_header(1, 65, 2), PackError::malformed("int_vector: width exceeds 64")},
      {int_header(3, 40, 1), PackError::truncated(28, 20)},
      {int_header(uint64_t{1} << 60, 32, 0),
       PackError::malformed("int_vector: count × width overflows 64 bits")},
  };
  for (const Case& c : cases) {
    const auto got = IntVectorRef::from_bytes(c.bytes);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.error) << pack_error_debug(got.error());
  }
}

RankSelectRef parsed(const std::vector<uint8_t>& bytes) {
  auto ref = RankSelectRef::from_bytes(bytes);
  EXPECT_TRUE(ref.has_value()) << pack_error_debug(ref.error());
  return *ref;
}

TEST(RankSelect, EmptyVector) {
  const std::vector<uint8_t> bytes = RankSelect::build({}, 0).to_bytes();
  EXPECT_EQ(bytes, std::vector<uint8_t>(32, 0));
  const RankSelectRef ref = parsed(bytes);
  EXPECT_EQ(ref.rank1(0), 0u);
  EXPECT_FALSE(ref.select1(0).has_value());
}

TEST(RankSelect, SixHundredBitsAcrossTwoSuperblocks) {
  std::vector<uint64_t> words(10, 0);
  for (uint64_t bit : {0, 511, 512, 599}) words[bit / 64] |= uint64_t{1} << (bit % 64);
  const std::vector<uint8_t> bytes = RankSelect::build(words, 600).to_bytes();
  EXPECT_EQ(pack_internal::load_u64(bytes.data() + 16), 10u);  // W
  EXPECT_EQ(pack_internal::load_u64(bytes.data() + 24), 2u);   // S
  EXPECT_EQ(pack_internal::load_u64(bytes.data() + 32), 0u);
  EXPECT_EQ(pack_internal::load_u64(bytes.data() + 40), 2u);
  const RankSelectRef ref = parsed(bytes);
  EXPECT_EQ(ref.rank1(600), 4u);
  EXPECT_EQ(ref.select1(2), 512u);
  EXPECT_EQ(ref.select1(3), 599u);
  EXPECT_FALSE(ref.select1(4).has_value());
  EXPECT_THROW(ref.rank1(601), base::InternalFailure);
}

TEST(RankSelect, RankAndSelectAgreeWithACountOnRandomVectors) {
  std::mt19937_64 rng(11);
  for (uint64_t len : {1u, 63u, 64u, 512u, 1000u, 4096u}) {
    for (int density : {2, 50}) {
      std::vector<uint64_t> words((len + 63) / 64, 0);
      std::vector<uint64_t> ones;
      for (uint64_t i = 0; i < len; ++i) {
        if (rng() % density == 0) {
          words[i / 64] |= uint64_t{1} << (i % 64);
          ones.push_back(i);
        }
      }
      const RankSelectRef ref = parsed(RankSelect::build(words, len).to_bytes());
      EXPECT_EQ(ref.total_ones(), ones.size());
      uint64_t rank = 0;
      for (uint64_t i = 0; i <= len; ++i) {
        ASSERT_EQ(ref.rank1(i), rank) << len << " " << i;
        if (i < len && (words[i / 64] >> (i % 64) & 1)) ++rank;
      }
      for (uint64_t r = 0; r < ones.size(); ++r) ASSERT_EQ(ref.select1(r), ones[r]);
      EXPECT_FALSE(ref.select1(ones.size()).has_value());
    }
  }
}

TEST(RankSelectRef, RefusesInconsistentHeadersAndDirectoriesThatDisagreeWithTheBits) {
  std::vector<uint64_t> words(9, 0x0101010101010101u);
  const std::vector<uint8_t> good = RankSelect::build(words, 576).to_bytes();
  auto with_u64 = [&](size_t at, uint64_t v) {
    std::vector<uint8_t> bytes = good;
    for (int i = 0; i < 8; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
    return bytes;
  };
  auto with_byte = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> bytes = good;
    bytes[at] = v;
    return bytes;
  };
  const size_t blocks = 32 + 8 * 2;
  const size_t last_word = blocks + 2 * 9 + 8 * 8;
  std::vector<uint8_t> short_header(good.begin(), good.begin() + 20);
  std::vector<uint8_t> short_body(good.begin(), good.end() - 1);
  std::vector<uint8_t> ones_over_len(32, 0);
  ones_over_len[0] = 9;
  ones_over_len[8] = 10;
  struct Case {
    std::vector<uint8_t> bytes;
    PackError error;
  };
  const Case cases[] = {
      {short_header, PackError::truncated(24, 20)},
      {ones_over_len, PackError::malformed("rank_select: total_ones exceeds len")},
      {with_u64(16, 8), PackError::malformed("rank_select: word count disagrees with len")},
      {with_u64(24, 1),
       PackError::malformed("rank_select: superblock count disagrees with word count")},
      {short_body, PackError::truncated(good.size(), good.size() - 1)},
      {with_u64(40, 63),
       PackError::malformed("rank_select: rank directory disagrees with the bits")},
      {with_byte(blocks + 2, 9),
       PackError::malformed("rank_select: rank directory disagrees with the bits")},
      {with_u64(8, 70), PackError::malformed("rank_select: total_ones disagrees with the bits")},
      {with_u64(0, 560), PackError::malformed("rank_select: a bit beyond len is set")},
      {with_byte(last_word + 7, 0x81),
       PackError::malformed("rank_select: total_ones disagrees with the bits")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pack_error_debug(c.error));
    const auto got = RankSelectRef::from_bytes(c.bytes);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.error) << pack_error_debug(got.error());
  }
}

TEST(ReadVarint, ValuesTruncationAndOverflow) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::expected<uint64_t, PackError> value;
    size_t cursor;
  };
  std::vector<uint8_t> max(9, 0xFF);
  max.push_back(0x01);
  auto over = [](uint8_t last) {
    std::vector<uint8_t> b(9, 0xFF);
    b.push_back(last);
    return b;
  };
  const Case cases[] = {
      {{0xAC, 0x02}, 300, 2},
      {{0x00}, 0, 1},
      {{0x80}, std::unexpected(PackError::truncated(2, 1)), 1},
      {{}, std::unexpected(PackError::truncated(1, 0)), 0},
      {max, UINT64_MAX, 10},
      {over(0x02), std::unexpected(PackError::malformed("varint exceeds 64 bits")), 10},
      {over(0x7F), std::unexpected(PackError::malformed("varint exceeds 64 bits")), 10},
      {over(0xFF), std::unexpected(PackError::malformed("varint exceeds 64 bits")), 10},
  };
  for (const Case& c : cases) {
    size_t cursor = 0;
    EXPECT_EQ(read_varint(c.bytes, cursor), c.value);
    EXPECT_EQ(cursor, c.cursor);
  }
  std::vector<uint8_t> written;
  for (uint64_t v : {uint64_t{0}, uint64_t{127}, uint64_t{128}, UINT64_MAX})
    write_varint(written, v);
  size_t cursor = 0;
  for (uint64_t v : {uint64_t{0}, uint64_t{127}, uint64_t{128}, UINT64_MAX}) {
    EXPECT_EQ(read_varint(written, cursor), v);
  }
}

TEST(PackErrorText, DisplayAndDebug) {
  EXPECT_EQ(pack_error_display(PackError::truncated(12, 7)),
            "pack: truncated input: needed at least 12 bytes, found 7");
  EXPECT_EQ(pack_error_debug(PackError::truncated(12, 7)), "Truncated { needed: 12, found: 7 }");
  EXPECT_EQ(pack_error_debug(PackError::malformed("x")), "Malformed(\"x\")");
  EXPECT_EQ(pack_dict_error_display(PackDictError::malformed("dict: unknown term tag")),
            "pack-dict: malformed input: dict: unknown term tag");
  const iri::IriError relative = iri::IriError::relative_no_base("");
  EXPECT_EQ(pack_dict_error_display(PackDictError::iri_record("", relative)),
            "pack-dict: IRI record \"\" cannot enter the RDF IR [iri-relative-no-base]: " +
                relative.message());
  EXPECT_EQ(source_view_stage_display(SourceViewStage::BeforeRows), "before rows");
  EXPECT_EQ(source_view_stage_display(SourceViewStage::AfterRows), "after rows");
}

}  // namespace
}  // namespace korvan::rdf_core
