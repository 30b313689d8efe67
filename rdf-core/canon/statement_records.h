// Canonicalization records: the quads, reifier rows and annotation rows of a frozen dataset as
// one kind of record, ready to be hashed and written as N-Quads lines.
//
// RDFC-1.0 works on quads; a frozen dataset also keeps a reifier table and an annotation table
// beside its quads. They are presented to canonicalization in one of two modes:
//
//  - the overlay writes a reifier row (r, t, g) as the line "r <urn:korvan:rdfc:reifies> t g"
//    and an annotation row (r, p, o, g) as "r p o <urn:korvan:rdfc:annotation> g" (g left out
//    when it is the default graph), so the statement layer takes part in the canonical identity
//    of a dataset without being confused with its asserted quads;
//  - the flat view writes them as the plain RDF 1.2 quads they stand for, (r, rdf:reifies, t, g)
//    and (r, p, o, g), each left out when the dataset asserts the same quad anyway.
//
// The namespace "urn:korvan:rdfc:" belongs to the overlay. An input that carries an IRI of it
// anywhere (in any position of a row, inside a triple term, as a literal's datatype) is refused
// before anything is hashed (`canon_reserved_refusal`): reading it back through the overlay
// would silently move or merge its statements.
//
//   if (auto refused = canon_reserved_refusal(dataset)) return std::unexpected(*refused);
//   for (const CanonRecord& r : canon_records(dataset, /*flat_view=*/true)) ...
#ifndef KORVAN_RDF_CORE_CANON_STATEMENT_RECORDS_H_
#define KORVAN_RDF_CORE_CANON_STATEMENT_RECORDS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "lex/small_vector.h"
#include "rdf-core/canon/canon_error.h"
#include "rdf-core/composite_literals/composite_labels.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

// The reserved vocabulary of the overlay.
inline constexpr std::string_view kCanonReservedPrefix = "urn:korvan:rdfc:";
inline constexpr std::string_view kCanonReservedReifies = "urn:korvan:rdfc:reifies";
inline constexpr std::string_view kCanonReservedAnnotation = "urn:korvan:rdfc:annotation";

// Whether an IRI lies in the reserved namespace: at least 16 bytes whose first 16 are the
// reserved prefix (the bare prefix counts; "urn:korvan:rdfc" without the colon does not).
constexpr bool canon_is_reserved_iri(std::string_view iri) {
  return iri.size() >= kCanonReservedPrefix.size() &&
         iri.substr(0, kCanonReservedPrefix.size()) == kCanonReservedPrefix;
}

enum class CanonRecordKind : uint8_t {
  Quad,        // subject predicate object [graph]
  Reifier,     // subject (the reifier) <urn:korvan:rdfc:reifies> object (the triple term) [graph]
  Annotation,  // subject predicate object <urn:korvan:rdfc:annotation> [graph]
};

// One record: a kind and four term ids (graph 0: the default graph; predicate 0 for
// `Reifier`, whose predicate is the fixed reserved IRI).
struct CanonRecord {
  CanonRecordKind kind = CanonRecordKind::Quad;
  TermId subject = kNoTerm;
  TermId predicate = kNoTerm;
  TermId object = kNoTerm;
  TermId graph = kNoTerm;

  friend bool operator==(const CanonRecord&, const CanonRecord&) = default;
};

// One position of a written line.
enum class CanonSlotKind : uint8_t {
  Term,              // `id`, written as that term
  IriText,           // `iri`, written in angle brackets
  AnnotationMarker,  // the annotation IRI, then " " and term `id` when `id` is not 0
  Absent,            // nothing, and no separating space
};

struct CanonSlot {
  CanonSlotKind kind = CanonSlotKind::Absent;
  TermId id = kNoTerm;
  std::string_view iri;
};

// The four slots of a record: subject, predicate, object, graph.
std::array<CanonSlot, 4> canon_record_slots(const CanonRecord& record);

// The records of `dataset` in one mode, in record order: the quad rows (in the dataset's SPOG
// order), then the reifier rows, then the annotation rows, each in table order. The overlay
// gives every row its record; the flat view leaves out a reifier or annotation row whose quad
// the dataset asserts in the row's graph. A dataset with reifier rows but without `rdf:reifies`
// is a broken invariant of its builder (internal error "broken invariant: {n} reifier row(s)
// stored but `rdf:reifies` was never interned ...").
std::vector<CanonRecord> canon_records(const RdfDataset& dataset, bool flat_view);

// The refusal of an input that carries an IRI of the reserved namespace, or nothing. Every term
// of every row is walked (a reifier row as subject, object and graph; an annotation row as
// subject, predicate, object and graph): the term itself, the parts of a triple term at any
// depth (subject, predicate, object) and a literal's datatype; blank nodes and the lexical forms
// of composite literals are not examined. The first reserved IRI a position's walk meets is that
// position's offence; of all offences the one at the lowest position survives, then the
// bytewise least IRI, so the answer does not depend on the order of the rows.
std::optional<CanonError> canon_reserved_refusal(const RdfDataset& dataset);

// The distinct blank nodes a record holds, in order of first occurrence: in the subject,
// predicate, object and graph slots, nested in triple terms at any depth, and named inside
// composite literals (when `composite` reads them).
void canon_record_blanks(const RdfDataset& dataset, const CanonRecord& record,
                         const CompositeLiteralLabels* composite, lex::SmallVector<TermId, 8>& out);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_CANON_STATEMENT_RECORDS_H_
