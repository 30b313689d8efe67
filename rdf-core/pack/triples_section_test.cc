#include "rdf-core/pack/triples_section.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "rdf-core/pack/partition_scan.h"
#include "rdf-core/testing/pack_sections.h"

namespace korvan::rdf_core {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::scan_all;
using testing::section;

TriplesSection parse(const Bytes& bytes) {
  auto s = pack_triples_section_parse(bytes);
  EXPECT_TRUE(s.has_value()) << (s ? "" : pack_error_display(s.error()));
  return s ? *s : TriplesSection();
}

TEST(TriplesSection, EmptyAndOneTriplePartitions) {
  const Bytes empty = section({pack_triples_partition_encode(std::nullopt, {})});
  EXPECT_EQ(empty.size(), 233u);
  EXPECT_TRUE(scan_all(parse(empty)).empty());

  const Bytes block = pack_triples_partition_encode(std::nullopt, {{3, 1, 2}});
  EXPECT_EQ(block.size(), 302u);
  const Bytes bytes = section({block});
  const TriplesSection s = parse(bytes);
  const PartitionRef& p = s.partitions[0];
  EXPECT_FALSE(p.graph.has_value());
  EXPECT_EQ(p.n_triples, 1u);
  EXPECT_EQ(p.local_s.width(), 2u);
  EXPECT_EQ(p.local_s.get(0), 3u);
  EXPECT_EQ(p.sp.width(), 0u);
  EXPECT_EQ(p.so.width(), 0u);
  EXPECT_EQ(p.bp.total_ones(), 1u);
  EXPECT_EQ(p.bo.total_ones(), 1u);
  EXPECT_EQ(p.predicates.lists.size(), 1u);
  EXPECT_EQ(p.objects.lists.size(), 1u);
  EXPECT_EQ(scan_all(s), (std::vector<PackQuad>{{3, 1, 2, std::nullopt}}));
}

TEST(TriplesSection, ScanOrdersEachPartitionAndStoresDuplicatesOnce) {
  const Bytes named =
      pack_triples_partition_encode(7, {{2, 6, 9}, {1, 5, 9}, {2, 5, 9}, {1, 5, 8}, {1, 5, 9}});
  const Bytes bytes = section({pack_triples_partition_encode(std::nullopt, {}), named});
  const TriplesSection s = parse(bytes);
  EXPECT_EQ(s.partitions[1].n_triples, 4u);
  EXPECT_EQ(s.graph_index.at(7), 1u);
  EXPECT_EQ(scan_all(s),
            (std::vector<PackQuad>{{1, 5, 8, 7}, {1, 5, 9, 7}, {2, 5, 9, 7}, {2, 6, 9, 7}}));
  PartitionScan scan(s.partitions[1], {});
  EXPECT_EQ(scan.advance(3), 0u);
  EXPECT_EQ(scan.size_hint(), (PackSizeHint{1, 1}));
  EXPECT_EQ(scan.advance(5), 4u);
  EXPECT_FALSE(scan.next().has_value());
}

// Random partitions read back exactly, in order.
TEST(TriplesSection, RandomPartitionsRoundTrip) {
  uint64_t state = 3;
  auto next = [&] { return (state = state * 6364136223846793005u + 1442695040888963407u) >> 33; };
  for (int round = 0; round < 20; ++round) {
    std::vector<PackTriple> triples;
    const uint64_t n = 1 + next() % 300;
    for (uint64_t i = 0; i < n; ++i) {
      triples.push_back({1 + next() % 40, 1 + next() % 5, 1 + next() % 60});
    }
    const Bytes bytes = section({pack_triples_partition_encode(std::nullopt, triples)});
    const TriplesSection s = parse(bytes);
    std::ranges::sort(triples);
    triples.erase(std::unique(triples.begin(), triples.end()), triples.end());
    std::vector<PackQuad> expected;
    for (const PackTriple& t : triples) expected.push_back({t[0], t[1], t[2], std::nullopt});
    ASSERT_EQ(scan_all(s), expected);
  }
}

Bytes one_triple_block() { return pack_triples_partition_encode(std::nullopt, {{3, 1, 2}}); }

Bytes patched(Bytes bytes, size_t at, uint64_t value, int width = 8) {
  for (int i = 0; i < width; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
  return bytes;
}

// The offset in `bytes` of a view into them.
size_t offset_of(const Bytes& bytes, std::span<const uint8_t> view) {
  return static_cast<size_t>(view.data() - bytes.data());
}

TEST(TriplesSection, RefusesMalformedSections) {
  const Bytes empty_block = pack_triples_partition_encode(std::nullopt, {});
  const Bytes g4 = pack_triples_partition_encode(4, {{1, 2, 3}});
  const Bytes g0 = pack_triples_partition_encode(std::nullopt, {{1, 2, 3}});
  Bytes garbage = empty_block;
  garbage.push_back(0);
  Bytes bad_version = section({empty_block});
  bad_version[0] = 2;
  // The predicate list of the one-triple block holds position 0; 1 is out of range.
  const Bytes one = section({one_triple_block()});
  const size_t list_at = offset_of(one, parse(one).partitions[0].predicates.lists);
  struct Case {
    const char* name;
    Bytes bytes;
    PackError error;
  };
  const Case cases[] = {
      {"empty", {}, PackError::truncated(1, 0)},
      {"version", bad_version, PackError::malformed("triples: unsupported format version")},
      {"short", {1, 0}, PackError::truncated(9, 2)},
      {"no partitions", section({}),
       PackError::malformed("triples: missing the mandatory default-graph partition")},
      {"named first", section({g4}),
       PackError::malformed("triples: partition 0 must be the default graph")},
      {"second default", section({empty_block, g0}),
       PackError::malformed("triples: only partition 0 may be the default graph")},
      {"repeated graph", section({empty_block, g4, g4}),
       PackError::malformed(
           "triples: named-graph partitions are not strictly ascending by graph id")},
      {"garbage in block", section({garbage}),
       PackError::malformed("triples: partition block has trailing garbage")},
      {"position", patched(one, list_at, 1, 1),
       PackError::malformed("triples: foq index position out of range")},
      {"count promises more", patched(section({empty_block}), 1, 2),
       PackError::truncated(233 + 8, 233)},
  };
  for (const Case& c : cases) {
    const auto got = pack_triples_section_parse(c.bytes);
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name << ": " << pack_error_display(got.error());
  }
  Bytes trailing = section({empty_block});
  trailing.push_back(7);
  EXPECT_TRUE(pack_triples_section_parse(trailing).has_value());
}

// What the scans rely on beyond the counts is checked too: lists that name exactly the trie's
// positions, ids the dictionary holds.
TEST(TriplesSection, RefusesTriesTheScansCouldNotTrust) {
  // Two predicates: each list names the other's pair.
  const Bytes crossed =
      section({pack_triples_partition_encode(std::nullopt, {{1, 1, 1}, {1, 2, 1}})});
  const size_t lists = offset_of(crossed, parse(crossed).partitions[0].predicates.lists);
  Bytes swapped = crossed;
  std::swap(swapped[lists], swapped[lists + 1]);
  auto got = pack_triples_section_parse(swapped);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), PackError::malformed("triples: predicate list disagrees with the trie"));

  // One object list listing the same pair twice (a zero delta) where the trie has it once.
  const Bytes two = section({pack_triples_partition_encode(std::nullopt, {{1, 1, 1}, {2, 1, 1}})});
  const TriplesSection parsed_two = parse(two);
  const PartitionRef& p2 = parsed_two.partitions[0];
  ASSERT_EQ(p2.objects.lists.size(), 2u);  // positions 0, 1 as deltas 0, 1
  Bytes repeated = patched(two, offset_of(two, p2.objects.lists) + 1, 0, 1);
  got = pack_triples_section_parse(repeated);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), PackError::malformed("triples: object list disagrees with the trie"));

  const Bytes one = section({one_triple_block()});
  const TriplesSection s = parse(one);
  EXPECT_EQ(pack_triples_check_ids(s, 2).error(),
            PackError::malformed("triples: unified id exceeds the dictionary"));
  EXPECT_TRUE(pack_triples_check_ids(s, 3).has_value());
}

}  // namespace
}  // namespace korvan::rdf_core
