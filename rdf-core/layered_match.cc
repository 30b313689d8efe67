#include "rdf-core/layered_match.h"

#include <utility>

#include "lex/internal_failure.h"
#include "rdf-core/quad_scan.h"
#include "rdf-core/reifier_statements.h"

namespace korvan::rdf_core {
namespace {

// One side's frozen pattern: ids of that side (0 unbound) and its graph selector.
struct SidePattern {
  uint32_t s = 0, p = 0, o = 0;
  GraphSelector graph;
};

// The base-side pattern, none when a bound position names a delta-only term.
std::optional<SidePattern> base_side(const DeltaView& view, const LocalQuadPattern& pattern) {
  SidePattern side;
  auto put = [](LocalSlot slot, uint32_t& out) {
    if (!slot.is_bound()) return true;
    if (slot.origin != LocalSlot::kOwn || slot.id == 0) return false;
    out = slot.id;
    return true;
  };
  if (!put(pattern.s, side.s) || !put(pattern.p, side.p) || !put(pattern.o, side.o)) {
    return std::nullopt;
  }
  auto graph = delta_view_translate_graph_slot(view, pattern.g).first;
  if (!graph) return std::nullopt;
  side.graph = *graph;
  return side;
}

// The delta-side pattern, none when a bound position names a term the delta lacks.
std::optional<SidePattern> delta_side(const DeltaView& view, const LocalQuadPattern& pattern) {
  SidePattern side;
  auto put = [&](LocalSlot slot, uint32_t& out) {
    if (!slot.is_bound()) return true;
    out = delta_view_translate_slot(view, slot).second;
    return out != 0;
  };
  if (!put(pattern.s, side.s) || !put(pattern.p, side.p) || !put(pattern.o, side.o)) {
    return std::nullopt;
  }
  auto graph = delta_view_translate_graph_slot(view, pattern.g).second;
  if (!graph) return std::nullopt;
  side.graph = *graph;
  return side;
}

bool side_row_matches(const SidePattern& side, const QuadRow& row) {
  if ((side.s != 0 && row.s != side.s) || (side.p != 0 && row.p != side.p) ||
      (side.o != 0 && row.o != side.o)) {
    return false;
  }
  switch (side.graph.mode) {
    case GraphMode::AllGraphs:
      return true;
    case GraphMode::DefaultOnly:
      return row.g == 0;
    case GraphMode::OneGraph:
      return row.g == side.graph.graph;
  }
  return false;
}

QuadRow annotation_row(const AnnotationRow& a) {
  return {a.reifier, a.predicate, a.object, a.graph};
}

bool base_quad_kept(const DeltaView& view, const QuadRow& q) {
  if (quad_row_set_contains(*view.suppressed, q)) return false;
  return !(view.delta_has_reifiers &&
           delta_view_term_is_reifier(view, q.s,
                                      q.g == 0 ? LocalSlot::default_graph() : LocalSlot{0, q.g}));
}

}  // namespace

bool layered_quads_for_each(const DeltaView& view, const LocalQuadPattern& pattern,
                            const LayeredRowFn& fn) {
  const std::vector<LocalSlot>& refs = *view.term_refs;
  if (auto side = base_side(view, pattern)) {
    QuadMatches m = rdf_dataset_quads_for_pattern(*view.base, side->s, side->p, side->o,
                                                  side->graph.mode, side->graph.graph);
    while (const QuadRow* q = quad_matches_next(m)) {
      if (base_quad_kept(view, *q) && !fn(delta_view_base_row(*q))) return false;
    }
    // Base annotations whose reifier's declaration the delta removed read as quads.
    if (view.base_reifiers_suppressed) {
      for (const AnnotationRow& a : view.base->annotations()) {
        const QuadRow q = annotation_row(a);
        if (side_row_matches(*side, q) && delta_view_row_subject_is_reifier(view, q) &&
            !rdf_dataset_contains_quad(*view.base, q) && !fn(delta_view_base_row(q))) {
          return false;
        }
      }
    }
  }
  if (auto side = delta_side(view, pattern)) {
    QuadMatches m = rdf_dataset_quads_for_pattern(*view.delta, side->s, side->p, side->o,
                                                  side->graph.mode, side->graph.graph);
    while (const QuadRow* q = quad_matches_next(m)) {
      if (!fn(delta_view_resolve_row(refs, *q))) return false;
    }
  }
  return true;
}

bool layered_statements_for_each(const DeltaView& view, const LocalQuadPattern& pattern,
                                 const LayeredRowFn& fn) {
  if (!layered_quads_for_each(view, pattern, fn)) return false;
  const std::vector<LocalSlot>& refs = *view.term_refs;
  const std::optional<SidePattern> base = base_side(view, pattern);
  const std::optional<SidePattern> delta = delta_side(view, pattern);

  // Reifier statements.
  const TermId base_reifies = rdf_dataset_reifies_id(*view.base);
  const TermId delta_reifies = rdf_dataset_reifies_id(*view.delta);
  if (base && base_reifies != kNoTerm && (base->p == 0 || base->p == base_reifies)) {
    for (const ReifierRow& r : view.base->reifiers()) {
      const QuadRow st{r.reifier, base_reifies, r.triple, r.graph};
      if (side_row_matches(*base, st) && !quad_row_set_contains(*view.suppressed, st) &&
          !fn(delta_view_base_row(st))) {
        return false;
      }
    }
  }
  if (delta && delta_reifies != kNoTerm && (delta->p == 0 || delta->p == delta_reifies)) {
    for (const ReifierRow& r : view.delta->reifiers()) {
      const QuadRow st{r.reifier, delta_reifies, r.triple, r.graph};
      if (side_row_matches(*delta, st) &&
          !quad_row_set_contains(*view.delta_reifier_rows_in_base, st) &&
          !fn(delta_view_resolve_row(refs, st))) {
        return false;
      }
    }
  }

  // Annotation statements: base annotations still under a reifier, base quads promoted to
  // annotations, then the delta's own annotations.
  if (base) {
    for (const AnnotationRow& a : view.base->annotations()) {
      const QuadRow q = annotation_row(a);
      if (side_row_matches(*base, q) && !quad_row_set_contains(*view.suppressed, q) &&
          !delta_view_row_subject_is_reifier(view, q) && !fn(delta_view_base_row(q))) {
        return false;
      }
    }
    if (view.delta_has_reifiers) {
      QuadMatches m = rdf_dataset_quads_for_pattern(*view.base, base->s, base->p, base->o,
                                                    base->graph.mode, base->graph.graph);
      while (const QuadRow* q = quad_matches_next(m)) {
        if (delta_view_added_reifier_row(view, *q) && !fn(delta_view_base_row(*q))) return false;
      }
    }
  }
  if (delta) {
    for (const AnnotationRow& a : view.delta->annotations()) {
      const QuadRow q = annotation_row(a);
      if (side_row_matches(*delta, q) &&
          !quad_row_set_contains(*view.delta_annotations_in_base, q) &&
          !fn(delta_view_resolve_row(refs, q))) {
        return false;
      }
    }
  }
  return true;
}

void delta_view_for_each_change_row(const DeltaView& view,
                                    const std::function<void(ChangeRowPart, const QuadRow&)>& fn) {
  const RdfDataset& delta = *view.delta;
  for (const QuadRow& q : delta.quads()) fn(ChangeRowPart::DeltaQuads, q);
  ReifiesCursorAll reifiers = rdf_dataset_reifies_cursor_all(delta);
  while (auto st = reifiers.next()) fn(ChangeRowPart::DeltaReifiers, *st);
  for (const AnnotationRow& a : delta.annotations()) {
    fn(ChangeRowPart::DeltaAnnotations, annotation_row(a));
  }
  for (const QuadRow& q : *view.suppressed) fn(ChangeRowPart::Suppressed, q);
}

bool delta_view_row_unasserted_in_base(const DeltaView& view, const QuadRow& row) {
  if (!delta_view_row_subject_is_reifier(view, row)) return false;
  return !rdf_dataset_contains_quad(*view.base, row);
}

std::vector<OwnedQuad> store_match_owned_pattern(const MutableDatasetState& state, const RdfTerm* s,
                                                 const RdfTerm* p, const RdfTerm* o,
                                                 StoreGraphSelector selector,
                                                 const RdfTerm* graph) {
  std::vector<OwnedQuad> out;
  constexpr DeltaTermRef kUnbound{2, 0};
  auto resolve = [&](const RdfTerm* term, DeltaTermRef& slot) {
    if (term == nullptr) {
      slot = kUnbound;
      return true;
    }
    std::optional<DeltaTermRef> ref = state.lookup_term(*term);
    if (!ref) return false;
    slot = *ref;
    return true;
  };
  DeltaTermRef ps, pp, po, pg{2, 0};
  if (!resolve(s, ps) || !resolve(p, pp) || !resolve(o, po)) return out;
  if (selector == StoreGraphSelector::Default) {
    pg = {3, 0};
  } else if (selector != StoreGraphSelector::Any) {
    if (graph == nullptr || !resolve(graph, pg)) return out;
  }
  const RdfDataset& base = *state.base();
  const TermId reifies = rdf_dataset_reifies_id(base);

  auto matches = [&](const DeltaRowKey& k) {
    auto term_ok = [](DeltaTermRef want, DeltaTermRef have) {
      return want.tag == 2 || want == have;
    };
    if (!term_ok(ps, k.s) || !term_ok(pp, k.p) || !term_ok(po, k.o)) return false;
    if (pg.tag == 2) return true;
    if (pg.tag == 3) return k.g.tag == DeltaTermRef::kDefaultGraph;
    return k.g.tag != DeltaTermRef::kDefaultGraph && k.g == pg;
  };
  auto emit = [&](const DeltaRowKey& k) {
    if (out.empty()) out.reserve(4);
    out.push_back(state.row_to_owned_quad(k));
  };
  auto base_row = [&](const QuadRow& q) {
    if (state.is_suppressed(q)) return;
    const DeltaRowKey k = state.key_of(q);
    if (matches(k)) emit(k);
  };
  for (const QuadRow& q : base.quads()) base_row(q);
  for (const ReifierRow& r : base.reifiers()) base_row({r.reifier, reifies, r.triple, r.graph});
  for (const AnnotationRow& a : base.annotations()) base_row(annotation_row(a));
  for (const QuadRow& q : state.inserted_slots()) {
    if (q.s == 0) continue;  // removed again
    const DeltaRowKey k = state.key_of(q);
    if (matches(k)) emit(k);
  }
  return out;
}

bool heldin_holds(const DeltaView& view, const HeldInQuery& query, LocalSlot reifier) {
  // Whether the object X of an accordingTo row reaches S: X = S, or one default-graph
  // statement (X, sharpens, S).
  auto reaches = [&](LocalSlot x) {
    if (x == query.standpoint) return true;
    if (!query.sharpens) return false;
    LocalQuadPattern p{x, *query.sharpens, query.standpoint, LocalSlot::default_graph_only()};
    return !layered_quads_for_each(view, p, [](const LocalQuad&) { return false; });
  };
  const std::vector<LocalSlot>& refs = *view.term_refs;
  auto [base_id, delta_id] = delta_view_translate_slot(view, reifier);
  if (base_id != kNoTerm) {
    AnnotationSubjectCursor c =
        rdf_dataset_annotations_of_subject(view.base->annotations(), base_id);
    while (auto a = c.next()) {
      const QuadRow q = annotation_row(*a);
      if (quad_row_set_contains(*view.suppressed, q) ||
          delta_view_row_subject_is_reifier(view, q)) {
        continue;
      }
      if (LocalSlot{0, q.p} == query.according_to && reaches({0, q.o})) return true;
    }
    QuadMatches m =
        rdf_dataset_quads_for_pattern(*view.base, base_id, 0, 0, GraphMode::AllGraphs, 0);
    while (const QuadRow* q = quad_matches_next(m)) {
      if (!delta_view_added_reifier_row(view, *q)) continue;
      if (LocalSlot{0, q->p} == query.according_to && reaches({0, q->o})) return true;
    }
  }
  if (delta_id != kNoTerm) {
    AnnotationSubjectCursor c =
        rdf_dataset_annotations_of_subject(view.delta->annotations(), delta_id);
    while (auto a = c.next()) {
      const QuadRow q = annotation_row(*a);
      if (quad_row_set_contains(*view.delta_annotations_in_base, q)) continue;
      const LocalQuad r = delta_view_resolve_row(refs, q);
      if (r.p == query.according_to && reaches(r.o)) return true;
    }
  }
  return false;
}

}  // namespace korvan::rdf_core
