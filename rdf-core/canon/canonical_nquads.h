// RDFC-1.0 canonicalization of a frozen dataset: the canonical N-Quads text and the canonical
// label of every blank node.
//
// Two entries share one state and one labelling (canonical_labels.h):
//
//  - `try_canonicalize` canonicalizes the overlay: reifier and annotation rows are written
//    under the reserved IRIs "urn:korvan:rdfc:reifies" and "urn:korvan:rdfc:annotation"
//    (statement_records.h), so they take part in the canonical identity of the dataset. The
//    Python `Dataset.canonicalize`, the packed container's identity digest and every other
//    canonical identity use it.
//  - `try_canonicalize_flat_view` canonicalizes the flat view: the dataset read as plain
//    RDF 1.2 quads, reifier rows as `rdf:reifies` statements. `canonical_flat_nquads` gives its
//    text with a refusal phrased for the caller; it is what the reasoning surface returns.
//
// Each runs on the calling thread: refuse an input that uses the reserved vocabulary, label
// every blank node within the call budget, write every record as a canonical line, sort the
// distinct lines bytewise and join them. The text is a pure function of the dataset's content.
// A refusal is a `CanonError` value and leaves nothing behind.
//
//   std::expected<CanonOutput, CanonError> out = try_canonicalize(*dataset);
//   if (out) sha256_digest(out->nquads);
//
// A `cdt:List` or `cdt:Map` literal may name blank nodes inside its lexical form. Those names
// are hashed and relabelled through a `CompositeLiteralLabels` reader when the caller passes
// one; without one such a literal cannot be canonicalized faithfully (its names would dangle
// after relabelling), and canonicalization refuses it with `DatasetRead` rather than hash it as
// plain text.
#ifndef KORVAN_RDF_CORE_CANON_CANONICAL_NQUADS_H_
#define KORVAN_RDF_CORE_CANON_CANONICAL_NQUADS_H_

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rdf-core/canon/canon_error.h"
#include "rdf-core/canon/canonical_labels.h"
#include "rdf-core/composite_literals/composite_labels.h"
#include "rdf-core/dataset/rdf_dataset.h"

namespace korvan::rdf_core {

// The canonical label of every blank node, ascending by TermId: an ordered map held flat.
using CanonLabels = std::vector<std::pair<TermId, std::string>>;

// The label of `blank` in `labels`, or nullptr.
const std::string* canon_label_find(const CanonLabels& labels, TermId blank);

// The result of a canonicalization that was not refused.
struct CanonOutput {
  std::string nquads;  // the canonical N-Quads text
  CanonLabels labels;  // "c14n0", "c14n1", ... for every blank node of the records
  bool flat_view = false;
};

// Canonicalizes the overlay of `dataset` (`try_canonicalize`).
[[nodiscard]] std::expected<CanonOutput, CanonError> try_canonicalize(
    const RdfDataset& dataset, const CompositeLiteralLabels* composite = nullptr);

// Canonicalizes the flat view of `dataset` (`try_canonicalize_flat_view`).
[[nodiscard]] std::expected<CanonOutput, CanonError> try_canonicalize_flat_view(
    const RdfDataset& dataset, const CompositeLiteralLabels* composite = nullptr);

// The canonical labels of the overlay alone, without writing the text: what a caller that
// relabels its own copy of the data needs (`Dataset.canonicalize`). Refuses as
// `try_canonicalize` does.
[[nodiscard]] std::expected<CanonLabels, CanonError> canonical_labels(
    const RdfDataset& dataset, const CompositeLiteralLabels* composite = nullptr);

// The canonical flat N-Quads of `dataset` (`canonical_flat_nquads`), or the message "{what} was
// refused canonicalization: {refusal}". `what` names what is being serialized ("justify",
// "extract-module", ...).
[[nodiscard]] std::expected<std::string, std::string> canonical_flat_nquads(
    const RdfDataset& dataset, std::string_view what,
    const CompositeLiteralLabels* composite = nullptr);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_CANON_CANONICAL_NQUADS_H_
