// Importing terms of one term table (a frozen dataset's, or a bare table) into a dataset
// builder, each source term costing one interning per import however often it is met.
//
// A `TermImportMemo` lives for one import: it remembers the builder id of every source id
// already carried and counts the terms reused from it and the terms interned. Triple terms are
// imported part by part, bottom-up, over an explicit stack (term_fold.h), the inner triple term
// before the one that contains it; both end up in the memo.
//
//   TermImportMemo memo(builder);
//   for (const QuadRow& q : source.quads()) {
//     builder.insert_quad(dataset_import_term(source, memo, q.s), ..., ...);
//   }
//   // memo.reused and memo.interned tell how much sharing the memo found
//
// The source is trusted to be a validated table: every id handed over is in range and every
// literal's datatype is an IRI; anything else is an internal error.
#ifndef KORVAN_RDF_CORE_TERMS_TERM_IMPORT_H_
#define KORVAN_RDF_CORE_TERMS_TERM_IMPORT_H_

#include <cstdint>
#include <variant>

#include "hash/fixed_hash.h"
#include "hash/flat_hash_map.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/term_export.h"
#include "rdf-core/terms/term_id.h"
#include "rdf-core/terms/term_lookup.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {

struct TermImportMemo {
  explicit TermImportMemo(RdfDatasetBuilder& target) : builder(target) {}

  RdfDatasetBuilder& builder;
  hash::FlatHashMap<TermId, TermId, TermRowHash> ids;  // source id -> builder id
  std::uint64_t reused = 0;
  std::uint64_t interned = 0;
};

// The enter step for source term `id`: its builder id (from the memo, or interned now and
// recorded), or, for a triple term, its three source ids still to be imported.
using TermImportStep = std::variant<TermId, ExportedTriple>;

TermImportStep term_table_import_enter(const TermTable& source, TermImportMemo& memo, TermId id);

// The builder id of source term `id`, nested triple terms included.
TermId term_table_import_term(const TermTable& source, TermImportMemo& memo, TermId id);

inline TermImportStep term_import_enter(const RdfDataset& source, TermImportMemo& memo,
                                        TermId id) {
  return term_table_import_enter(source.terms(), memo, id);
}
inline TermId dataset_import_term(const RdfDataset& source, TermImportMemo& memo, TermId id) {
  return term_table_import_term(source.terms(), memo, id);
}

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_TERM_IMPORT_H_
