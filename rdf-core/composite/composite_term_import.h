// Giving every term of a source added to a composite view its composite id.
//
// When a source joins a view under construction, each of its local terms that equals a term of
// an earlier source takes the composite id of that term's equal in the lowest-indexed source
// holding one; every other term is owned (minted) by the new source. Equality across sources:
// IRIs by text; literals by effective lexical form, datatype IRI, language and direction; blank
// nodes by label and composite scope; triple terms by their parts, provided the earlier source
// holds the triple term itself. The import builds the source's local-to-composite and
// composite-to-local maps.
//
// `SourceHandleCursor` fixes the order in which a source's local terms are enumerated: ids 1 to
// n of a frozen dataset or of a selection's projected ids; for a delta view the base ids, then
// every delta id the base lacks, in delta order.
//
//   SourceHandleCursor cursor(source);
//   while (std::optional<LocalSlot> t = cursor.next()) visit(*t);
#ifndef KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_TERM_IMPORT_H_
#define KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_TERM_IMPORT_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "lex/diagnostic.h"
#include "rdf-core/composite/composite_view.h"
#include "rdf-core/dataset/scan_vocabulary.h"

namespace korvan::rdf_core {

// The enumeration of one source's local terms (`composite_source_handles_next`).
class SourceHandleCursor {
 public:
  explicit SourceHandleCursor(const CompositeSource& source);
  // The next local term, or nothing at the end.
  std::optional<LocalSlot> next();
  // The number of local terms the enumeration yields in all.
  uint64_t total() const { return total_; }

 private:
  const CompositeSource* source_;
  uint64_t native_count_ = 0;  // native ids 1..native_count_
  uint64_t position_ = 0;      // next native index, then next pair-table index
  const std::vector<LocalSlot>* pair_table_ = nullptr;
  size_t pair_position_ = 0;
  uint64_t total_ = 0;
};

// The number of local terms of a source (its enumeration's length).
uint64_t composite_source_term_count(const CompositeSource& source);

// Imports the terms of the last of `sources` (index k = size - 1): appends its local-to-
// composite and composite-to-local maps to the two lists (which hold the maps of sources 0 to
// k - 1), adds 40 bytes per map entry to `map_bytes`, and returns the number of composite ids the
// source mints. `scope_maps` is index-aligned with `sources`. More than 2^32 sources is the
// diagnostic "view-source-count".
[[nodiscard]] std::expected<uint64_t, lex::RdfDiagnostic> composite_import_source_terms(
    std::span<const CompositeSource> sources, std::span<const ScopeMap> scope_maps,
    LocalToCompositeMaps& local_to_composite, CompositeToLocalMaps& composite_to_local,
    uint64_t& map_bytes);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_TERM_IMPORT_H_
