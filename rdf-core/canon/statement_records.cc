#include "rdf-core/canon/statement_records.h"

#include <algorithm>
#include <string>

#include "base/internal_failure.h"
#include "lex/walk.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/dataset/reifier_statements.h"

namespace korvan::rdf_core {
namespace {

// Whether the term table holds any IRI of the reserved namespace. Without one no row can carry
// a reserved IRI, and the row walk is skipped.
bool table_has_reserved_iri(const TermTable& terms) {
  const std::string_view arena = terms.arena();
  for (const InternedTerm& row : terms.rows()) {
    if (!row.is_iri()) continue;
    const StrRange text = row.iri();
    if (text.len >= kCanonReservedPrefix.size() &&
        canon_is_reserved_iri(arena.substr(text.offset, kCanonReservedPrefix.size()))) {
      return true;
    }
  }
  return false;
}

// The first reserved IRI met by a depth-first walk of `root` (the term, a triple term's subject,
// predicate and object, a literal's datatype), or nothing.
std::optional<std::string_view> first_reserved_iri(const TermTable& terms, TermId root) {
  lex::WalkStack<TermId, 16> stack;
  stack.push(root);
  while (std::optional<TermId> id = stack.pop()) {
    const TermView view = terms.get(*id);
    switch (view.kind) {
      case TermKind::Iri:
        if (canon_is_reserved_iri(view.text)) return view.text;
        break;
      case TermKind::Literal:
        stack.push(view.datatype);
        break;
      case TermKind::Blank:
        break;
      case TermKind::Triple:
        stack.push(view.o);
        stack.push(view.p);
        stack.push(view.s);
        break;
    }
  }
  return std::nullopt;
}

struct Offence {
  QuadPosition position;
  std::string_view iri;
};

// Walks the four positions of one row (0 for a position the row does not fill) and keeps the
// least offence in `best`.
void scan_row(const TermTable& terms, const std::array<TermId, 4>& ids,
              std::optional<Offence>& best) {
  for (uint8_t at = 0; at < 4; ++at) {
    if (ids[at] == kNoTerm) continue;
    const std::optional<std::string_view> iri = first_reserved_iri(terms, ids[at]);
    if (!iri) continue;
    const QuadPosition position = static_cast<QuadPosition>(at);
    if (!best || position < best->position || (position == best->position && *iri < best->iri)) {
      best = Offence{position, *iri};
    }
  }
}

}  // namespace

std::array<CanonSlot, 4> canon_record_slots(const CanonRecord& r) {
  auto term = [](TermId id) { return CanonSlot{CanonSlotKind::Term, id, {}}; };
  const CanonSlot graph =
      r.graph == kNoTerm ? CanonSlot{CanonSlotKind::Absent, kNoTerm, {}} : term(r.graph);
  switch (r.kind) {
    case CanonRecordKind::Quad:
      return {term(r.subject), term(r.predicate), term(r.object), graph};
    case CanonRecordKind::Reifier:
      return {term(r.subject), CanonSlot{CanonSlotKind::IriText, kNoTerm, kCanonReservedReifies},
              term(r.object), graph};
    case CanonRecordKind::Annotation:
      return {term(r.subject), term(r.predicate), term(r.object),
              CanonSlot{CanonSlotKind::AnnotationMarker, r.graph, {}}};
  }
  base::throw_internal_failure("a canonicalization record has one of three kinds");
}

std::vector<CanonRecord> canon_records(const RdfDataset& dataset, bool flat_view) {
  const TermId rdf_reifies = rdf_dataset_reifies_id(dataset);
  std::vector<CanonRecord> records;
  records.reserve(dataset.quad_count() + dataset.reifiers().size() + dataset.annotations().size());
  for (const QuadRow& q : dataset.quads()) {
    records.push_back(CanonRecord{CanonRecordKind::Quad, q.s, q.p, q.o, q.g});
  }
  for (const ReifierRow& row : dataset.reifiers()) {
    if (!flat_view) {
      records.push_back(
          CanonRecord{CanonRecordKind::Reifier, row.reifier, kNoTerm, row.triple, row.graph});
      continue;
    }
    const QuadRow asserted{row.reifier, rdf_reifies, row.triple, row.graph};
    if (rdf_dataset_contains_quad(dataset, asserted)) continue;
    records.push_back(
        CanonRecord{CanonRecordKind::Quad, row.reifier, rdf_reifies, row.triple, row.graph});
  }
  for (const AnnotationRow& row : dataset.annotations()) {
    const CanonRecordKind kind = flat_view ? CanonRecordKind::Quad : CanonRecordKind::Annotation;
    if (flat_view && rdf_dataset_contains_quad(
                         dataset, QuadRow{row.reifier, row.predicate, row.object, row.graph})) {
      continue;
    }
    records.push_back(CanonRecord{kind, row.reifier, row.predicate, row.object, row.graph});
  }
  return records;
}

std::optional<CanonError> canon_reserved_refusal(const RdfDataset& dataset) {
  const TermTable& terms = dataset.terms();
  if (!table_has_reserved_iri(terms)) return std::nullopt;
  std::optional<Offence> best;
  for (const QuadRow& q : dataset.quads()) scan_row(terms, {q.s, q.p, q.o, q.g}, best);
  for (const ReifierRow& r : dataset.reifiers()) {
    scan_row(terms, {r.reifier, kNoTerm, r.triple, r.graph}, best);
  }
  for (const AnnotationRow& a : dataset.annotations()) {
    scan_row(terms, {a.reifier, a.predicate, a.object, a.graph}, best);
  }
  if (!best) return std::nullopt;
  return CanonError::reserved_iri(std::string(best->iri), best->position);
}

void canon_record_blanks(const RdfDataset& dataset, const CanonRecord& record,
                         const CompositeLiteralLabels* composite,
                         lex::SmallVector<TermId, 8>& out) {
  out.clear();
  const TermTable& terms = dataset.terms();
  auto add = [&out](TermId blank) {
    if (std::find(out.begin(), out.end(), blank) == out.end()) out.push_back(blank);
  };
  lex::WalkStack<TermId, 16> stack;
  for (const CanonSlot& slot : canon_record_slots(record)) {
    if (slot.id == kNoTerm) continue;  // fixed texts, an absent or default graph
    stack.push(slot.id);
    while (std::optional<TermId> id = stack.pop()) {
      const TermView view = terms.get(*id);
      switch (view.kind) {
        case TermKind::Blank:
          add(*id);
          break;
        case TermKind::Literal:
          if (composite != nullptr) {
            for (TermId b : rdf_dataset_cdt_blank_ids(terms, view.text, view.datatype, composite)) {
              add(b);
            }
          }
          break;
        case TermKind::Iri:
          break;
        case TermKind::Triple:
          stack.push(view.o);
          stack.push(view.p);
          stack.push(view.s);
          break;
      }
    }
  }
}

}  // namespace korvan::rdf_core
