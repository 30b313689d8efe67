// Importing unified ids of a packed dictionary into a dataset builder.
//
// Every dictionary entry is interned at most once per decoding run: the memo maps unified ids
// to builder term ids. A triple term is imported part by part over the explicit-stack fold
// (term_fold.h), subject first, the triple interned after its parts, at any nesting depth.
//
//   PackImport import(builder, container.dictionary);
//   TermId s = pack_import_unified_id(import, quad.s);
#ifndef KORVAN_RDF_CORE_PACK_UNIFIED_ID_IMPORT_H_
#define KORVAN_RDF_CORE_PACK_UNIFIED_ID_IMPORT_H_

#include <cstdint>
#include <variant>

#include "hash/flat_hash_map.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/pack/pack_dict.h"

namespace korvan::rdf_core {

// The unified ids of a triple term's parts.
struct PackTripleParts {
  uint64_t s = 0, p = 0, o = 0;
};

struct PackImport {
  PackImport(RdfDatasetBuilder& target, const PackDict& dictionary)
      : builder(target), dict(dictionary) {
    memo.reserve(dictionary.term_count());
  }

  RdfDatasetBuilder& builder;
  const PackDict& dict;
  hash::FlatHashMap<uint64_t, TermId> memo;  // unified id -> builder id
  uint64_t imported = 0;
  uint64_t hits = 0;
};

// The single-entry import: the builder id of a remembered or leaf entry (interned now), or the
// three part ids of a triple term not yet imported.
std::variant<TermId, PackTripleParts> pack_import_dict_entry(PackImport& import, uint64_t id);

// The builder id of unified id `id` (never 0), nested triple terms included.
TermId pack_import_unified_id(PackImport& import, uint64_t id);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_PACK_UNIFIED_ID_IMPORT_H_
