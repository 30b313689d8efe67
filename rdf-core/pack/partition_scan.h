// Answering triple patterns from a parsed triples section without materializing its triples.
//
// A pattern binds each of subject, predicate and object to a unified id or leaves it open. A
// `PartitionScan` answers it from one partition along one of ten access paths chosen by what is
// bound: the trie (`sp`/`bp`, `so`/`bo`) for patterns led by a subject, the inverted position
// lists for patterns led by a predicate or an object, binary searches in the ascending local
// maps and runs for bound terms. A `SectionScan` chains the partitions in section order (the
// default graph first, then the named graphs by ascending id) and yields unified ids with the
// partition's graph (absent for the default graph).
//
//   SectionScan scan(section, PackPattern{.p = 5});
//   while (std::optional<PackQuad> q = scan.next()) use(q->s, q->o, q->graph);
//
// With everything open the triples of a partition come in ascending (s, p, o) order. The
// section parse has checked every invariant the walks rely on.
#ifndef KORVAN_RDF_CORE_PACK_PARTITION_SCAN_H_
#define KORVAN_RDF_CORE_PACK_PARTITION_SCAN_H_

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "rdf-core/pack/triples_section.h"

namespace korvan::rdf_core {

// Each position a unified id, or open.
struct PackPattern {
  std::optional<uint64_t> s = std::nullopt;
  std::optional<uint64_t> p = std::nullopt;
  std::optional<uint64_t> o = std::nullopt;
};

// A triple in local numbers of its partition.
struct LocalTriple {
  uint64_t s = 0, p = 0, o = 0;

  friend bool operator==(const LocalTriple&, const LocalTriple&) = default;
};

// A triple of a section in unified ids, with its partition's graph.
struct PackQuad {
  uint64_t s = 0, p = 0, o = 0;
  std::optional<uint64_t> graph = std::nullopt;

  friend bool operator==(const PackQuad&, const PackQuad&) = default;
};

// A lower bound and, where known, an upper bound of the items left.
using PackSizeHint = std::pair<uint64_t, std::optional<uint64_t>>;

class PartitionScan {
 public:
  enum class Kind : uint8_t {
    Full,
    Subject,
    Pair,
    Single,
    SubjectObject,
    Predicate,
    Object,
    PredicateObjectByObject,
    PredicateObjectByPredicate,
    Empty,
  };

  PartitionScan(const PartitionRef& partition, const PackPattern& pattern);

  std::optional<LocalTriple> next();
  PackSizeHint size_hint() const;
  // Skips up to `n` items one by one; returns how many it fell short by.
  uint64_t advance(uint64_t n);
  std::optional<LocalTriple> nth(uint64_t n);

  Kind kind() const { return kind_; }

 private:
  // The `sp` positions of local subject k: [begin, end).
  std::pair<uint64_t, uint64_t> pairs_of(uint64_t k) const;
  // The `so` positions of the pair at `sp` position j: [begin, end).
  std::pair<uint64_t, uint64_t> objects_of(uint64_t j) const;
  // The `so` position of local object x in the run of pair j, if present.
  std::optional<uint64_t> find_object(uint64_t j, uint64_t x) const;
  // The next position of a list read lazily.
  uint64_t next_position();
  std::vector<uint64_t> read_list(const FoqIndex& index, uint64_t i) const;
  // Moves to the next pair of a position list (predicate scan); false at the end.
  bool open_next_position();

  const PartitionRef* p_;
  Kind kind_ = Kind::Empty;
  uint64_t k_ = 0, q_ = 0, x_ = 0;    // bound local numbers
  uint64_t subject_ = 0;              // current local subject
  uint64_t pair_ = 0, pair_end_ = 0;  // current and end `sp` position
  uint64_t obj_ = 0, obj_end_ = 0;    // current and end `so` position
  std::vector<uint64_t> list_;        // a decoded position list
  size_t list_at_ = 0;
  std::span<const uint8_t> lazy_;  // a list read one varint per step
  size_t lazy_cursor_ = 0;
  uint64_t lazy_left_ = 0, lazy_position_ = 0;
  bool done_ = false;
};

class SectionScan {
 public:
  explicit SectionScan(const TriplesSection& section, PackPattern pattern = {})
      : section_(&section), pattern_(pattern) {}

  std::optional<PackQuad> next();
  uint64_t advance(uint64_t n);

 private:
  const TriplesSection* section_;
  PackPattern pattern_;
  size_t partition_ = 0;
  std::optional<PartitionScan> scan_;
  bool finished_ = false;
};

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_PACK_PARTITION_SCAN_H_
