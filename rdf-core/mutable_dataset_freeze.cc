#include "rdf-core/mutable_dataset_freeze.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hash/internal_failure.h"
#include "lex/walk.h"
#include "rdf-core/dataset_builder.h"
#include "rdf-core/delta_view.h"
#include "rdf-core/internal/subject_bucket_order.h"
#include "rdf-core/quad_scan.h"
#include "rdf-core/reifier_statements.h"
#include "rdf-core/term_fold.h"

namespace korvan::rdf_core {
namespace {

// Copies view terms (origin 0 base ids, origin 1 delta ids) into the snapshot's term table, each
// once, in the order an interning builder would meet them: a literal's datatype before the
// literal, a triple term's parts before the triple term, without recursion. One view term is one
// term, so rows are appended without probing and the index is built once at the end.
class ViewImport {
 public:
  explicit ViewImport(const DeltaView& view)
      : view_(view),
        base_memo_(view.base->term_count() + 1, kNoTerm),
        delta_memo_(view.delta->term_count() + 1, kNoTerm) {}

  TermId operator()(LocalSlot ref) {
    if (TermId known = memo(ref)) return known;
    // Most terms are leaves: no fold, no work stack.
    const DeltaViewTerm root = delta_view_term_by_ref(view_, ref);
    if (root.kind != TermKind::Triple) return leaf(ref, root);
    using Enter = FoldEnter<LocalSlot, TermId>;
    const TermId imported = term_fold_total<LocalSlot, TermId>(
        ref,
        [&](LocalSlot part) -> Enter {
          if (TermId known = memo(part)) return Enter::leaf(known);
          const DeltaViewTerm t = delta_view_term_by_ref(view_, part);
          if (t.kind == TermKind::Triple) return Enter::descend(t.s, t.p, t.o);
          return Enter::leaf(leaf(part, t));
        },
        [&](LocalSlot triple, TermId s, TermId p, TermId o) -> std::expected<TermId, NeverStops> {
          return memo(triple) = table_.append_unique(TermView::triple(s, p, o));
        });
    if (imported == kNoTerm) {
      hash::throw_internal_failure("trusted resident import is readable: Capacity");
    }
    return imported;
  }

  TermId graph(LocalSlot g) { return g.origin == LocalSlot::kNone ? kNoTerm : (*this)(g); }
  TermTable& table() { return table_; }

 private:
  // Imports one term that is not a triple term: a literal's datatype first.
  TermId leaf(LocalSlot part, const DeltaViewTerm& t) {
    TermView v;
    switch (t.kind) {
      case TermKind::Iri:
        v = TermView::iri(t.text);
        break;
      case TermKind::Blank:
        v = TermView::blank(t.text, t.scope);
        break;
      case TermKind::Literal:
      case TermKind::Triple:
        if (delta_view_term_by_ref(view_, t.datatype).kind != TermKind::Iri) {
          hash::throw_internal_failure(
              "internal error: entered unreachable code: a literal datatype must resolve to an "
              "IRI");
        }
        v = TermView::literal(t.text, (*this)(t.datatype), t.language, t.direction);
        break;
    }
    return memo(part) = table_.append_unique(v);
  }

  TermId& memo(LocalSlot ref) {
    std::vector<TermId>& table = ref.origin == LocalSlot::kDelta ? delta_memo_ : base_memo_;
    if (ref.id == 0 || ref.id >= table.size()) {
      hash::throw_internal_failure("index out of bounds: the view has no term " +
                                   std::to_string(ref.id) + " of origin " +
                                   std::to_string(ref.origin));
    }
    return table[ref.id];
  }

  const DeltaView& view_;
  TermTable table_;
  std::vector<TermId> base_memo_;
  std::vector<TermId> delta_memo_;
};

// Repeats a remembered freeze's counter additions.
void add_counters(DeltaViewStats& stats, const uint64_t (&added)[DeltaViewStats::kCount]) {
  for (int c = 0; c < DeltaViewStats::kCount; ++c) {
    stats.add(static_cast<DeltaViewStats::Counter>(c), added[c]);
  }
}

// The freeze of a state whose delta is empty and whose base a freeze would rebuild as it is:
// the base itself, after the same admission check and with the same counter additions as the
// full freeze (a view of an empty delta retains no auxiliary bytes and adds no delta figures).
std::optional<std::expected<std::shared_ptr<const RdfDataset>, lex::RdfDiagnostic>>
freeze_unchanged_base(const MutableDatasetState& state, const ViewRetentionLimits& limits) {
  if (state.change_size() != ChangeSize{0, 0}) return std::nullopt;
  const std::shared_ptr<const RdfDataset>& base = state.base();
  ViewRetentionCounts counts;
  counts.sources = 2;
  counts.terms = base->term_count();
  counts.rows = view_dataset_rows(*base);
  counts.payload_bytes = view_dataset_payload_bytes(*base);
  if (auto ok = view_retention_check(limits, counts); !ok) return std::unexpected(ok.error());
  if (!internal::refreeze_is_identity(*base)) return std::nullopt;
  MutableDatasetState::CachedSnapshot cached;
  cached.snapshot = base;
  cached.added[DeltaViewStats::kTerms] = base->term_count();
  cached.added[DeltaViewStats::kRows] = view_dataset_rows(*base);
  cached.added[DeltaViewStats::kArenaBytes] = base->terms().arena().size();
  cached.added[DeltaViewStats::kViews] = 2;
  cached.added[DeltaViewStats::kSnapshots] = 1;
  add_counters(state.materialization(), cached.added);
  state.remember_snapshot(std::move(cached));
  return base;
}

}  // namespace

namespace internal {

bool refreeze_is_identity(const RdfDataset& d) {
  // A freeze copies exactly rows, terms and named graphs: anything else would be lost.
  if (!d.content_ids().empty() || d.content_scheme() || d.derivation_predicate() != kNoTerm) {
    return false;
  }
  const TermTable& terms = d.terms();
  // Terms 1..met have been met in order; the next new one must be met + 1.
  uint32_t met = 0;
  struct Step {
    TermId id;
    bool assemble;  // the parts are met; the term itself comes next
  };
  lex::WalkStack<Step, 32> work;
  auto meet = [&](TermId root) {
    if (root <= met) return true;
    work.push({root, false});
    while (std::optional<Step> step = work.pop()) {
      if (step->id <= met) continue;
      if (!step->assemble) {
        if (step->id > terms.size()) return false;
        const TermView v = terms.get(step->id);
        if (v.kind == TermKind::Literal) {
          work.push({step->id, true});
          work.push({v.datatype, false});
          continue;
        }
        if (v.kind == TermKind::Triple) {
          work.push({step->id, true});
          work.push({v.o, false});
          work.push({v.p, false});
          work.push({v.s, false});
          continue;
        }
      }
      if (step->id != met + 1) return false;
      ++met;
    }
    return true;
  };
  for (const QuadRow& q : d.quads()) {
    if (!meet(q.s) || !meet(q.p) || !meet(q.o) || (q.g != kNoTerm && !meet(q.g))) return false;
  }
  const TermId reifies = rdf_dataset_reifies_id(d);
  for (const ReifierRow& r : d.reifiers()) {
    if (!meet(r.reifier) || !meet(r.triple) || (r.graph != kNoTerm && !meet(r.graph)) ||
        !meet(reifies)) {
      return false;
    }
  }
  for (const AnnotationRow& a : d.annotations()) {
    if (!meet(a.reifier) || !meet(a.predicate) || !meet(a.object) ||
        (a.graph != kNoTerm && !meet(a.graph))) {
      return false;
    }
  }
  for (TermId g : d.named_graphs()) {
    if (!meet(g)) return false;
  }
  return met == terms.size();
}

std::expected<std::shared_ptr<const RdfDataset>, lex::RdfDiagnostic> freeze_by_copy(
    const MutableDatasetState& state, const ViewRetentionLimits& limits) {
  DeltaViewStats& materialization = state.materialization();

  // 1. The view.
  std::expected<DeltaView, lex::RdfDiagnostic> built = delta_view_build(state, limits);
  if (!built) return std::unexpected(std::move(built.error()));
  // The view and the import's memo are dropped as soon as the rows are copied, before the
  // snapshot is sorted, so they never coexist with the snapshot's own allocations.
  std::optional<DeltaView> view_holder(std::move(*built));
  const DeltaView& view = *view_holder;
  const RdfDataset& base = *view.base;
  const RdfDataset& delta = *view.delta;

  // 2. The merged term count must fit the new table.
  const uint64_t merged =
      uint64_t{base.term_count()} + delta.term_count() - view.base_to_delta->size();
  if (merged >= kU32Max) {
    hash::throw_internal_failure("trusted resident import fits the resident builder: Capacity");
  }
  std::optional<ViewImport> import_holder(std::in_place, view);
  ViewImport& import = *import_holder;

  // 3-5. The three layers, in layer order. Asserted quads of the view are distinct (base quads,
  // withdrawn annotations the base does not hold as quads, and delta quads, which are never base
  // rows), and so are their copies.
  std::vector<QuadRow> quads;
  quads.reserve(base.quad_count() + delta.quad_count());
  delta_view_for_each(view, ScanLayer::Asserted, [&](const LocalQuad& q) {
    const TermId s = import(q.s);
    const TermId p = import(q.p);
    const TermId o = import(q.o);
    quads.push_back({s, p, o, import.graph(q.g)});
  });
  // A builder interns rdf:reifies with the first reifier row, right after that row's terms.
  LocalSlot reifies_slot = LocalSlot::unbound();
  if (view.base_reifies != kNoTerm) {
    reifies_slot = {0, view.base_reifies};
  } else if (view.delta_reifies != kNoTerm) {
    reifies_slot = (*view.term_refs)[view.delta_reifies - 1];
  }
  std::vector<ReifierRow> reifiers;
  delta_view_for_each(view, ScanLayer::ReifierBindings, [&](const LocalQuad& q) {
    const TermId r = import(q.s);
    const TermId t = import(q.o);
    reifiers.push_back({r, t, import.graph(q.g)});
    import(reifies_slot);
  });
  std::vector<AnnotationRow> annotations;
  delta_view_for_each(view, ScanLayer::Annotations, [&](const LocalQuad& q) {
    const TermId s = import(q.s);
    const TermId p = import(q.p);
    const TermId o = import(q.o);
    annotations.push_back({s, p, o, import.graph(q.g)});
  });
  // 6. Named graphs, kept even when none of their rows survived.
  std::vector<TermId> graphs;
  for (const LocalSlot& g : delta_view_graph_ids(view)) graphs.push_back(import(g));

  // 7. Locations of the kept base quads: they are the first rows the builder receives, in the
  // same order, so the k-th kept quad is builder row k.
  std::vector<std::pair<uint32_t, const lex::RdfLocation*>> locations;
  if (!base.locations().empty()) {
    uint32_t k = 0;
    delta_view_for_each_kept_base_quad(view, [&](size_t i, const QuadRow&) {
      if (const lex::RdfLocation* location = base.quad_location(static_cast<QuadHandle>(i))) {
        locations.emplace_back(k, location);
      }
      ++k;
    });
  }
  // The view build's own counter additions, which a reuse of this snapshot repeats.
  MutableDatasetState::CachedSnapshot cached;
  cached.added[DeltaViewStats::kTerms] = view.stats->terms();
  cached.added[DeltaViewStats::kRows] = view.stats->rows();
  cached.added[DeltaViewStats::kArenaBytes] = view.stats->arena_bytes();
  cached.added[DeltaViewStats::kAuxiliaryBytes] = view.stats->auxiliary_bytes();

  RdfDatasetBuilder builder;
  builder.adopt_terms(std::move(import.table()));
  import_holder.reset();
  view_holder.reset();
  // Rows handed over in their final order are not sorted again. Located rows keep the order in
  // which their locations number them.
  auto append = [&](const QuadRow& q) { builder.append_unique_quad(q.s, q.p, q.o, q.g); };
  if (locations.empty()) {
    internal::for_each_in_spog_order(quads, static_cast<uint32_t>(builder.terms().size()), append);
  } else {
    for (const QuadRow& q : quads) append(q);
  }
  std::vector<QuadRow>().swap(quads);
  for (const ReifierRow& r : reifiers) builder.push_reifier_in_graph(r.reifier, r.triple, r.graph);
  for (const AnnotationRow& a : annotations) {
    builder.insert_annotation(a.reifier, a.predicate, a.object, a.graph);
  }
  for (TermId g : graphs) builder.declare_named_graph(g);
  for (const auto& [k, location] : locations) builder.set_quad_location(k, *location);

  // 8-9. Every row came from a validated base or from an insert that checked it, so validation
  // could find nothing; the builder is frozen directly.
  std::shared_ptr<const RdfDataset> snapshot = dataset_builder_freeze(std::move(builder));

  // 10. Counters.
  const uint64_t snapshot_rows =
      snapshot->quad_count() + snapshot->reifiers().size() + snapshot->annotations().size();
  cached.snapshot = snapshot;
  cached.added[DeltaViewStats::kTerms] =
      saturating_add(cached.added[DeltaViewStats::kTerms], snapshot->term_count());
  cached.added[DeltaViewStats::kRows] =
      saturating_add(cached.added[DeltaViewStats::kRows], snapshot_rows);
  cached.added[DeltaViewStats::kArenaBytes] =
      saturating_add(cached.added[DeltaViewStats::kArenaBytes], snapshot->terms().arena().size());
  cached.added[DeltaViewStats::kViews] = 2;
  cached.added[DeltaViewStats::kSnapshots] = 1;
  materialization.add(DeltaViewStats::kTerms, snapshot->term_count());
  materialization.add(DeltaViewStats::kRows, snapshot_rows);
  materialization.add(DeltaViewStats::kArenaBytes, snapshot->terms().arena().size());
  materialization.add(DeltaViewStats::kViews, 1);
  materialization.add(DeltaViewStats::kSnapshots, 1);
  state.remember_snapshot(std::move(cached));
  return snapshot;
}

}  // namespace internal

std::expected<std::shared_ptr<const RdfDataset>, lex::RdfDiagnostic> mutable_dataset_freeze(
    const MutableDatasetState& state, const ViewRetentionLimits& limits) {
  // A state unchanged since its last freeze: the same snapshot, and the same counter additions.
  if (std::optional<MutableDatasetState::CachedSnapshot> cached = state.cached_snapshot()) {
    add_counters(state.materialization(), cached->added);
    return cached->snapshot;
  }
  if (auto same = freeze_unchanged_base(state, limits)) return std::move(*same);
  return internal::freeze_by_copy(state, limits);
}

std::expected<void, lex::RdfDiagnostic> mutable_dataset_checkpoint(
    MutableDatasetState& state, const ViewRetentionLimits& limits) {
  ViewRetentionLimits folding = limits;
  folding.auxiliary_bytes = UINT64_MAX;
  std::expected<std::shared_ptr<const RdfDataset>, lex::RdfDiagnostic> snapshot =
      mutable_dataset_freeze(state, folding);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  state = MutableDatasetState(std::move(*snapshot));
  return {};
}

}  // namespace korvan::rdf_core
