// Canonical statement records: quads, reifier rows and annotation rows of a frozen dataset as
// one kind of five-word record, ready to be hashed and written as N-Quads lines.
//
// Canonicalization works on quads only, so the statement layer is encoded as quads. Two
// encodings exist. The overlay (used where canonicalization hashes the statement layer) writes
// a reifier row (r, t, g) as the quad (r, <urn:korvan:rdfc:reifies>, t, g) and an annotation
// row (r, p, o, g) as (r, p, o) in the marker graph <urn:korvan:rdfc:annotation>, followed by g
// when it is named. The flat view (what canonical N-Quads output shows) writes a reifier row as
// an `rdf:reifies` quad and an annotation row as an ordinary quad, each dropped when the same
// quad is asserted anyway.
//
// The namespace "urn:korvan:rdfc:" is reserved for the overlay. An input that already carries
// an IRI of that namespace anywhere (a position of a quad or statement row, inside a triple
// term, as a literal's datatype) is refused as a whole by `canon_input_reserved_iri` before any
// row is classified: reading such input back through the overlay would silently move or drop
// its quads.
//
//   CanonClassifier classify(dataset, /*flatten=*/true);
//   classify.for_each_record([&](const CanonRecord& r) { canon_record_line(dataset, r, mode, out);
//   });
#ifndef KORVAN_RDF_CORE_CANON_STATEMENT_RECORDS_H_
#define KORVAN_RDF_CORE_CANON_STATEMENT_RECORDS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hash/flat_hash_map.h"
#include "lex/small_vector.h"
#include "rdf-core/composite_literals/composite_labels.h"
#include "rdf-core/dataset/quad_row.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/term_id.h"
#include "rdf-core/terms/term_text.h"

namespace korvan::rdf_core {

// The reserved canonicalization vocabulary (profile "korvan-rdfc12", version 2).
inline constexpr std::string_view kCanonReservedPrefix = "urn:korvan:rdfc:";
inline constexpr std::string_view kCanonReservedReifies = "urn:korvan:rdfc:reifies";
inline constexpr std::string_view kCanonReservedAnnotation = "urn:korvan:rdfc:annotation";

// Whether an IRI lies in the reserved namespace: at least 16 bytes whose first 16 are the
// reserved prefix.
constexpr bool canon_is_reserved_iri(std::string_view iri) {
  return iri.substr(0, kCanonReservedPrefix.size()) == kCanonReservedPrefix &&
         iri.size() >= kCanonReservedPrefix.size();
}

// How a record's term fields are read and its line written.
enum class CanonRecordKind : uint32_t {
  Plain = 0,              // subject, predicate, object
  ReifierOverlay = 1,     // reifier, triple term; predicate <urn:korvan:rdfc:reifies>
  AnnotationOverlay = 2,  // subject, predicate, object; graph <urn:korvan:rdfc:annotation> [g]
  ReifiesText = 3,        // reifier, triple term; predicate rdf:reifies
};

// One canonical statement record: kind, graph (0 = default graph) and three term fields. The
// third term field of the two reifier kinds is not read (0).
struct CanonRecord {
  CanonRecordKind kind = CanonRecordKind::Plain;
  uint32_t graph = 0;
  uint32_t t0 = 0;
  uint32_t t1 = 0;
  uint32_t t2 = 0;

  friend bool operator==(const CanonRecord&, const CanonRecord&) = default;
};
static_assert(sizeof(CanonRecord) == 20, "a record is five 32-bit words");

// The canonicalization row of the blank-node scans: the same five words.
using RdfcRow = CanonRecord;

// One position of a written line.
enum class CanonSlotKind : uint8_t {
  Term,              // `id`, written as that term
  IriText,           // `iri`, written in angle brackets
  AnnotationMarker,  // the reserved annotation IRI, then " " and term `id` when `id` is not 0
  Absent,            // nothing, and no separating space
};

struct CanonSlot {
  CanonSlotKind kind = CanonSlotKind::Absent;
  TermId id = kNoTerm;
  std::string_view iri;
};

// The four slots of a record: subject, predicate, object, graph.
std::array<CanonSlot, 4> canon_record_slots(const CanonRecord& record);

// The ids of the two reserved IRIs in the dataset, 0 for one it does not hold; never interns.
struct CanonReservedIds {
  TermId reifies = kNoTerm;
  TermId annotation = kNoTerm;
};
CanonReservedIds canon_reserved_ids(const RdfDataset& dataset);

// Classification of quads, reifier rows and annotation rows into records, for the flat view
// (`flatten` on) or the overlay. A row that yields no record is dropped (its statement is
// written by another row). Construction looks up `rdf:reifies` and the reserved ids; a dataset
// holding reifier rows without `rdf:reifies` is a broken invariant of the builder (internal
// error "broken invariant: {n} reifier row(s) stored but `rdf:reifies` was never interned
// ...").
class CanonClassifier {
 public:
  CanonClassifier(const RdfDataset& dataset, bool flatten);

  std::optional<CanonRecord> quad(const QuadRow& quad) const;
  std::optional<CanonRecord> reifier(const ReifierRow& row) const;
  std::optional<CanonRecord> annotation(const AnnotationRow& row) const;

  // Classifies every quad (stored order), then every reifier row, then every annotation row,
  // and calls `visit(record)` for each record that is not dropped.
  template <class Visit>
  void for_each_record(Visit&& visit) const {
    for (const QuadRow& q : dataset_.quads()) {
      if (std::optional<CanonRecord> r = quad(q)) visit(*r);
    }
    for (const ReifierRow& row : dataset_.reifiers()) {
      if (std::optional<CanonRecord> r = reifier(row)) visit(*r);
    }
    for (const AnnotationRow& row : dataset_.annotations()) {
      if (std::optional<CanonRecord> r = annotation(row)) visit(*r);
    }
  }

  const CanonReservedIds& reserved() const { return reserved_; }
  TermId rdf_reifies() const { return rdf_reifies_; }

 private:
  bool has_reifier_row(TermId reifier, TermId triple, TermId graph) const;
  bool has_default_annotation(TermId reifier, TermId predicate, TermId object) const;

  const RdfDataset& dataset_;
  bool flatten_;
  CanonReservedIds reserved_;
  TermId rdf_reifies_;
};

// A reserved IRI found in the input: its slot position (0 subject, 1 predicate, 2 object,
// 3 graph; a nested IRI takes the position of its top-level slot) and its text.
struct CanonReservedHit {
  uint8_t position = 0;
  std::string iri;

  friend bool operator==(const CanonReservedHit&, const CanonReservedHit&) = default;
};

// "subject", "predicate", "object" or "graph".
std::string_view canon_position_name(uint8_t position);

// The refusal message for a reserved IRI in the input.
std::string canon_reserved_iri_message(const CanonReservedHit& hit);

// Scans the `Term` slots of a record (and the graph of an `AnnotationMarker`) for reserved
// IRIs, walking triple terms and literal datatypes (`canon_reserved_iri_scan`). Every hit
// competes: it replaces `best` when there is none, when its position is smaller, or when the
// positions are equal and its text is bytewise smaller (a proper prefix smaller).
void canon_reserved_iri_scan(const RdfDataset& dataset, const CanonRecord& record,
                             std::optional<CanonReservedHit>& best);

// The same scan as it runs over canonicalization rows (`rdfc_row_find_reserved_iri`): only the
// first reserved IRI met in each position (walking subject before predicate before object)
// competes.
void rdfc_row_find_reserved_iri(const RdfDataset& dataset, std::optional<CanonReservedHit>& acc,
                                const RdfcRow& row);

// The least reserved IRI carried by any input term: every term of every quad (subject,
// predicate, object, graph), reifier row (reifier as subject, triple term as object, graph) and
// annotation row (reifier as subject, predicate, object, graph), walked through triple terms
// and literal datatypes. Canonical output refuses an input with a hit before classifying rows.
std::optional<CanonReservedHit> canon_input_reserved_iri(const RdfDataset& dataset);

// The blank nodes of a canonicalization and the records that mention each: every blank node
// registered, ascending by TermId, and per blank node its records in registration order, each
// record at most once per blank node.
class BlankRecordIndex {
 public:
  // Records `record` under `blank`, creating the blank node's list when it has none.
  void add(TermId blank, const CanonRecord& record);

  bool contains(TermId blank) const { return slot_.contains(blank); }
  // The records of `blank`; empty for a blank node never registered.
  std::span<const CanonRecord> records(TermId blank) const;
  // Every registered blank node, ascending.
  std::vector<TermId> blanks() const;
  size_t size() const { return lists_.size(); }

 private:
  hash::FlatHashMap<TermId, uint32_t> slot_;
  std::vector<TermId> ids_;
  std::vector<std::vector<CanonRecord>> lists_;
};

// The recording context of one row: the index, the row and the blank nodes already recorded
// for it.
struct RdfcBlankRecording {
  const RdfDataset& dataset;
  BlankRecordIndex& index;
  const CompositeLiteralLabels* composite = nullptr;
  RdfcRow row;
  lex::SmallVector<TermId, 8> recorded;
};

// Records blank node `blank` for the context's row (`rdfc_blank_record`): at most once per row.
void rdfc_blank_record(RdfcBlankRecording& context, TermId blank);

// Records every blank node that `row` mentions (`rdfc_row_collect_blank_nodes`): slots
// subject, predicate, object, graph in order (skipping fixed IRI text and a graph of 0), blank
// nodes nested in triple terms and named inside composite literals included.
void rdfc_row_collect_blank_nodes(RdfcBlankRecording& context, const RdfcRow& row);

// Registers `record` under every blank node it mentions (`canon_record_register`).
void canon_record_register(const RdfDataset& dataset, BlankRecordIndex& index,
                           const CanonRecord& record,
                           const CompositeLiteralLabels* composite = nullptr);

// Appends one N-Quads line for `record` under `mode` (`canon_record_line`): the slots separated
// by single spaces (none for an absent graph), then " ." and a line feed. Internal errors:
// "validated predicates are IRIs" for a `Term` predicate that is not an IRI, and those of
// `canon_term_write`.
void canon_record_line(const RdfDataset& dataset, const CanonRecord& record, const LabelMode& mode,
                       std::string& out, const CompositeLiteralLabels* composite = nullptr);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_CANON_STATEMENT_RECORDS_H_
