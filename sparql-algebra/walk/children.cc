#include "sparql-algebra/walk/children.h"

#include <algorithm>

#include "sparql-algebra/walk/structural_eq.h"

namespace korvan::sparql_algebra {

size_t append_algebra_children(AlgebraNodeRef node, std::vector<AlgebraNodeRef>& out) {
  AlgebraEventStack events;
  algebra_event_walk_step(events, node);
  const size_t before = out.size();
  // The events come off the stack last first; the children are reversed back into field order.
  while (auto event = events.pop()) {
    if (event->kind == AlgebraEventKind::Child) {
      out.push_back(AlgebraNodeRef::of(event->child_kind, event->ref));
    }
  }
  std::reverse(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
  return out.size() - before;
}

}  // namespace korvan::sparql_algebra
