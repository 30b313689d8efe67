// Canonical N-Quads text of the terms and records of a frozen dataset.
//
// Canonicalization writes every term by its `TermId` in the canonical N-Quads form of RDFC-1.0:
// an IRI in angle brackets with only the characters an IRI reference cannot hold escaped, a
// literal quoted with the two-character escapes (\b \t \n \f \r \" \\) and "\u00XX" for the
// other C0 controls and DEL only, everything else (U+0080-U+009F included) as it is, and a
// triple term as "<<( s p o )>>". Blank nodes are not written by their own label but by the
// label a `LabelMode` gives them: "a" for the reference blank node and "z" for every other one
// while first-degree hashes are computed, "c14n" and the issue number afterwards. The same text
// is hashed and output, so labels and text agree with every other implementation of the
// standard. Nested triple terms are written from an explicit stack, never by recursion.
//
//   CanonicalNumbers numbers;  numbers.try_emplace(b, 0);
//   std::string out;
//   canon_term_write(dataset, t, LabelMode::canonical(numbers), out);  // <<( _:c14n0 <p> "x" )>>
#ifndef KORVAN_RDF_CORE_CANON_CANONICAL_TEXT_H_
#define KORVAN_RDF_CORE_CANON_CANONICAL_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hash/flat_hash_map.h"
#include "rdf-core/canon/statement_records.h"
#include "rdf-core/composite_literals/composite_labels.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

// The canonical issue number of every labelled blank node: its label is "c14n" and the number.
using CanonicalNumbers = hash::FlatHashMap<TermId, uint32_t>;

// The prefix of canonical labels.
inline constexpr std::string_view kCanonLabelPrefix = "c14n";

// How a blank node is written: first-degree mode holds a reference blank node, written "_:a",
// every other blank node being "_:z"; canonical mode holds the canonical issue numbers.
class LabelMode {
 public:
  enum class Kind : uint8_t { FirstDegree, Canonical };

  static LabelMode first_degree(TermId reference) { return LabelMode(reference, nullptr); }
  // `numbers` must outlive the mode.
  static LabelMode canonical(const CanonicalNumbers& numbers) {
    return LabelMode(kNoTerm, &numbers);
  }

  Kind kind() const { return numbers_ == nullptr ? Kind::FirstDegree : Kind::Canonical; }
  TermId reference() const { return reference_; }

  // Appends "_:" and the node's label under this mode. A node without a canonical number is
  // the internal error "every blank has a canonical id at output time".
  void write_blank(TermId blank, std::string& out) const;

 private:
  LabelMode(TermId reference, const CanonicalNumbers* numbers)
      : reference_(reference), numbers_(numbers) {}

  TermId reference_;
  const CanonicalNumbers* numbers_;
};

// Appends the canonical text of term `id` of `dataset` (`canon_term_write`). A composite literal
// first has the labels inside its lexical form rewritten through `canon_cdt_label_map` (when
// `composite` reads them). Internal errors: an id outside the table, "literal datatype must be
// an IRI", and the missing canonical label of `LabelMode::write_blank`.
void canon_term_write(const RdfDataset& dataset, TermId id, const LabelMode& mode, std::string& out,
                      const CompositeLiteralLabels* composite = nullptr);

// The replacement of one label found inside a composite literal (`canon_cdt_label_map`): the
// label is decoded as a blank-node label (an escaped label yields the label and scope it
// encodes, any other text is itself in scope 0) and looked up without interning; nothing when
// the dataset has no such blank node, otherwise "_:" and its label under `mode`.
std::optional<std::string> canon_cdt_label_map(const RdfDataset& dataset, const LabelMode& mode,
                                               std::string_view label);

// Appends one line for `record` under `mode` (`canon_record_line`): the slots separated by
// single spaces (none for an absent graph), then " ." and a line feed. Internal errors:
// "validated predicates are IRIs" for a predicate term that is not an IRI, and those of
// `canon_term_write`.
void canon_record_line(const RdfDataset& dataset, const CanonRecord& record, const LabelMode& mode,
                       std::string& out, const CompositeLiteralLabels* composite = nullptr);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_CANON_CANONICAL_TEXT_H_
