// Term lookup without interning: the id of a term held as text or as an owned RdfTerm, found
// through a term table's hash index. Lookups never add anything: a term that is not in the
// table yields 0 (`kNoTerm`), and the caller decides what absence means (usually that no quad
// can match). They only read the table, so any number of threads may look terms up in a frozen
// dataset at once.
//
//   TermId type = rdf_dataset_find_iri(table, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
//   TermId hello = rdf_dataset_find_literal(table, "hello", kXsdString, "EN", std::nullopt);
//   TermId t = rdf_dataset_find_term(table, owned_triple_term);   // 0 if any part is absent
#ifndef KORVAN_RDF_CORE_TERMS_TERM_LOOKUP_H_
#define KORVAN_RDF_CORE_TERMS_TERM_LOOKUP_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "hash/fixed_hash.h"
#include "hash/flat_hash_map.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_export.h"
#include "rdf-core/terms/term_id.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {

// The IRI with exactly these bytes, or 0.
TermId rdf_dataset_find_iri(const TermTable& table, std::string_view iri);

// The blank node with this label and scope, or 0.
TermId rdf_dataset_find_blank(const TermTable& table, std::string_view label, BlankScope scope);

// The literal with these parts, or 0. A language tag is compared after ASCII lower-casing, and
// with a language the datatype argument is not used: the datatype is rdf:langString without a
// direction and rdf:dirLangString with one. Without a language the given datatype is used as
// it is. A datatype IRI that is not in the table yields 0 without probing.
TermId rdf_dataset_find_literal(const TermTable& table, std::string_view lexical_form,
                                std::string_view datatype,
                                std::optional<std::string_view> language,
                                std::optional<BaseDirection> direction);

// The triple term with these parts, or 0; 0 at once when a part is 0 or beyond the last row.
TermId rdf_dataset_find_triple_term(const TermTable& table, TermId s, TermId p, TermId o);

// The lookup of one node of an owned term: found (with its id), not found, or, for a triple
// term, its three parts still to be resolved.
struct TermLeafLookup {
  enum class Outcome : std::uint8_t { Found, NotFound, Triple };
  Outcome outcome = Outcome::NotFound;
  TermId id = kNoTerm;
  const RdfTerm* s = nullptr;
  const RdfTerm* p = nullptr;
  const RdfTerm* o = nullptr;
};

TermLeafLookup rdf_dataset_find_term_leaf(const TermTable& table, const RdfTerm& term);

// The id of a whole owned term, triple terms resolved bottom-up over an explicit stack;
// 0 when the term or any part of it is absent.
TermId rdf_dataset_find_term(const TermTable& table, const RdfTerm& term);

// ---- Translating ids between term tables ----

// Hashes a term id as its row number (id - 1).
struct TermRowHash {
  std::uint64_t operator()(TermId id) const {
    hash::FixedHasher hasher;
    hasher.write_int(static_cast<std::uint32_t>(id - 1));
    return hasher.finish();
  }
};

// Source id -> target id (0 for a term the target lacks), for one translation.
using TermTranslationMemo = hash::FlatHashMap<TermId, TermId, TermRowHash>;

// The enter step of translating a source id into the id of the same term in `target`, never
// interning (`cross_dataset_term_id`): a leaf is looked up by its parts (IRI text; blank label
// and scope; literal lexical form, datatype IRI text, language and direction) and the result,
// 0 included, is memoised; a triple term answers its three source ids. A source literal whose
// datatype is not an IRI is an internal error.
std::variant<TermId, ExportedTriple> cross_dataset_term_id(const TermTable& source,
                                                          const TermTable& target,
                                                          TermTranslationMemo& memo, TermId id);

// The whole translation, triple terms folded bottom-up and memoised too: the target id of
// source term `id`, or 0 when the target lacks the term or any part of it.
TermId cross_dataset_translate_term(const TermTable& source, const TermTable& target,
                                    TermTranslationMemo& memo, TermId id);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_TERM_LOOKUP_H_
