#include "rdf-core/canon/statement_records.h"

#include <algorithm>

#include "base/internal_failure.h"
#include "lex/escape/ntriples_escape.h"
#include "lex/walk.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/dataset/reifier_statements.h"
#include "rdf-core/terms/term_fold.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core {
namespace {

bool is_iri_or_blank(const TermTable& terms, TermId id) {
  const TermKind kind = terms.row(id).kind();
  return kind == TermKind::Iri || kind == TermKind::Blank;
}

// An arena span, checked against the arena.
std::string_view checked_text(const TermTable& terms, StrRange range) {
  const std::string_view arena = terms.arena();
  if (range.offset > arena.size() || range.len > arena.size() - range.offset) {
    base::throw_internal_failure("a term's text lies outside the term arena");
  }
  return arena.substr(range.offset, range.len);
}

// Walks the terms reachable from `root` (subject before predicate before object in triple
// terms, a literal's datatype) and calls `on_reserved(text)` for every reserved IRI met; a
// false answer ends the walk.
template <class OnReserved>
void walk_reserved_iris(const TermTable& terms, TermId root, OnReserved&& on_reserved) {
  lex::WalkStack<TermId, 16> stack;
  stack.push(root);
  while (std::optional<TermId> id = stack.pop()) {
    const InternedTerm& row = terms.row(*id);
    switch (row.kind()) {
      case TermKind::Iri: {
        const std::string_view text = checked_text(terms, row.iri());
        if (canon_is_reserved_iri(text) && !on_reserved(text)) return;
        break;
      }
      case TermKind::Literal: {
        const InternedLiteral literal = row.literal();
        checked_text(terms, literal.lexical_form);
        if (literal.language) checked_text(terms, *literal.language);
        stack.push(literal.datatype);
        break;
      }
      case TermKind::Blank:
        break;
      case TermKind::Triple:
        stack.push(row.o());
        stack.push(row.p());
        stack.push(row.s());
        break;
    }
  }
}

bool hit_is_better(uint8_t position, std::string_view iri,
                   const std::optional<CanonReservedHit>& best) {
  return !best || position < best->position ||
         (position == best->position && iri < std::string_view(best->iri));
}

// The term ids a record's scanned slots hold, by position; 0 for a slot that is not scanned.
std::array<TermId, 4> scanned_terms(const CanonRecord& record) {
  std::array<TermId, 4> ids{};
  const std::array<CanonSlot, 4> slots = canon_record_slots(record);
  for (size_t i = 0; i < 4; ++i) {
    if (slots[i].kind == CanonSlotKind::Term || slots[i].kind == CanonSlotKind::AnnotationMarker) {
      ids[i] = slots[i].id;
    }
  }
  return ids;
}

// Whether the term table holds any IRI of the reserved namespace. Without one no term can
// carry a reserved IRI, and the row scan is skipped.
bool table_has_reserved_iri(const TermTable& terms) {
  for (const InternedTerm& row : terms.rows()) {
    if (row.is_iri() && canon_is_reserved_iri(checked_text(terms, row.iri()))) return true;
  }
  return false;
}

}  // namespace

std::array<CanonSlot, 4> canon_record_slots(const CanonRecord& r) {
  const CanonSlot graph = r.graph == kNoTerm ? CanonSlot{CanonSlotKind::Absent, kNoTerm, {}}
                                             : CanonSlot{CanonSlotKind::Term, r.graph, {}};
  auto term = [](TermId id) { return CanonSlot{CanonSlotKind::Term, id, {}}; };
  auto text = [](std::string_view iri) { return CanonSlot{CanonSlotKind::IriText, kNoTerm, iri}; };
  switch (r.kind) {
    case CanonRecordKind::Plain:
      return {term(r.t0), term(r.t1), term(r.t2), graph};
    case CanonRecordKind::ReifierOverlay:
      return {term(r.t0), text(kCanonReservedReifies), term(r.t1), graph};
    case CanonRecordKind::AnnotationOverlay:
      return {term(r.t0), term(r.t1), term(r.t2),
              CanonSlot{CanonSlotKind::AnnotationMarker, r.graph, {}}};
    case CanonRecordKind::ReifiesText:
      return {term(r.t0), text(kRdfReifies), term(r.t1), graph};
  }
  base::throw_internal_failure("a canonical record has one of four kinds");
}

CanonReservedIds canon_reserved_ids(const RdfDataset& dataset) {
  return {rdf_dataset_find_iri(dataset.terms(), kCanonReservedReifies),
          rdf_dataset_find_iri(dataset.terms(), kCanonReservedAnnotation)};
}

// ---- Classification ----------------------------------------------------------------------

CanonClassifier::CanonClassifier(const RdfDataset& dataset, bool flatten)
    : dataset_(dataset),
      flatten_(flatten),
      reserved_(canon_reserved_ids(dataset)),
      rdf_reifies_(rdf_dataset_reifies_id(dataset)) {}

bool CanonClassifier::has_reifier_row(TermId reifier, TermId triple, TermId graph) const {
  const std::span<const ReifierRow> rows = dataset_.reifiers();
  return std::binary_search(rows.begin(), rows.end(), ReifierRow{reifier, triple, graph});
}

bool CanonClassifier::has_default_annotation(TermId reifier, TermId predicate,
                                             TermId object) const {
  const std::span<const AnnotationRow> rows = dataset_.annotations();
  return std::binary_search(rows.begin(), rows.end(),
                            AnnotationRow{reifier, predicate, object, kNoTerm});
}

std::optional<CanonRecord> CanonClassifier::quad(const QuadRow& q) const {
  const TermTable& terms = dataset_.terms();
  if (reserved_.reifies != kNoTerm && q.p == reserved_.reifies && is_iri_or_blank(terms, q.s) &&
      terms.row(q.o).is_triple()) {
    if (rdf_reifies_ != kNoTerm && has_reifier_row(q.s, q.o, q.g)) return std::nullopt;
    if (!flatten_) return CanonRecord{CanonRecordKind::ReifierOverlay, q.g, q.s, q.o, 0};
    if (rdf_reifies_ != kNoTerm &&
        rdf_dataset_contains_quad(dataset_, QuadRow{q.s, rdf_reifies_, q.o, q.g})) {
      return std::nullopt;
    }
    return CanonRecord{CanonRecordKind::ReifiesText, q.g, q.s, q.o, 0};
  }
  if (reserved_.annotation != kNoTerm && q.g == reserved_.annotation &&
      is_iri_or_blank(terms, q.s) && terms.row(q.p).is_iri()) {
    if (has_default_annotation(q.s, q.p, q.o)) return std::nullopt;
    if (!flatten_) return CanonRecord{CanonRecordKind::AnnotationOverlay, kNoTerm, q.s, q.p, q.o};
    if (rdf_dataset_contains_quad(dataset_, QuadRow{q.s, q.p, q.o, kNoTerm})) {
      return std::nullopt;
    }
    return CanonRecord{CanonRecordKind::Plain, kNoTerm, q.s, q.p, q.o};
  }
  return CanonRecord{CanonRecordKind::Plain, q.g, q.s, q.p, q.o};
}

std::optional<CanonRecord> CanonClassifier::reifier(const ReifierRow& row) const {
  if (!flatten_) {
    return CanonRecord{CanonRecordKind::ReifierOverlay, row.graph, row.reifier, row.triple, 0};
  }
  if (rdf_dataset_contains_quad(dataset_,
                                QuadRow{row.reifier, rdf_reifies_, row.triple, row.graph})) {
    return std::nullopt;
  }
  return CanonRecord{CanonRecordKind::Plain, row.graph, row.reifier, rdf_reifies_, row.triple};
}

std::optional<CanonRecord> CanonClassifier::annotation(const AnnotationRow& row) const {
  if (!flatten_) {
    return CanonRecord{CanonRecordKind::AnnotationOverlay, row.graph, row.reifier, row.predicate,
                       row.object};
  }
  if (rdf_dataset_contains_quad(dataset_,
                                QuadRow{row.reifier, row.predicate, row.object, row.graph})) {
    return std::nullopt;
  }
  return CanonRecord{CanonRecordKind::Plain, row.graph, row.reifier, row.predicate, row.object};
}

// ---- Reserved IRIs -----------------------------------------------------------------------

std::string_view canon_position_name(uint8_t position) {
  switch (position) {
    case 0:
      return "subject";
    case 1:
      return "predicate";
    case 2:
      return "object";
    default:
      return "graph";
  }
}

std::string canon_reserved_iri_message(const CanonReservedHit& hit) {
  std::string out = "the dataset carries the reserved IRI <";
  out += hit.iri;
  out += "> in the ";
  out += canon_position_name(hit.position);
  out +=
      " position; <urn:korvan:rdfc:\u2026> is reserved by canonicalization profile korvan-rdfc12 "
      "v2 for the RDF 1.2 overlay and cannot appear in an input dataset";
  return out;
}

void canon_reserved_iri_scan(const RdfDataset& dataset, const CanonRecord& record,
                             std::optional<CanonReservedHit>& best) {
  const std::array<TermId, 4> ids = scanned_terms(record);
  for (uint8_t position = 0; position < 4; ++position) {
    if (ids[position] == kNoTerm) continue;
    walk_reserved_iris(dataset.terms(), ids[position], [&](std::string_view iri) {
      if (hit_is_better(position, iri, best)) best = CanonReservedHit{position, std::string(iri)};
      return true;
    });
  }
}

void rdfc_row_find_reserved_iri(const RdfDataset& dataset, std::optional<CanonReservedHit>& acc,
                                const RdfcRow& row) {
  const std::array<TermId, 4> ids = scanned_terms(row);
  for (uint8_t position = 0; position < 4; ++position) {
    if (ids[position] == kNoTerm) continue;
    walk_reserved_iris(dataset.terms(), ids[position], [&](std::string_view iri) {
      if (hit_is_better(position, iri, acc)) acc = CanonReservedHit{position, std::string(iri)};
      return false;  // the first reserved IRI of a position is the only one that competes
    });
  }
}

std::optional<CanonReservedHit> canon_input_reserved_iri(const RdfDataset& dataset) {
  std::optional<CanonReservedHit> best;
  if (!table_has_reserved_iri(dataset.terms())) return best;
  for (const QuadRow& q : dataset.quads()) {
    canon_reserved_iri_scan(dataset, CanonRecord{CanonRecordKind::Plain, q.g, q.s, q.p, q.o}, best);
  }
  for (const ReifierRow& r : dataset.reifiers()) {
    canon_reserved_iri_scan(
        dataset, CanonRecord{CanonRecordKind::ReifierOverlay, r.graph, r.reifier, r.triple, 0},
        best);
  }
  for (const AnnotationRow& a : dataset.annotations()) {
    canon_reserved_iri_scan(
        dataset,
        CanonRecord{CanonRecordKind::AnnotationOverlay, a.graph, a.reifier, a.predicate, a.object},
        best);
  }
  return best;
}

// ---- Blank-node registration -------------------------------------------------------------

void BlankRecordIndex::add(TermId blank, const CanonRecord& record) {
  auto [it, inserted] = slot_.try_emplace(blank, static_cast<uint32_t>(lists_.size()));
  if (inserted) {
    ids_.push_back(blank);
    lists_.emplace_back();
  }
  lists_[it->second].push_back(record);
}

std::span<const CanonRecord> BlankRecordIndex::records(TermId blank) const {
  auto found = slot_.find(blank);
  if (found == slot_.end()) return {};
  return lists_[found->second];
}

std::vector<TermId> BlankRecordIndex::blanks() const {
  std::vector<TermId> sorted = ids_;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

void rdfc_blank_record(RdfcBlankRecording& context, TermId blank) {
  if (std::find(context.recorded.begin(), context.recorded.end(), blank) !=
      context.recorded.end()) {
    return;
  }
  context.recorded.push_back(blank);
  context.index.add(blank, context.row);
}

void rdfc_row_collect_blank_nodes(RdfcBlankRecording& context, const RdfcRow& row) {
  context.row = row;
  context.recorded.clear();
  const TermTable& terms = context.dataset.terms();
  for (const CanonSlot& slot : canon_record_slots(row)) {
    if (slot.id == kNoTerm ||
        (slot.kind != CanonSlotKind::Term && slot.kind != CanonSlotKind::AnnotationMarker)) {
      continue;
    }
    term_fold_total<TermId, uint8_t>(
        slot.id,
        [&](TermId id) -> FoldEnter<TermId, uint8_t> {
          const TermView view = terms.get(id);
          switch (view.kind) {
            case TermKind::Blank:
              rdfc_blank_record(context, id);
              break;
            case TermKind::Literal:
              for (TermId b :
                   rdf_dataset_cdt_blank_ids(terms, view.text, view.datatype, context.composite)) {
                rdfc_blank_record(context, b);
              }
              break;
            case TermKind::Iri:
              break;
            case TermKind::Triple:
              return FoldEnter<TermId, uint8_t>::descend(view.s, view.p, view.o);
          }
          return FoldEnter<TermId, uint8_t>::leaf(0);
        },
        [](TermId, uint8_t, uint8_t, uint8_t) -> std::expected<uint8_t, NeverStops> { return 0; });
  }
  context.recorded.clear();
}

void canon_record_register(const RdfDataset& dataset, BlankRecordIndex& index,
                           const CanonRecord& record, const CompositeLiteralLabels* composite) {
  RdfcBlankRecording context{dataset, index, composite, record, {}};
  rdfc_row_collect_blank_nodes(context, record);
}

// ---- Lines -------------------------------------------------------------------------------

void canon_record_line(const RdfDataset& dataset, const CanonRecord& record, const LabelMode& mode,
                       std::string& out, const CompositeLiteralLabels* composite) {
  const std::array<CanonSlot, 4> slots = canon_record_slots(record);
  for (size_t i = 0; i < slots.size(); ++i) {
    const CanonSlot& slot = slots[i];
    if (slot.kind == CanonSlotKind::Absent) continue;
    if (i > 0) out += ' ';
    switch (slot.kind) {
      case CanonSlotKind::Term:
        if (i == 1 && !dataset.terms().row(slot.id).is_iri()) {
          base::throw_internal_failure("validated predicates are IRIs");
        }
        canon_term_write(dataset, slot.id, mode, out, composite);
        break;
      case CanonSlotKind::IriText:
        lex::write_iri_ref_escaped(slot.iri, out);
        break;
      case CanonSlotKind::AnnotationMarker:
        if (i == 1) {
          base::throw_internal_failure("the annotation-graph marker is never a predicate slot");
        }
        lex::write_iri_ref_escaped(kCanonReservedAnnotation, out);
        if (slot.id != kNoTerm) {
          out += ' ';
          canon_term_write(dataset, slot.id, mode, out, composite);
        }
        break;
      case CanonSlotKind::Absent:
        break;
    }
  }
  out += " .\n";
}

}  // namespace korvan::rdf_core
