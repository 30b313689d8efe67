// Importing unified ids of a packed dictionary into the term table of a dataset builder.
//
// Every dictionary entry is imported at most once per decoding run: the memo maps unified ids
// to term ids. Unified ids are dense (1 to the term count), so the memo is an array indexed by
// them, 0 meaning "not imported yet". The dictionary's entries are pairwise distinct, checked
// terms, so each is appended to the table without probing (`TermTable::append_unique`), in
// first-use order, a literal's datatype just before the literal (as interning a literal does);
// the decoder hands the table to the builder (`adopt_terms`), which indexes it once. A triple term
// is imported part by part over the explicit-stack fold (term_fold.h), subject first, the triple
// interned after its parts, at any nesting depth.
//
//   TermTable table;
//   PackImport import(table, container.dictionary);
//   TermId s = pack_import_unified_id(import, quad.s);
//   builder.adopt_terms(std::move(table));
#ifndef KORVAN_RDF_CORE_PACK_UNIFIED_ID_IMPORT_H_
#define KORVAN_RDF_CORE_PACK_UNIFIED_ID_IMPORT_H_

#include <cstdint>
#include <variant>
#include <vector>

#include "rdf-core/pack/pack_dict.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {

// The unified ids of a triple term's parts.
struct PackTripleParts {
  uint64_t s = 0, p = 0, o = 0;
};

struct PackImport {
  PackImport(TermTable& target, const PackDict& dictionary)
      : table(target), dict(dictionary), memo(dictionary.term_count() + 1, kNoTerm) {}

  TermTable& table;
  const PackDict& dict;
  std::vector<TermId> memo;  // unified id -> builder id, kNoTerm until imported
  uint64_t imported = 0;
  uint64_t hits = 0;
};

// The single-entry import: the term id of a remembered or leaf entry (appended now), or the
// three part ids of a triple term not yet imported.
std::variant<TermId, PackTripleParts> pack_import_dict_entry(PackImport& import, uint64_t id);

// The term id of unified id `id` (never 0), nested triple terms included.
TermId pack_import_unified_id(PackImport& import, uint64_t id);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_PACK_UNIFIED_ID_IMPORT_H_
