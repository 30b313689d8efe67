// RDFC-1.0 canonical N-Quads of a frozen dataset, over canonical statement records.
//
// `try_canonicalize_flat_view` writes the flat view of a dataset (quads, reifier rows as
// `rdf:reifies` quads, annotation rows as ordinary quads; statement_records.h) as RDFC-1.0
// canonical N-Quads: blank nodes relabelled "c14n0", "c14n1", ... by the RDFC-1.0 algorithms,
// distinct lines sorted bytewise. The hashing steps are extended to blank nodes nested in
// triple terms (positions "o.s", "o.o.s", ...) and named inside composite literals (positions
// ending ".cdt").
//
//   std::expected<std::string, CanonError> text = try_canonicalize_flat_view(*dataset);
//   std::expected<IssuedLabels, CanonError> labels = canonical_flat_view_labels(*dataset);
//
// The pieces (state, first-degree hashes, Hash N-Degree Quads, label issuing) are public so
// that the overlay canonicalization can run them over its own records. The permutation search
// is bounded by a call budget of 1000000 units for a whole canonicalization; Hash N-Degree
// Quads runs on an explicit frame stack, so a long chain of symmetric blank nodes costs heap,
// not call stack.
#ifndef KORVAN_RDF_CORE_CANON_CANONICAL_NQUADS_H_
#define KORVAN_RDF_CORE_CANON_CANONICAL_NQUADS_H_

#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rdf-core/composite_literals/composite_labels.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/canon/statement_records.h"
#include "rdf-core/terms/term_text.h"

namespace korvan::rdf_core {

// A refusal of canonicalization, with its full message.
struct CanonError {
  enum class Kind : uint8_t {
    ReservedIri,      // the input carries an IRI of the reserved namespace
    BudgetExhausted,  // the permutation search ran out of its call budget
  };
  Kind kind;
  std::string message;
};

// Units of the call budget of one canonicalization.
inline constexpr uint64_t kCanonCallBudget = 1000000;

// An identifier issuer: labels are the prefix followed by the number of nodes issued before.
struct BlankIssuer {
  std::string prefix;
  std::vector<TermId> order;  // nodes in the order they were issued labels
  IssuedLabels labels;

  explicit BlankIssuer(std::string prefix_text) : prefix(std::move(prefix_text)) {}
};

// The label of `blank`: the one already issued, or a new one (`blank_issuer_issue`).
const std::string& blank_issuer_issue(BlankIssuer& issuer, TermId blank);

// The state of one canonicalization: the dataset, the blank nodes with their records, the
// canonical issuer ("c14n"), the first-degree hashes and the remaining call budget.
struct CanonState {
  CanonState(const RdfDataset& dataset_ref, const CompositeLiteralLabels* composite_labels)
      : dataset(dataset_ref), composite(composite_labels) {}

  const RdfDataset& dataset;
  const CompositeLiteralLabels* composite;
  BlankRecordIndex index;
  BlankIssuer canonical{"c14n"};
  hash::FlatHashMap<TermId, std::string> first_degree;
  uint64_t budget = kCanonCallBudget;
};

// A related hash: lower-case hexadecimal text of at most 96 characters in a fixed buffer.
// Keys compare by their bytes, a proper prefix first.
class RelatedHashKey {
 public:
  explicit RelatedHashKey(std::string_view hex);
  std::string_view view() const { return std::string_view(bytes_, len_); }
  friend std::strong_ordering operator<=>(const RelatedHashKey& a, const RelatedHashKey& b) {
    return a.view() <=> b.view();
  }
  friend bool operator==(const RelatedHashKey& a, const RelatedHashKey& b) {
    return a.view() == b.view();
  }

 private:
  char bytes_[96];
  uint8_t len_;
};

// Related hash to the blank nodes that produced it, in discovery order.
using RelatedHashMap = std::map<RelatedHashKey, std::vector<TermId>>;

// A hash with the issuer that produced it.
struct CanonHashResult {
  std::string hash;
  BlankIssuer issuer;
};

// Lower-case hexadecimal SHA-256 of a text.
std::string canon_hash_string(std::string_view text);

// The first-degree hash of `blank`: its records written with `FirstDegree` holding it, sorted
// bytewise, concatenated and hashed.
std::string canon_hash_first_degree(const CanonState& state, TermId blank);

// Hash Related Blank Node for `related` at `position` under `predicate` (an IRI as stored).
std::string canon_hash_related_blank(const CanonState& state, TermId related,
                                     std::string_view position, std::string_view predicate,
                                     const BlankIssuer& issuer);

// Adds to `map` the related hashes of the blank nodes (other than `reference`) in one slot of
// a record: the slot's term walked with positions `position` + ".s" / ".p" / ".o" inside
// triple terms and + ".cdt" for blank nodes named inside composite literals.
void canon_record_related_hashes(const CanonState& state, const CanonSlot& slot,
                                 std::string_view position, TermId reference,
                                 std::string_view predicate, const BlankIssuer& issuer,
                                 RelatedHashMap& map);

// Hash N-Degree Quads for `reference` under `issuer`; fails when the call budget runs out.
[[nodiscard]] std::expected<CanonHashResult, CanonError> canon_hash_n_degree(
    CanonState& state, TermId reference, const BlankIssuer& issuer);

// Computes the first-degree hashes of every registered blank node and issues canonical labels
// to all of them (unique hashes first, then the shared ones through Hash N-Degree Quads).
[[nodiscard]] std::expected<void, CanonError> canon_issue_canonical_labels(CanonState& state);

// The canonical label ("c14n0", "c14n1", ...) RDFC-1.0 issues to every blank node of the flat
// view of `dataset`, nested ones included, by TermId. Refuses an input that carries an IRI of
// the reserved namespace "urn:korvan:rdfc:" before anything is classified or hashed, and a
// permutation search that runs out of the call budget.
[[nodiscard]] std::expected<IssuedLabels, CanonError> canonical_flat_view_labels(
    const RdfDataset& dataset, const CompositeLiteralLabels* composite = nullptr);

// The RDFC-1.0 canonical N-Quads text of the flat view of `dataset`, written under the labels
// of `canonical_flat_view_labels`. Refuses an input that
// carries an IRI of the reserved namespace "urn:korvan:rdfc:", before anything is classified
// or hashed.
[[nodiscard]] std::expected<std::string, CanonError> try_canonicalize_flat_view(
    const RdfDataset& dataset, const CompositeLiteralLabels* composite = nullptr);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_CANON_CANONICAL_NQUADS_H_
