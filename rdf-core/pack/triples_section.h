// The triples section of the packed container: every quad as a triple of unified ids, grouped by
// graph into partitions.
//
// Partition 0 is the default graph's (always present), the others are named graphs in strictly
// ascending order of graph id. A partition renumbers its subjects, predicates and objects
// locally (ascending maps of unified ids) and stores a sorted three-level trie: `sp` holds the
// local predicate of every (subject, predicate) pair with `bp` marking the last pair of each
// subject, `so` the local object of every triple with `bo` marking the last triple of each
// pair. Two inverted indexes (by predicate and by object) list the pair positions as varint
// deltas.
//
//   std::vector<uint8_t> block = pack_triples_partition_encode(std::nullopt, {{3, 1, 2}});
//   std::expected<TriplesSection, PackError> s = pack_triples_section_parse(section_bytes);
//
// The parse checks every invariant the scans and the decoder rely on: the trie's shape, the
// order of the maps and of the runs, and that every list holds exactly the positions the trie
// implies. `pack_triples_check_ids` then checks the ids against the dictionary's term count.
// A parsed section borrows the bytes it was read from.
#ifndef KORVAN_RDF_CORE_PACK_TRIPLES_SECTION_H_
#define KORVAN_RDF_CORE_PACK_TRIPLES_SECTION_H_

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "rdf-core/pack/pack_error.h"
#include "rdf-core/pack/succinct.h"

namespace korvan::rdf_core {

// One inverted index of a partition: per local term, where its position list starts, how many
// positions it holds, and (predicates only) how many triples it has.
struct FoqIndex {
  IntVectorRef offsets;
  IntVectorRef counts;
  IntVectorRef totals;
  std::span<const uint8_t> lists;
};

struct PartitionRef {
  std::optional<uint64_t> graph;  // absent for the default graph
  uint64_t n_triples = 0;
  IntVectorRef local_s;
  IntVectorRef local_p;
  IntVectorRef local_o;
  IntVectorRef sp;
  RankSelectRef bp;
  IntVectorRef so;
  RankSelectRef bo;
  FoqIndex predicates;
  FoqIndex objects;

  // Reads and checks one partition block.
  [[nodiscard]] static std::expected<PartitionRef, PackError> from_bytes(
      std::span<const uint8_t> block);
};

struct TriplesSection {
  std::vector<PartitionRef> partitions;    // section order: default graph first
  std::map<uint64_t, size_t> graph_index;  // named graph id -> partition position
};

[[nodiscard]] std::expected<TriplesSection, PackError> pack_triples_section_parse(
    std::span<const uint8_t> section);

// Every unified id of the section (map entries, graph ids) names a dictionary entry.
[[nodiscard]] std::expected<void, PackError> pack_triples_check_ids(const TriplesSection& section,
                                                                    uint64_t n_terms);

using PackTriple = std::array<uint64_t, 3>;

// The block of one partition from its triples in any order, duplicates allowed.
std::vector<uint8_t> pack_triples_partition_encode(std::optional<uint64_t> graph,
                                                   std::vector<PackTriple> triples);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_PACK_TRIPLES_SECTION_H_
