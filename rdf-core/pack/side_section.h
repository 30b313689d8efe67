// The side section of the packed container: the reifier and annotation rows of a dataset in
// unified ids, column by column as packed integer vectors.
//
// Reifier rows (reifier, triple term, graph) are sorted and distinct; annotation rows
// (reifier, predicate, object, graph) likewise, grouped into runs of one reifier
// (`local_reifier`, `annotation_offset`, `annotation_count`). Graph 0 is the default graph. The
// section also names the unified id of `rdf:reifies`, present exactly when reifier rows are.
//
//   std::expected<SideSection, PackError> side = pack_side_section_parse(bytes);
//   uint64_t reifier = side->reifier.get(0);
//
// `pack_side_check_ids` checks the ids against the dictionary: every id names an entry, a
// reified term is a triple term and the reifies id names `rdf:reifies`.
#ifndef KORVAN_RDF_CORE_PACK_SIDE_SECTION_H_
#define KORVAN_RDF_CORE_PACK_SIDE_SECTION_H_

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "rdf-core/dataset/quad_row.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/pack/pack_dict.h"
#include "rdf-core/pack/pack_error.h"
#include "rdf-core/pack/succinct.h"

namespace korvan::rdf_core {

struct SideSection {
  uint64_t reifies_predicate = 0;
  IntVectorRef reifier;
  IntVectorRef reifier_triple;
  IntVectorRef reifier_graph;
  IntVectorRef local_reifier;
  IntVectorRef annotation_offset;
  IntVectorRef annotation_count;
  IntVectorRef annotation_predicate;
  IntVectorRef annotation_object;
  IntVectorRef annotation_graph;

  uint64_t reifier_rows() const { return reifier.count(); }
  uint64_t annotation_rows() const { return annotation_predicate.count(); }
};

[[nodiscard]] std::expected<SideSection, PackError> pack_side_section_parse(
    std::span<const uint8_t> section);

// Every id names a dictionary entry; reified terms are triple terms; the reifies id is the IRI
// `rdf:reifies`.
[[nodiscard]] std::expected<void, PackError> pack_side_check_ids(const SideSection& side,
                                                                 const PackDict& dict);

// A dataset row in unified ids (graph 0 stays 0), or nothing when a term id does not export.
std::optional<std::array<uint64_t, 3>> pack_reifier_row_ids(const RdfDataset& dataset,
                                                            const PackDict& dict,
                                                            const ReifierRow& row);
std::optional<std::array<uint64_t, 4>> pack_annotation_row_ids(const RdfDataset& dataset,
                                                               const PackDict& dict,
                                                               const AnnotationRow& row);

// The section from its sorted, distinct rows (annotation rows sorted by reifier first).
std::vector<uint8_t> pack_side_section_encode(uint64_t reifies_predicate,
                                              std::span<const std::array<uint64_t, 3>> reifiers,
                                              std::span<const std::array<uint64_t, 4>> annotations);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_PACK_SIDE_SECTION_H_
