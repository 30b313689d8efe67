#include "rdf-core/mutable/layered_match.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/internal_failure.h"
#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/dataset/reifier_statements.h"
#include "rdf-core/mutable/layered_scan.h"

namespace korvan::rdf_core {
namespace {

QuadRow annotation_row(const AnnotationRow& a) {
  return {a.reifier, a.predicate, a.object, a.graph};
}

}  // namespace

void delta_view_for_each_change_row(const DeltaView& view,
                                    const std::function<void(ChangeRowPart, const QuadRow&)>& fn) {
  const RdfDataset& delta = *view.delta;
  for (const QuadRow& q : delta.quads()) fn(ChangeRowPart::DeltaQuads, q);
  ReifiesCursorAll reifiers = rdf_dataset_reifies_cursor_all(delta);
  while (auto st = reifiers.next()) fn(ChangeRowPart::DeltaReifiers, *st);
  for (const AnnotationRow& a : delta.annotations()) {
    fn(ChangeRowPart::DeltaAnnotations, annotation_row(a));
  }
  // The suppressed set is placed by the process's own hash keys: its rows go out in row order,
  // the same in every process.
  std::vector<QuadRow> suppressed(view.suppressed->begin(), view.suppressed->end());
  std::sort(suppressed.begin(), suppressed.end());
  for (const QuadRow& q : suppressed) fn(ChangeRowPart::Suppressed, q);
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
    LocalQuad row;
    return delta_view_layer_cursor(view, ScanLayer::Asserted, p).next(row);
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
