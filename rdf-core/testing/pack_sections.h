// Triples sections for the tests of the pack reader: raw section bytes from their blocks, and
// every quad a scan of a section yields.
//
//   const TriplesSection s = *pack_triples_section_parse(section({block}));
//   EXPECT_EQ(scan_all(s).size(), 4u);
#ifndef KORVAN_RDF_CORE_TESTING_PACK_SECTIONS_H_
#define KORVAN_RDF_CORE_TESTING_PACK_SECTIONS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "rdf-core/pack/internal/bytes.h"
#include "rdf-core/pack/partition_scan.h"
#include "rdf-core/pack/triples_section.h"

namespace korvan::rdf_core::testing {

// A section of the given blocks, each preceded by its length.
inline std::vector<uint8_t> section(const std::vector<std::vector<uint8_t>>& blocks) {
  std::vector<uint8_t> out{1};
  pack_internal::put_u64(out, blocks.size());
  for (const std::vector<uint8_t>& block : blocks) {
    pack_internal::put_u64(out, block.size());
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

// Every quad of `s` that matches `pattern`, in scan order; the scan stays ended after its last.
inline std::vector<PackQuad> scan_all(const TriplesSection& s, const PackPattern& pattern = {}) {
  std::vector<PackQuad> out;
  SectionScan scan(s, pattern);
  while (std::optional<PackQuad> q = scan.next()) out.push_back(*q);
  EXPECT_FALSE(scan.next().has_value());
  return out;
}

}  // namespace korvan::rdf_core::testing

#endif  // KORVAN_RDF_CORE_TESTING_PACK_SECTIONS_H_
