// Reading the triples of a parsed triples section without materializing them.
//
// A `PartitionScan` walks one partition's trie in ascending (subject, predicate, object) order
// of local numbers; a `SectionScan` chains the partitions in section order (the default graph
// first, then the named graphs by ascending id) and yields unified ids with the partition's
// graph (absent for the default graph).
//
//   SectionScan scan(section);
//   while (std::optional<PackQuad> q = scan.next()) use(q->s, q->p, q->o, q->graph);
//
// The section parse has checked every invariant the walk relies on.
#ifndef KORVAN_RDF_CORE_PACK_PARTITION_SCAN_H_
#define KORVAN_RDF_CORE_PACK_PARTITION_SCAN_H_

#include <cstdint>
#include <optional>

#include "rdf-core/pack/triples_section.h"

namespace korvan::rdf_core {

// A triple in local numbers of its partition.
struct LocalTriple {
  uint64_t s = 0, p = 0, o = 0;
};

// A triple of a section in unified ids, with its partition's graph.
struct PackQuad {
  uint64_t s = 0, p = 0, o = 0;
  std::optional<uint64_t> graph;

  friend bool operator==(const PackQuad&, const PackQuad&) = default;
};

// The full scan of one partition: every triple in ascending local (s, p, o) order.
class PartitionScan {
 public:
  explicit PartitionScan(const PartitionRef& partition) : partition_(&partition) {}

  std::optional<LocalTriple> next();
  // Skips up to `n` triples; returns how many it fell short by.
  uint64_t advance(uint64_t n);
  // Exactly the triples left.
  uint64_t remaining() const { return partition_->n_triples - x_; }

 private:
  const PartitionRef* partition_;
  uint64_t subject_ = 0;  // local subject of pair `pair_`
  uint64_t pair_ = 0;     // `sp` position of triple `x_`
  uint64_t x_ = 0;        // next `so` position
};

class SectionScan {
 public:
  explicit SectionScan(const TriplesSection& section) : section_(&section) {}

  std::optional<PackQuad> next();

 private:
  const TriplesSection* section_;
  size_t partition_ = 0;
  std::optional<PartitionScan> scan_;
  bool finished_ = false;
};

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_PACK_PARTITION_SCAN_H_
