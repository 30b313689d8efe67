#include "rdf-core/pack/pack_container.h"

#include <gtest/gtest.h>

#include <vector>

#include "rdf-core/pack/internal/bytes.h"

namespace korvan::rdf_core {
namespace {

using Bytes = std::vector<uint8_t>;

// The three sections of the empty dataset.
struct EmptySections {
  Bytes dict;
  Bytes triples;
  Bytes side;
};

EmptySections empty_sections() {
  EmptySections s;
  s.dict = {1};
  pack_internal::put_u64(s.dict, 0);
  pack_internal::put_u64(s.dict, 0);
  IntVector().append_bytes(s.dict);
  const Bytes block = pack_triples_partition_encode(std::nullopt, {});
  s.triples = {1};
  pack_internal::put_u64(s.triples, 1);
  pack_internal::put_u64(s.triples, block.size());
  s.triples.insert(s.triples.end(), block.begin(), block.end());
  s.side = pack_side_section_encode(0, {}, {});
  return s;
}

Bytes empty_pack(uint32_t caps = 0, uint64_t n_terms = 0) {
  const EmptySections s = empty_sections();
  Bytes out = pack_container_write(n_terms, {}, hash::Sha256Digest{}, s.dict, s.triples, s.side);
  for (int i = 0; i < 4; ++i) out[12 + i] = uint8_t(caps >> (8 * i));
  return out;
}

Bytes patched(Bytes bytes, size_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
  return bytes;
}

std::string error_of(const Bytes& bytes) {
  const auto got = pack_container_parse(bytes);
  return got ? "parsed" : pack_container_error_display(got.error());
}

TEST(PackContainer, EmptyDatasetLayoutAndParse) {
  const Bytes pack = empty_pack();
  EXPECT_EQ(std::string(pack.begin(), pack.begin() + 8), "KORVPCK1");
  EXPECT_EQ(pack_internal::load_u64(pack.data() + 64 + 4), 224u);
  const auto parsed = pack_container_parse(pack);
  ASSERT_TRUE(parsed.has_value()) << error_of(pack);
  EXPECT_EQ(parsed->dictionary.term_count(), 0u);
  EXPECT_EQ(parsed->capabilities, RdfStoreCapabilities{});
  EXPECT_EQ(pack.size(), pack_internal::load_u64(pack.data() + 168 + 4) +
                             pack_internal::load_u64(pack.data() + 168 + 12));

  const EmptySections s = empty_sections();
  const Bytes five = {1, 2, 3, 4, 5};
  const Bytes odd = pack_container_write(0, {}, {}, five, s.triples, s.side);
  EXPECT_EQ(pack_internal::load_u64(odd.data() + 116 + 4), 232u);
  EXPECT_EQ(Bytes(odd.begin() + 229, odd.begin() + 232), Bytes(3, 0));
}

TEST(PackContainer, FrameChecksInTheirFixedOrder) {
  const Bytes pack = empty_pack();
  Bytes magic_only(pack.begin(), pack.begin() + 63);
  Bytes header_only(pack.begin(), pack.begin() + 100);
  Bytes side_changed = pack;
  side_changed.back() ^= 1;
  Bytes longer = pack;
  longer.push_back(0);
  const uint64_t side_at = pack_internal::load_u64(pack.data() + 168 + 4);
  const uint64_t side_len = pack_internal::load_u64(pack.data() + 168 + 12);
  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;
  };
  const Case cases[] = {
      {"short", magic_only, "pack-container: truncated input"},
      {"magic", patched(pack, 0, 'X', 1), "pack-container: bad magic"},
      {"version", patched(pack, 8, 7, 4), "pack-container: unsupported format version 7"},
      {"count", patched(header_only, 24, 4, 4),
       "pack-container: malformed input: container: unexpected section count in header"},
      {"directory cut", header_only, "pack-container: truncated input"},
      {"tags", patched(patched(pack, 64, 2, 4), 116, 1, 4),
       "pack-container: malformed input: container: section directory tag out of fixed order"},
      {"span", patched(pack, 168 + 12, UINT64_MAX, 8),
       "pack-container: malformed input: container: section span overflows"},
      {"past end", patched(pack, 168 + 12, side_len + 1, 8), "pack-container: truncated input"},
      {"digest", side_changed, "pack-container: section 3 failed its SHA-256 integrity check"},
      {"capability bit 4", empty_pack(1 << 4),
       "pack-container: malformed input: container: header capability flags disagree with the "
       "recomputed capabilities"},
      {"capabilities before terms", empty_pack(1, 5),
       "pack-container: malformed input: container: header capability flags disagree with the "
       "recomputed capabilities"},
      {"terms", empty_pack(0, 5),
       "pack-container: malformed input: container: header n_terms disagrees with the decoded "
       "dictionary"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.message) << c.name;
  EXPECT_EQ(error_of(longer), "parsed");
  EXPECT_EQ(error_of(empty_pack(0xFFFFFF80u)), "parsed");  // bits 7-31 are not examined
  EXPECT_EQ(side_at + side_len, pack.size());
}

TEST(PackContainer, SectionErrorsFollowTheContainerPrefix) {
  const EmptySections s = empty_sections();
  Bytes side = s.side;
  side[0] = 9;
  EXPECT_EQ(error_of(pack_container_write(0, {}, {}, s.dict, s.triples, side)),
            "pack-container: side section: pack: malformed input: side: unsupported format "
            "version");
  Bytes dict = {1, 0};
  EXPECT_EQ(error_of(pack_container_write(0, {}, {}, dict, s.triples, s.side)),
            "pack-container: dict section: pack-dict: truncated input: needed at least 8 bytes, "
            "found 1");
  const Bytes cut(s.triples.begin(), s.triples.begin() + 5);
  EXPECT_EQ(error_of(pack_container_write(0, {}, {}, s.dict, cut, s.side)),
            "pack-container: triples section: pack: truncated input: needed at least 9 bytes, "
            "found 5");
}

TEST(PackContainerError, MessagesOfTheEncoderAndConsumerKinds) {
  hash::Sha256Digest a{}, b{};
  b[31] = 1;
  EXPECT_EQ(pack_container_error_display(PackContainerError::identity_digest_mismatch(a, b)),
            "pack-container: canonical-identity digest mismatch: header claims " +
                std::string(64, '0') + ", recomputed " + std::string(63, '0') + "1");
  EXPECT_EQ(pack_container_error_display(
                PackContainerError::source_view_not_ready(SourceViewStage::AfterRows, "why")),
            "pack-container: source view not ready after rows: why");
  EXPECT_EQ(pack_container_error_display(
                PackContainerError::canonicalization(CanonError::dataset_read("x"))),
            "pack-container: canonicalization refused: dataset read failed: x");
  EXPECT_EQ(pack_container_error_display(PackContainerError::side(PackError::truncated(12, 7))),
            "pack-container: side section: pack: truncated input: needed at least 12 bytes, "
            "found 7");
}

}  // namespace
}  // namespace korvan::rdf_core
