#include "rdf-core/mutable/layered_neighbours.h"

#include "rdf-core/mutable/layered_scan.h"

namespace korvan::rdf_core {
namespace {

// The counter kind neighbour collection charges under.
constexpr uint8_t kPathCounterKind = 0;

bool predicate_qualifies(const NeighbourCollection& c, LocalSlot predicate) {
  if (!c.predicate_prefix) return true;
  const DeltaViewTerm t = delta_view_term_by_ref(*c.view, predicate);
  return t.kind == TermKind::Iri && t.text.starts_with(*c.predicate_prefix);
}

}  // namespace

bool neighbour_governor_check(NeighbourCollection& c) {
  if (c.stopped) return false;
  if (GovernorState* g = c.governor) {
    if (g->stopped()) {
      c.stopped = true;
      return false;
    }
    if (g->probe && g->ask_probe(kPathCounterKind) != kProbeContinue) {
      c.stopped = true;
      return false;
    }
    if (g->has_limit(kDimFuel) && !governor_charge(*g, kDimFuel, 1).is_none()) {
      c.stopped = true;
      return false;
    }
  }
  if (c.plan_node < c.profile_counters.size()) {
    c.profile_counters[c.plan_node].fetch_add(1, std::memory_order_relaxed);
  }
  return true;
}

void negated_neighbours_layered(std::set<LocalSlot>& result, const std::set<LocalSlot>* excluded,
                                LocalSlot node, bool forward, NeighbourCollection& c) {
  auto scan = [&](LocalSlot graph) {
    const LocalQuadPattern pattern{forward ? node : LocalSlot::unbound(), LocalSlot::unbound(),
                                   forward ? LocalSlot::unbound() : node, graph};
    LocalQuadCursor cursor = delta_view_layer_cursor(*c.view, ScanLayer::Asserted, pattern);
    LocalQuad q;
    while (cursor.next(q)) {
      if (!neighbour_governor_check(c)) continue;
      if (excluded != nullptr && excluded->contains(q.p)) continue;
      result.insert(forward ? q.o : q.s);
    }
  };
  if (c.graphs) {
    for (LocalSlot g : *c.graphs) scan(g);
  } else {
    scan(c.graph);
  }
}

void collect_subject_step(NeighbourCollection& c, const LocalQuad& quad) {
  if (!neighbour_governor_check(c) || !predicate_qualifies(c, quad.p)) return;
  c.result->insert(quad.s);
}

void collect_object_step(NeighbourCollection& c, const LocalQuad& quad) {
  if (!neighbour_governor_check(c) || !predicate_qualifies(c, quad.p)) return;
  c.result->insert(quad.o);
}

}  // namespace korvan::rdf_core
