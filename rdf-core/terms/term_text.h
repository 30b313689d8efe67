// N-Triples text of whole terms of a frozen dataset, blank nodes written under a labelling mode.
//
// Canonical N-Quads output and the hashing steps of canonicalization write every term by its
// `TermId`: IRIs and literals with the N-Triples escapes of lex/ntriples_escape.h, triple terms
// as "<<( s p o )>>", and blank nodes not by their own label but by the label a `LabelMode`
// gives them: "a" for the reference blank node and "z" for every other one while first-degree
// hashes are computed, the issued canonical label afterwards. Nested triple terms are written
// from an explicit frame stack, never by recursion.
//
//   IssuedLabels labels;  labels.try_emplace(b, "c14n0");
//   std::string out;
//   canon_term_write(dataset, t, LabelMode::canonical(labels), out);  // <<( _:c14n0 <p> "x" )>>
#ifndef KORVAN_RDF_CORE_TERMS_TERM_TEXT_H_
#define KORVAN_RDF_CORE_TERMS_TERM_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

#include "hash/flat_hash_map.h"
#include "rdf-core/composite_literals/composite_labels.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

// The labels an identifier issuer gave blank nodes, by TermId.
using IssuedLabels = hash::FlatHashMap<TermId, std::string>;

// How a blank node is written: `FirstDegree` holds a reference blank node, written "_:a", every
// other blank node being "_:z"; `Canonical` holds the canonical issuer's labels.
class LabelMode {
 public:
  enum class Kind : uint8_t { FirstDegree, Canonical };

  static LabelMode first_degree(TermId reference) { return LabelMode(reference, nullptr); }
  // `labels` must outlive the mode.
  static LabelMode canonical(const IssuedLabels& labels) { return LabelMode(kNoTerm, &labels); }

  Kind kind() const { return labels_ == nullptr ? Kind::FirstDegree : Kind::Canonical; }
  TermId reference() const { return reference_; }

  // Appends "_:" and the node's label under this mode. A node missing from a canonical map is
  // the internal error "every blank has a canonical id at output time".
  void write_blank(TermId blank, std::string& out) const;

 private:
  LabelMode(TermId reference, const IssuedLabels* labels)
      : reference_(reference), labels_(labels) {}

  TermId reference_;
  const IssuedLabels* labels_;
};

// Appends the N-Triples text of term `id` of `dataset` (`canon_term_write`): an IRI in angle
// brackets with its escapes, a blank node under `mode`, a literal quoted with its escapes and
// its suffix (none for xsd:string, "@lang" and "--dir", or "^^<datatype>"), a triple term as
// "<<( " subject " " predicate " " object " )>>". A composite literal first has the labels
// inside its lexical form rewritten through `canon_cdt_label_map` (when `composite` is given).
// Internal errors: an id outside the table, "literal datatype must be an IRI", and the missing
// canonical label of `LabelMode::write_blank`.
void canon_term_write(const RdfDataset& dataset, TermId id, const LabelMode& mode, std::string& out,
                      const CompositeLiteralLabels* composite = nullptr);

// The replacement of one label found inside a composite literal (`canon_cdt_label_map`): the
// label is decoded as a blank-node label (an escaped label yields the label and scope it
// encodes, any other text is itself in scope 0) and looked up without interning; nothing when
// the dataset has no such blank node, otherwise "_:" and its label under `mode`.
std::optional<std::string> canon_cdt_label_map(const RdfDataset& dataset, const LabelMode& mode,
                                               std::string_view label);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_TERM_TEXT_H_
