// Canonical blank-node labelling: the RDFC-1.0 algorithms (Issue Identifier, Hash First Degree
// Quads, Hash Related Blank Node, Hash N-Degree Quads and the steps of the canonicalization
// algorithm that use them) run over the canonicalization records of statement_records.h.
//
// Beyond the standard: related blank nodes are also sought inside triple terms (positions
// "o.s", "o.o.s", ...) and among the blank nodes named inside composite literals (positions
// ending ".cdt"), and every order the standard leaves open follows the blank nodes' ids, so the
// same dataset always yields the same labels, not only the same text.
//
// The n-degree work of one canonicalization is charged against a budget of one million units:
// one per Hash N-Degree Quads call, one per permutation visited (and one more for every full 16
// blank nodes the permutation lists), and one for every 32 SHA-256 blocks spent hashing related
// blank nodes. A dataset that exhausts it is refused (`CallBudgetExceeded`) rather than worked
// on without bound: a unit stands for a few microseconds of work, so a refusal comes within
// seconds. Temporary issuers are versions of one shared tree, so copying an issuer costs
// nothing and the memory of the whole search stays proportional to the work charged; Hash
// N-Degree Quads runs on an explicit frame stack, so a long chain of symmetric blank nodes costs
// heap, never call stack.
//
//   CanonState state = rdfc_state_new(*dataset, /*flat_view=*/false, nullptr);
//   KORVAN_TRY(rdfc_issue_labels(state));     // every blank node now has a canonical number
#ifndef KORVAN_RDF_CORE_CANON_CANONICAL_LABELS_H_
#define KORVAN_RDF_CORE_CANON_CANONICAL_LABELS_H_

#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <vector>

#include "hash/flat_hash_map.h"
#include "hash/sha256.h"
#include "rdf-core/canon/canon_error.h"
#include "rdf-core/canon/canonical_text.h"
#include "rdf-core/canon/statement_records.h"
#include "rdf-core/composite_literals/composite_labels.h"
#include "rdf-core/dataset/rdf_dataset.h"

namespace korvan::rdf_core {

// A canonical number not issued yet.
inline constexpr uint32_t kCanonUnissued = std::numeric_limits<uint32_t>::max();

// The state of one canonicalization. Blank nodes are numbered by their position in `blanks`
// (their ordinal), which follows their `TermId`s.
struct CanonState {
  CanonState(const RdfDataset& dataset_ref, bool flat, const CompositeLiteralLabels* labels)
      : dataset(dataset_ref), composite(labels), flat_view(flat) {}

  const RdfDataset& dataset;
  const CompositeLiteralLabels* composite;
  bool flat_view;
  // Every blank node that a record holds, ascending.
  std::vector<TermId> blanks;
  hash::FlatHashMap<TermId, uint32_t> ordinal_of;
  // The records of blank node i, in record order: index_records[index_start[i] ..
  // index_start[i + 1]). A record is listed once under each distinct blank node it holds.
  std::vector<size_t> index_start;
  std::vector<CanonRecord> index_records;
  // First-degree hashes by ordinal, filled by the labelling.
  std::vector<hash::Sha256Digest> first_degree;
  // The canonical issuer: the number of each ordinal (kCanonUnissued until issued) and the
  // ordinals in issue order.
  std::vector<uint32_t> canonical_number;
  std::vector<uint32_t> canonical_issued;
  uint64_t call_budget = kCanonCallBudget;

  std::span<const CanonRecord> records_of(uint32_t ordinal) const {
    return std::span<const CanonRecord>(index_records)
        .subspan(index_start[ordinal], index_start[ordinal + 1] - index_start[ordinal]);
  }
};

// The state of a canonicalization of `dataset` in the overlay or the flat view
// (`rdfc_state_new`): its records entered in the blank-node index, nothing hashed or issued,
// the full budget. Refuses nothing.
CanonState rdfc_state_new(const RdfDataset& dataset, bool flat_view,
                          const CompositeLiteralLabels* composite);

// Issues the canonical label of every blank node of the state (`rdfc_issue_labels`): unique
// first-degree hashes first, then the shared ones through Hash N-Degree Quads. Fails with
// `CallBudgetExceeded` when the n-degree work exhausts the budget.
[[nodiscard]] std::expected<void, CanonError> rdfc_issue_labels(CanonState& state);

// The first-degree hash of blank node `ordinal`: its records written in first-degree mode,
// sorted bytewise and hashed (`rdfc_hash_first_degree`).
hash::Sha256Digest rdfc_hash_first_degree(const CanonState& state, uint32_t ordinal);

// The canonical numbers of the labelled blank nodes, by TermId.
CanonicalNumbers rdfc_canonical_numbers(const CanonState& state);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_CANON_CANONICAL_LABELS_H_
