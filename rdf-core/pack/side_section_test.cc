#include "rdf-core/pack/side_section.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "rdf-core/pack/internal/bytes.h"

namespace korvan::rdf_core {
namespace {

using Bytes = std::vector<uint8_t>;
using Column = std::vector<uint64_t>;

// A section of nine explicit columns.
Bytes columns(uint64_t reifies, const std::array<Column, 9>& cols) {
  Bytes out{1};
  pack_internal::put_u64(out, reifies);
  for (const Column& c : cols) IntVector::from_values(c).append_bytes(out);
  return out;
}

TEST(SideSection, EmptySectionAndGroupedRows) {
  const Bytes empty = pack_side_section_encode(0, {}, {});
  EXPECT_EQ(empty.size(), 117u);
  const auto side = pack_side_section_parse(empty);
  ASSERT_TRUE(side.has_value());
  EXPECT_EQ(side->reifier_rows(), 0u);
  EXPECT_EQ(side->annotation_rows(), 0u);

  const std::vector<std::array<uint64_t, 3>> reifiers = {{5, 8, 0}, {5, 9, 2}};
  const std::vector<std::array<uint64_t, 4>> annotations = {
      {7, 1, 2, 0}, {7, 1, 3, 0}, {9, 1, 2, 4}};
  Bytes bytes = pack_side_section_encode(3, reifiers, annotations);
  bytes.push_back(0xEE);  // bytes after the ninth column are not looked at
  const auto read = pack_side_section_parse(bytes);
  ASSERT_TRUE(read.has_value()) << pack_error_display(read.error());
  EXPECT_EQ(read->reifies_predicate, 3u);
  EXPECT_EQ(read->reifier_graph.get(1), 2u);
  EXPECT_EQ(read->local_reifier.count(), 2u);
  EXPECT_EQ(read->annotation_offset.get(1), 2u);
  EXPECT_EQ(read->annotation_count.get(0), 2u);
  EXPECT_EQ(read->annotation_graph.get(2), 4u);
}

TEST(SideSection, RefusesMalformedSections) {
  struct Case {
    const char* name;
    Bytes bytes;
    PackError error;
  };
  const Column none;
  const Case cases[] = {
      {"empty", {}, PackError::truncated(1, 0)},
      {"version only", {1}, PackError::truncated(9, 1)},
      {"version", {2}, PackError::malformed("side: unsupported format version")},
      {"reifier lengths", columns(1, {Column{1}, none, none, none, none, none, none, none, none}),
       PackError::malformed("side: reifier column lengths disagree")},
      {"index lengths", columns(0, {none, none, none, Column{1}, none, none, none, none, none}),
       PackError::malformed("side: annotation index length disagrees with local_reifier")},
      {"annotation lengths",
       columns(0, {none, none, none, none, none, none, Column{1}, none, none}),
       PackError::malformed("side: annotation column lengths disagree")},
      {"local repeat",
       columns(0, {none, none, none, Column{4, 4}, Column{0, 1}, Column{1, 1}, Column{1, 1},
                   Column{1, 1}, Column{0, 0}}),
       PackError::malformed("side: local_reifier map is not strictly ascending")},
      {"reifier order",
       columns(1, {Column{5, 3}, Column{1, 1}, Column{0, 0}, none, none, none, none, none, none}),
       PackError::malformed("side: reifier column is not ascending by reifier id")},
      {"zero reifier",
       columns(1, {Column{0}, Column{1}, Column{0}, none, none, none, none, none, none}),
       PackError::malformed("side: reifier id is zero")},
      {"zero object",
       columns(
           0, {none, none, none, Column{2}, Column{0}, Column{1}, Column{1}, Column{0}, Column{0}}),
       PackError::malformed("side: annotation object id is zero")},
      {"reifies missing",
       columns(0, {Column{1}, Column{1}, Column{0}, none, none, none, none, none, none}),
       PackError::malformed(
           "side: reifies-predicate id missing despite a non-empty reifier table")},
      {"reifies present",
       columns(
           4, {none, none, none, Column{2}, Column{0}, Column{1}, Column{1}, Column{1}, Column{0}}),
       PackError::malformed("side: reifies-predicate id present despite an empty reifier table")},
      {"prefix sum",
       columns(0, {none, none, none, Column{1, 2}, Column{0, 3}, Column{2, 3}, Column(5, 1),
                   Column(5, 1), Column(5, 0)}),
       PackError::malformed("side: annotation offsets are not a correct prefix sum of the counts")},
      {"row count",
       columns(0, {none, none, none, Column{1, 2}, Column{0, 2}, Column{2, 3}, Column(6, 1),
                   Column(6, 1), Column(6, 0)}),
       PackError::malformed("side: annotation counts do not sum to the annotation row count")},
  };
  for (const Case& c : cases) {
    const auto got = pack_side_section_parse(c.bytes);
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name << ": " << pack_error_display(got.error());
  }
  // A group of no rows is fine where its offset is the running sum.
  const Bytes zero_group = columns(0, {none, none, none, Column{1, 2}, Column{0, 0}, Column{0, 1},
                                       Column{1}, Column{1}, Column{0}});
  EXPECT_TRUE(pack_side_section_parse(zero_group).has_value());
}

}  // namespace
}  // namespace korvan::rdf_core
