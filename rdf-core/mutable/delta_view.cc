#include "rdf-core/mutable/delta_view.h"

#include <algorithm>
#include <string>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "base/try.h"
#include "lex/walk.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/dataset/spog_order.h"
#include "rdf-core/terms/term_fold.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core {
namespace {

// The delta terms reachable from the state's live inserted rows (with literal datatypes and
// triple-term parts). Delta terms that only removed rows or refused edits left behind are not
// counted, so they never hold a store against its term limit.
uint64_t live_delta_terms(const MutableDatasetState& state) {
  const uint32_t b = state.base_term_count();
  std::vector<bool> seen(state.delta_terms().size() + 1, false);
  uint64_t count = 0;
  lex::WalkStack<uint32_t, 32> work;
  auto visit = [&](uint32_t id) {
    if (id <= b || seen[id - b]) return;
    seen[id - b] = true;
    ++count;
    work.push(id);
  };
  for (const QuadRow& row : state.inserted_slots()) {
    if (row.s == 0) continue;
    visit(row.s);
    visit(row.p);
    visit(row.o);
    if (row.g != 0) visit(row.g);
    while (std::optional<uint32_t> id = work.pop()) {
      const TermView v = state.term_view(*id);
      if (v.kind == TermKind::Literal) visit(v.datatype);
      if (v.kind == TermKind::Triple) {
        visit(v.s);
        visit(v.p);
        visit(v.o);
      }
    }
  }
  return count;
}

// Copies terms of the state (ids of its one id space) into a new term table, each once, in the
// order an interning builder would meet them: a literal's datatype before the literal, a triple
// term's parts (subject, predicate, object) before the triple term. Distinct state ids name
// distinct terms, so rows are appended without probing and the index is built once at the end.
class StateImport {
 public:
  explicit StateImport(const MutableDatasetState& state)
      : state_(state), delta_memo_(state.delta_terms().size() + 1, kNoTerm), origins_(1, 0) {}

  TermId operator()(uint32_t id) {
    if (TermId known = memo(id)) return known;
    using Enter = FoldEnter<uint32_t, TermId>;
    return term_fold_total<uint32_t, TermId>(
        id,
        [&](uint32_t part) -> Enter {
          if (TermId known = memo(part)) return Enter::leaf(known);
          TermView v = state_.term_view(part);
          switch (v.kind) {
            case TermKind::Iri:
            case TermKind::Blank:
              break;
            case TermKind::Literal: {
              if (state_.term_view(v.datatype).kind != TermKind::Iri) {
                base::throw_internal_failure(
                    "internal error: entered unreachable code: a literal datatype must resolve to "
                    "an IRI");
              }
              v.datatype = (*this)(v.datatype);
              break;
            }
            case TermKind::Triple:
              return Enter::descend(v.s, v.p, v.o);
          }
          return Enter::leaf(append(part, v));
        },
        [&](uint32_t triple, TermId s, TermId p, TermId o) -> std::expected<TermId, NeverStops> {
          return append(triple, TermView::triple(s, p, o));
        });
  }

  TermTable& table() { return table_; }
  // The state id each new id was copied from, indexed by the new id.
  const std::vector<uint32_t>& origins() const { return origins_; }

 private:
  TermId memo(uint32_t id) const {
    if (id > state_.base_term_count()) return delta_memo_[id - state_.base_term_count()];
    auto it = base_memo_.find(id);
    return it == base_memo_.end() ? kNoTerm : it->second;
  }
  TermId append(uint32_t id, const TermView& view) {
    const TermId imported = table_.append_unique(view);
    if (id > state_.base_term_count()) {
      delta_memo_[id - state_.base_term_count()] = imported;
    } else {
      base_memo_.try_emplace(id, imported);
    }
    origins_.push_back(id);
    return imported;
  }

  const MutableDatasetState& state_;
  TermTable table_;
  std::vector<TermId> delta_memo_;
  hash::FlatHashMap<uint32_t, TermId> base_memo_;
  std::vector<uint32_t> origins_;
};

// Whether base term `s` has a reifier row in base graph `g` whose statement is not suppressed.
bool base_live_reifier(const RdfDataset& base, TermId reifies, const QuadRowSet& suppressed,
                       TermId s, TermId g) {
  ReifiesCursor cursor = rdf_dataset_reifies_cursor_for(base, s);
  for (size_t i = cursor.position; i < cursor.rows.size(); ++i) {
    const ReifierRow& row = cursor.rows[i];
    if (row.reifier != s) break;
    if (row.graph != g) continue;
    if (!quad_row_set_contains(suppressed, QuadRow{row.reifier, reifies, row.triple, row.graph})) {
      return true;
    }
  }
  return false;
}

// One bit per base quad, set for the quads in `suppressed`; empty when there are none.
std::shared_ptr<const std::vector<uint64_t>> suppressed_quad_bits(const RdfDataset& base,
                                                                  const QuadRowSet& suppressed) {
  const std::span<const QuadRow> quads = base.quads();
  if (suppressed.empty() || quads.empty()) return std::make_shared<const std::vector<uint64_t>>();
  auto bits = std::make_shared<std::vector<uint64_t>>((quads.size() + 63) / 64, 0);
  bool any = false;
  auto mark = [&](size_t i) {
    (*bits)[i >> 6] |= uint64_t{1} << (i & 63);
    any = true;
  };
  if (suppressed.size() * 32 < quads.size()) {
    // Few rows: a binary search each.
    for (const QuadRow& row : suppressed) {
      auto it = std::lower_bound(quads.begin(), quads.end(), row);
      if (it != quads.end() && *it == row) mark(static_cast<size_t>(it - quads.begin()));
    }
  } else {
    // Many: sorted, then merged with the sorted quad table.
    std::vector<QuadRow> rows(suppressed.begin(), suppressed.end());
    std::sort(rows.begin(), rows.end());
    size_t i = 0;
    for (const QuadRow& row : rows) {
      while (i < quads.size() && quads[i] < row) ++i;
      if (i == quads.size()) break;
      if (quads[i] == row) mark(i);
    }
  }
  if (!any) return std::make_shared<const std::vector<uint64_t>>();
  return bits;
}


const LocalSlot& term_ref(const std::vector<LocalSlot>& refs, uint32_t id) {
  if (id == 0 || id > refs.size()) delta_view_missing_term_ref(refs.size(), id);
  return refs[id - 1];
}

}  // namespace

[[nodiscard]] std::expected<DeltaView, lex::RdfDiagnostic> delta_view_build(
    const MutableDatasetState& state, const ViewRetentionLimits& limits) {
  const RdfDataset& base = *state.base();
  const uint32_t b = state.base_term_count();
  DeltaViewStats& materialization = state.materialization();

  // First admission, before any work: live delta terms and rows on top of the base.
  ViewRetentionCounts first;
  first.sources = 2;
  first.terms = saturating_add(base.term_count(), live_delta_terms(state));
  first.rows = saturating_add(view_dataset_rows(base), state.change_size().inserted);
  first.payload_bytes = view_dataset_payload_bytes(base);
  first.auxiliary_bytes = saturating_mul(64, state.suppressed_rows().size());
  KORVAN_TRY(view_retention_check(limits, first));

  // Declaration rows: predicate rdf:reifies, object a triple term.
  uint32_t reifies = state.base_reifies();
  if (reifies == kNoTerm) {
    if (TermId d = state.delta_terms().find(TermView::iri(kRdfReifies))) reifies = b + d;
  }
  auto is_declaration = [&](const QuadRow& row) {
    return reifies != 0 && row.p == reifies && state.term_view(row.o).kind == TermKind::Triple;
  };
  hash::FlatHashSet<uint64_t> declared;  // (graph << 32) | reifier
  for (const QuadRow& row : state.inserted_slots()) {
    if (row.s != 0 && is_declaration(row)) declared.insert(uint64_t{row.g} << 32 | row.s);
  }

  // The delta dataset. Every inserted row was checked when it was added (positions, IRIs,
  // literal shapes, nesting) and the base was validated when it was frozen, so validation could
  // find nothing here and the builder is frozen directly.
  StateImport import(state);
  std::vector<ReifierRow> new_reifier_rows;
  std::vector<QuadRow> new_quad_rows;
  std::vector<AnnotationRow> new_annotation_rows;
  if (!declared.empty()) {
    for (const QuadRow& row : state.inserted_slots()) {
      if (row.s == 0 || !is_declaration(row)) continue;
      const TermId s = import(row.s);
      const TermId t = import(row.o);
      const TermId g = row.g != 0 ? import(row.g) : kNoTerm;
      import(reifies);  // a builder interns rdf:reifies with its first reifier row
      new_reifier_rows.push_back({s, t, g});
    }
  }
  const QuadRowSet& suppressed = state.suppressed_rows();
  new_quad_rows.reserve(state.change_size().inserted);
  for (const QuadRow& row : state.inserted_slots()) {
    if (row.s == 0 || (!declared.empty() && is_declaration(row))) continue;
    const TermId s = import(row.s);
    const TermId p = import(row.p);
    const TermId o = import(row.o);
    const TermId g = row.g != 0 ? import(row.g) : kNoTerm;
    bool annotation = !declared.empty() && declared.contains(uint64_t{row.g} << 32 | row.s);
    if (!annotation && row.s <= b && row.g <= b && !base.reifiers().empty()) {
      annotation = base_live_reifier(base, state.base_reifies(), suppressed, row.s, row.g);
    }
    if (annotation) {
      new_annotation_rows.push_back({s, p, o, g});
    } else {
      new_quad_rows.push_back({s, p, o, g});
    }
  }
  const std::vector<uint32_t> origins = import.origins();
  RdfDatasetBuilder builder;
  builder.adopt_terms(std::move(import.table()));
  // Inserted rows are distinct, and so are their copies.
  for_each_in_spog_order(
      new_quad_rows,
      base::to_u32_or_fail(builder.terms().size(), "term table exceeds u32::MAX entries"),
      [&](const QuadRow& q) { builder.append_unique_quad(q.s, q.p, q.o, q.g); });
  std::vector<QuadRow>().swap(new_quad_rows);
  for (const ReifierRow& r : new_reifier_rows)
    builder.push_reifier_in_graph(r.reifier, r.triple, r.graph);
  for (const AnnotationRow& a : new_annotation_rows) {
    builder.insert_annotation(a.reifier, a.predicate, a.object, a.graph);
  }
  std::shared_ptr<const RdfDataset> delta = dataset_builder_freeze(std::move(builder));

  // The state's counters.
  materialization.add(DeltaViewStats::kTerms, delta->term_count());
  materialization.add(DeltaViewStats::kRows, view_dataset_rows(*delta));
  materialization.add(DeltaViewStats::kArenaBytes, delta->terms().arena().size());
  materialization.add(DeltaViewStats::kViews, 1);

  DeltaView view;
  view.base = state.base();
  view.delta = delta;
  view.base_reifies = state.base_reifies();
  view.delta_reifies = rdf_dataset_reifies_id(*delta);

  // The suppressed rows, and the base quads among them as positions.
  view.suppressed = std::make_shared<const QuadRowSet>(suppressed);
  view.suppressed_quads = suppressed_quad_bits(base, suppressed);

  // Second admission, with the delta dataset's own figures.
  ViewRetentionCounts second;
  second.sources = 2;
  second.terms = saturating_add(base.term_count(), delta->term_count());
  second.rows = saturating_add(view_dataset_rows(base), view_dataset_rows(*delta));
  second.payload_bytes =
      saturating_add(view_dataset_payload_bytes(base), view_dataset_payload_bytes(*delta));
  second.auxiliary_bytes = saturating_add(
      saturating_mul(72, delta->term_count()),
      saturating_mul(64, saturating_add(view_dataset_rows(*delta), suppressed.size())));
  KORVAN_TRY(view_retention_check(limits, second));
  view.retention = second;

  // Term numbering: a delta term the base holds is named by its base id. Every delta term
  // was copied from a state id, and state ids up to B are exactly the base's terms.
  const TermTable& dt = delta->terms();
  if (origins.size() != dt.size() + 1) {
    base::throw_internal_failure("native term index fits u32: every delta term has its origin");
  }
  auto refs = std::make_shared<std::vector<LocalSlot>>(dt.size());
  auto base_to_delta = std::make_shared<hash::FlatHashMap<uint32_t, uint32_t>>();
  for (uint32_t u = 1; u <= dt.size(); ++u) {
    if (origins[u] <= b) {
      (*refs)[u - 1] = LocalSlot{0, origins[u]};
      base_to_delta->try_emplace(origins[u], u);
    } else {
      (*refs)[u - 1] = LocalSlot{1, u};
    }
  }
  view.term_refs = refs;
  view.base_to_delta = base_to_delta;

  // Rows that can move between layers: the delta's reifiers, and suppressed base reifiers.
  view.delta_has_reifiers = !delta->reifiers().empty();
  for (const QuadRow& row : suppressed) {
    if (view.base_reifies != kNoTerm && row.p == view.base_reifies &&
        std::binary_search(base.reifiers().begin(), base.reifiers().end(),
                           ReifierRow{row.s, row.o, row.g})) {
      view.base_reifiers_suppressed = true;
      break;
    }
  }

  // Delta rows the base already holds, as reifier and annotation rows.
  auto in_base = [&](uint32_t id, LocalSlot& out) {
    out = term_ref(*refs, id);
    return out.origin == 0;
  };
  auto reifier_rows = std::make_shared<QuadRowSet>();
  for (const ReifierRow& r : delta->reifiers()) {
    LocalSlot rs, ts, gs{0, 0};
    if (!in_base(r.reifier, rs) || !in_base(r.triple, ts) || view.base_reifies == kNoTerm) continue;
    if (r.graph != 0 && !in_base(r.graph, gs)) continue;
    if (std::binary_search(base.reifiers().begin(), base.reifiers().end(),
                           ReifierRow{rs.id, ts.id, gs.id})) {
      reifier_rows->insert(QuadRow{r.reifier, view.delta_reifies, r.triple, r.graph});
    }
  }
  auto annotation_rows = std::make_shared<QuadRowSet>();
  for (const AnnotationRow& a : delta->annotations()) {
    LocalSlot ss, ps, os, gs{0, 0};
    if (!in_base(a.reifier, ss) || !in_base(a.predicate, ps) || !in_base(a.object, os)) continue;
    if (a.graph != 0 && !in_base(a.graph, gs)) continue;
    if (std::binary_search(base.annotations().begin(), base.annotations().end(),
                           AnnotationRow{ss.id, ps.id, os.id, gs.id})) {
      annotation_rows->insert(QuadRow{a.reifier, a.predicate, a.object, a.graph});
    }
  }
  view.delta_reifier_rows_in_base = reifier_rows;
  view.delta_annotations_in_base = annotation_rows;

  // The view's own counters.
  view.stats = std::make_shared<DeltaViewStats>();
  view.stats->add(DeltaViewStats::kTerms, delta->term_count());
  view.stats->add(DeltaViewStats::kRows, view_dataset_rows(*delta));
  view.stats->add(DeltaViewStats::kArenaBytes, delta->terms().arena().size());
  uint64_t auxiliary = saturating_mul(16, view.suppressed->size());
  auxiliary = saturating_add(auxiliary, saturating_mul(8, delta->term_count()));
  auxiliary = saturating_add(auxiliary, saturating_mul(8, base_to_delta->size()));
  auxiliary =
      saturating_add(auxiliary, saturating_mul(16, reifier_rows->size() + annotation_rows->size()));
  view.stats->add(DeltaViewStats::kAuxiliaryBytes, auxiliary);
  view.stats->add(DeltaViewStats::kViews, 1);
  materialization.add(DeltaViewStats::kAuxiliaryBytes, view.stats->auxiliary_bytes());
  return view;
}

// ---- Row tests ----

bool delta_view_term_is_reifier(const DeltaView& view, TermId t, LocalSlot g) {
  const RdfDataset& base = *view.base;
  if (g.origin != LocalSlot::kDelta && !base.reifiers().empty()) {
    const TermId graph = g.origin == LocalSlot::kNone ? kNoTerm : g.id;
    if (base_live_reifier(base, view.base_reifies, *view.suppressed, t, graph)) return true;
  }
  const auto found = view.base_to_delta->find(t);
  if (found == view.base_to_delta->end() || view.delta->reifiers().empty()) return false;
  const TermId d = found->second;
  ReifiesCursor cursor = rdf_dataset_reifies_cursor_for(*view.delta, d);
  for (size_t i = cursor.position; i < cursor.rows.size(); ++i) {
    const ReifierRow& row = cursor.rows[i];
    if (row.reifier != d) break;
    if (quad_row_set_contains(*view.delta_reifier_rows_in_base,
                              QuadRow{row.reifier, view.delta_reifies, row.triple, row.graph})) {
      continue;
    }
    const LocalSlot row_graph =
        row.graph == 0 ? LocalSlot::default_graph() : term_ref(*view.term_refs, row.graph);
    if (row_graph == g) return true;
  }
  return false;
}

bool delta_view_row_subject_is_reifier(const DeltaView& view, const QuadRow& row) {
  if (!view.base_reifiers_suppressed || quad_row_set_contains(*view.suppressed, row)) return false;
  const std::span<const ReifierRow> rows = view.base->reifiers();
  auto it = std::lower_bound(rows.begin(), rows.end(), row.s,
                             [](const ReifierRow& r, TermId key) { return r.reifier < key; });
  bool declared = false;
  for (; it != rows.end() && it->reifier == row.s; ++it) {
    if (it->graph == row.g) {
      declared = true;
      break;
    }
  }
  if (!declared) return false;
  return !delta_view_term_is_reifier(view, row.s, delta_view_base_graph(row.g));
}

bool delta_view_added_reifier_row(const DeltaView& view, const QuadRow& row) {
  if (!view.delta_has_reifiers || quad_row_set_contains(*view.suppressed, row) ||
      !delta_view_term_is_reifier(view, row.s, delta_view_base_graph(row.g))) {
    return false;
  }
  const std::span<const AnnotationRow> rows = view.base->annotations();
  return !std::binary_search(rows.begin(), rows.end(), AnnotationRow{row.s, row.p, row.o, row.g});
}

void delta_view_missing_term_ref(size_t count, uint32_t id) {
  base::throw_internal_failure("index out of bounds: the view names " + std::to_string(count) +
                               " delta terms but the id is " + std::to_string(id));
}

LocalQuad delta_view_resolve_row(const std::vector<LocalSlot>& term_refs, const QuadRow& row) {
  return {term_ref(term_refs, row.s), term_ref(term_refs, row.p), term_ref(term_refs, row.o),
          row.g == 0 ? LocalSlot::default_graph() : term_ref(term_refs, row.g)};
}

DeltaRowResolver::DeltaRowResolver(const std::vector<LocalSlot>& term_refs, uint32_t s,
                                   uint32_t p, uint32_t o, GraphSelector graph) {
  // An id the delta does not hold matches no row; it is left to the per-row lookup.
  auto fix = [&](int position, uint32_t id) {
    if (id == 0 || id > term_refs.size()) return;
    slots_[position] = term_refs[id - 1];
    fixed_ |= 1u << position;
  };
  fix(0, s);
  fix(1, p);
  fix(2, o);
  if (graph.mode == GraphMode::DefaultOnly) {
    slots_[3] = LocalSlot::default_graph();
    fixed_ |= 1u << 3;
  } else if (graph.mode == GraphMode::OneGraph) {
    fix(3, graph.graph);
  }
}

DeltaViewTerm delta_view_term_by_ref(const DeltaView& view, LocalSlot ref) {
  const bool delta = ref.origin == LocalSlot::kDelta;
  const TermView v = (delta ? view.delta : view.base)->terms().get(ref.id);
  auto inner = [&](TermId id) { return delta ? term_ref(*view.term_refs, id) : LocalSlot{0, id}; };
  DeltaViewTerm t;
  t.kind = v.kind;
  t.text = v.text;
  t.scope = v.scope;
  t.language = v.language;
  t.direction = v.direction;
  if (v.kind == TermKind::Literal) t.datatype = inner(v.datatype);
  if (v.kind == TermKind::Triple) {
    t.s = inner(v.s);
    t.p = inner(v.p);
    t.o = inner(v.o);
  }
  return t;
}

LocalSlot delta_view_lookup_term(const DeltaView& view, const RdfTerm& term) {
  if (TermId id = rdf_dataset_find_term(view.base->terms(), term)) return {0, id};
  if (TermId id = rdf_dataset_find_term(view.delta->terms(), term)) {
    return term_ref(*view.term_refs, id);
  }
  return LocalSlot::unbound();
}

std::pair<TermId, TermId> delta_view_translate_slot(const DeltaView& view, LocalSlot slot) {
  if (slot.origin == LocalSlot::kOwn) {
    auto it = view.base_to_delta->find(slot.id);
    return {slot.id, it == view.base_to_delta->end() ? kNoTerm : it->second};
  }
  if (slot.origin == LocalSlot::kDelta) return {kNoTerm, slot.id};
  return {kNoTerm, kNoTerm};
}

std::pair<std::optional<GraphSelector>, std::optional<GraphSelector>>
delta_view_translate_graph_slot(const DeltaView& view, LocalSlot g) {
  using Sel = std::optional<GraphSelector>;
  switch (g.origin) {
    case LocalSlot::kNone:
      return {GraphSelector{GraphMode::AllGraphs, 0}, GraphSelector{GraphMode::AllGraphs, 0}};
    case LocalSlot::kDefaultOnly:
      return {GraphSelector{GraphMode::DefaultOnly, 0}, GraphSelector{GraphMode::DefaultOnly, 0}};
    case LocalSlot::kOwn: {
      if (g.id == 0) return {Sel{}, Sel{}};
      auto it = view.base_to_delta->find(g.id);
      Sel delta_side;
      if (it != view.base_to_delta->end())
        delta_side = GraphSelector{GraphMode::OneGraph, it->second};
      return {GraphSelector{GraphMode::OneGraph, g.id}, delta_side};
    }
    case LocalSlot::kDelta:
      if (g.id == 0) return {Sel{}, Sel{}};
      return {Sel{}, GraphSelector{GraphMode::OneGraph, g.id}};
    default:
      return {Sel{}, Sel{}};
  }
}

uint64_t delta_view_pattern_cardinality(const DeltaView& view, const LocalQuadPattern& pattern) {
  const GraphSelector graph = graph_mode_of_slot(pattern.g);
  auto range_length = [](const RdfDataset& d, uint32_t s, uint32_t p, uint32_t o,
                         GraphSelector g) -> uint64_t {
    const QuadIndexChoice choice = choose_quad_index(s != 0, p != 0, o != 0, g.mode);
    const QuadRange r = rdf_dataset_index_prefix_range(d, choice.prefix_len, choice.order, s, p, o,
                                                       g.mode, g.graph);
    return r.end - r.begin;
  };
  // Base side: every bound slot must be a non-zero base id.
  uint64_t base_estimate = 0;
  bool base_possible = true;
  uint32_t ids[3] = {0, 0, 0};
  const LocalSlot* slots[3] = {&pattern.s, &pattern.p, &pattern.o};
  for (int i = 0; i < 3; ++i) {
    if (!slots[i]->is_bound()) continue;
    if (slots[i]->origin != LocalSlot::kOwn || slots[i]->id == 0) base_possible = false;
    ids[i] = slots[i]->id;
  }
  if (pattern.g.is_bound() && (pattern.g.origin != LocalSlot::kOwn || pattern.g.id == 0)) {
    base_possible = false;
  }
  if (base_possible) {
    base_estimate = range_length(*view.base, ids[0], ids[1], ids[2], graph);
    base_estimate = saturating_add(base_estimate, view.base->reifiers().size());
    base_estimate = saturating_add(base_estimate, view.base->annotations().size());
  }
  // Delta side: base ids translated through base_to_delta.
  uint64_t delta_estimate = 0;
  bool delta_possible = true;
  auto to_delta = [&](const LocalSlot& slot) -> uint32_t {
    if (slot.origin == LocalSlot::kDelta) return slot.id;
    auto it = view.base_to_delta->find(slot.id);
    if (it == view.base_to_delta->end()) {
      delta_possible = false;
      return 0;
    }
    return it->second;
  };
  uint32_t dids[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (slots[i]->is_bound()) dids[i] = to_delta(*slots[i]);
  }
  GraphSelector dgraph = graph;
  if (pattern.g.is_bound()) dgraph.graph = to_delta(pattern.g);
  if (delta_possible) delta_estimate = range_length(*view.delta, dids[0], dids[1], dids[2], dgraph);
  return saturating_add(base_estimate, delta_estimate);
}

std::vector<LocalSlot> delta_view_graph_ids(const DeltaView& view) {
  std::vector<LocalSlot> graphs;
  graphs.reserve(view.base->named_graphs().size() + view.delta->named_graphs().size());
  for (uint32_t g : view.base->named_graphs()) graphs.push_back({0, g});
  for (uint32_t g : view.delta->named_graphs()) graphs.push_back(term_ref(*view.term_refs, g));
  std::sort(graphs.begin(), graphs.end());
  graphs.erase(std::unique(graphs.begin(), graphs.end()), graphs.end());
  return graphs;
}

DeltaViewReifiesScan delta_view_reifies_scan(const DeltaView& view) {
  DeltaViewReifiesScan scan;
  scan.view = &view;
  scan.base = {view.base.get(), rdf_dataset_reifies_id(*view.base),
               rdf_dataset_reifies_cursor_all(*view.base)};
  scan.delta = {view.delta.get(), rdf_dataset_reifies_id(*view.delta),
                rdf_dataset_reifies_cursor_all(*view.delta)};
  return scan;
}

DeltaViewQuadMatches delta_view_quads_for_pattern(const DeltaView& view,
                                                  const LocalQuadPattern& pattern) {
  DeltaViewQuadMatches m;
  m.view_ = &view;
  const auto [base_graph, delta_graph] = delta_view_translate_graph_slot(view, pattern.g);
  // Base side: every bound term must be a base term.
  uint32_t base_ids[3] = {0, 0, 0};
  uint32_t delta_ids[3] = {0, 0, 0};
  bool base_ok = base_graph.has_value();
  bool delta_ok = delta_graph.has_value();
  const LocalSlot* slots[3] = {&pattern.s, &pattern.p, &pattern.o};
  for (int i = 0; i < 3; ++i) {
    if (!slots[i]->is_bound()) continue;
    const auto [b, d] = delta_view_translate_slot(view, *slots[i]);
    base_ids[i] = b;
    delta_ids[i] = d;
    base_ok = base_ok && b != kNoTerm;
    delta_ok = delta_ok && d != kNoTerm;
  }
  if (base_ok) {
    m.base_open_ = true;
    if (view.suppressed_quads) {
      if (!view.suppressed_quads->empty()) m.suppressed_bits_ = view.suppressed_quads->data();
    } else {
      m.probe_suppressed_ = !view.suppressed->empty();
    }
    m.plain_base_ = !m.probe_suppressed_ && !view.delta_has_reifiers;
    m.base_ = rdf_dataset_quads_for_pattern(*view.base, base_ids[0], base_ids[1], base_ids[2],
                                            base_graph->mode, base_graph->graph);
    m.base_key_ = {base_ids[0], base_ids[1], base_ids[2], 0};
    m.base_graph_ = *base_graph;
    const std::span<const AnnotationRow> annotations = view.base->annotations();
    m.annotation_end_ = annotations.size();
    if (base_ids[0] != kNoTerm) {  // the rows of one subject
      auto by_subject = [](const AnnotationRow& a, TermId s) { return a.reifier < s; };
      m.annotation_ = static_cast<size_t>(
          std::lower_bound(annotations.begin(), annotations.end(), base_ids[0], by_subject) -
          annotations.begin());
      m.annotation_end_ = static_cast<size_t>(
          std::lower_bound(annotations.begin(), annotations.end(), base_ids[0] + 1, by_subject) -
          annotations.begin());
    }
  }
  if (delta_ok) {
    m.delta_open_ = true;
    m.delta_ = rdf_dataset_quads_for_pattern(*view.delta, delta_ids[0], delta_ids[1], delta_ids[2],
                                             delta_graph->mode, delta_graph->graph);
    m.delta_slots_ = DeltaRowResolver(*view.term_refs, delta_ids[0], delta_ids[1], delta_ids[2],
                                      *delta_graph);
  }
  return m;
}

bool DeltaViewQuadMatches::next_other(LocalQuad& out) {
  const DeltaView& view = *view_;
  if (stage_ == 0) {
    if (base_open_) {
      for (;;) {
        const QuadRow* row = suppressed_bits_ != nullptr
                                 ? quad_matches_next_unmarked(base_, suppressed_bits_)
                                 : quad_matches_next(base_);
        if (row == nullptr) break;
        if (probe_suppressed_ && view.suppressed->contains(*row)) continue;
        if (view.delta_has_reifiers &&
            delta_view_term_is_reifier(view, row->s, delta_view_base_graph(row->g))) {
          continue;
        }
        out = delta_view_base_row(*row);
        return true;
      }
    }
    stage_ = 1;
  }
  if (stage_ == 1) {
    if (base_open_ && view.base_reifiers_suppressed) {
      const std::span<const AnnotationRow> annotations = view.base->annotations();
      while (annotation_ < annotation_end_) {
        const AnnotationRow& a = annotations[annotation_++];
        const QuadRow q{a.reifier, a.predicate, a.object, a.graph};
        if ((base_key_.s != 0 && q.s != base_key_.s) || (base_key_.p != 0 && q.p != base_key_.p) ||
            (base_key_.o != 0 && q.o != base_key_.o)) {
          continue;
        }
        if (base_graph_.mode == GraphMode::DefaultOnly && q.g != 0) continue;
        if (base_graph_.mode == GraphMode::OneGraph && q.g != base_graph_.graph) continue;
        if (delta_view_row_subject_is_reifier(view, q) &&
            !rdf_dataset_contains_quad(*view.base, q)) {
          out = delta_view_base_row(q);
          return true;
        }
      }
    }
    stage_ = 2;
  }
  if (stage_ == 2) {
    if (delta_open_) {
      if (delta_slots_.next(*view.term_refs, quad_matches_next(delta_), delta_, out)) return true;
    }
    stage_ = 3;
  }
  return false;
}

// ---- Layers ----

void delta_view_for_each(const DeltaView& view, ScanLayer layer,
                         const std::function<void(const LocalQuad&)>& fn) {
  const RdfDataset& base = *view.base;
  const RdfDataset& delta = *view.delta;
  const std::vector<LocalSlot>& refs = *view.term_refs;
  switch (layer) {
    case ScanLayer::Asserted:
      delta_view_for_each_kept_base_quad(
          view, [&](size_t, const QuadRow& q) { fn(delta_view_base_row(q)); });
      if (view.base_reifiers_suppressed) {
        for (const AnnotationRow& a : base.annotations()) {
          const QuadRow q{a.reifier, a.predicate, a.object, a.graph};
          if (delta_view_row_subject_is_reifier(view, q) && !rdf_dataset_contains_quad(base, q)) {
            fn(delta_view_base_row(q));
          }
        }
      }
      for (const QuadRow& q : delta.quads()) fn(delta_view_resolve_row(refs, q));
      break;
    case ScanLayer::ReifierBindings:
      for (const ReifierRow& r : base.reifiers()) {
        const QuadRow st{r.reifier, view.base_reifies, r.triple, r.graph};
        if (!quad_row_set_contains(*view.suppressed, st)) fn(delta_view_base_row(st));
      }
      for (const ReifierRow& r : delta.reifiers()) {
        const QuadRow st{r.reifier, view.delta_reifies, r.triple, r.graph};
        if (!quad_row_set_contains(*view.delta_reifier_rows_in_base, st)) {
          fn(delta_view_resolve_row(refs, st));
        }
      }
      break;
    case ScanLayer::Annotations:
      for (const AnnotationRow& a : base.annotations()) {
        const QuadRow q{a.reifier, a.predicate, a.object, a.graph};
        if (!quad_row_set_contains(*view.suppressed, q) &&
            !delta_view_row_subject_is_reifier(view, q)) {
          fn(delta_view_base_row(q));
        }
      }
      if (view.delta_has_reifiers) {
        for (const QuadRow& q : base.quads()) {
          if (delta_view_added_reifier_row(view, q)) fn(delta_view_base_row(q));
        }
      }
      for (const AnnotationRow& a : delta.annotations()) {
        const QuadRow q{a.reifier, a.predicate, a.object, a.graph};
        if (!quad_row_set_contains(*view.delta_annotations_in_base, q)) {
          fn(delta_view_resolve_row(refs, q));
        }
      }
      break;
  }
}

}  // namespace korvan::rdf_core
