#include "rdf-core/composite/composite_graphs.h"

#include <string>

#include "base/internal_failure.h"
#include "rdf-core/composite/composite_ids.h"

namespace korvan::rdf_core {

CompositeSourceGraphs::CompositeSourceGraphs(const CompositeView& view, size_t k)
    : view_(&view), k_(k) {
  if (k >= view.placements.size() || k >= view.sources.size()) {
    base::throw_internal_failure("index out of range: the placement table has " +
                                 std::to_string(view.placements.size()) +
                                 " entries but the source index is " + std::to_string(k));
  }
  placement_ = view.placements[k];
  trailing_pending_ =
      placement_.kind != kPlacementKeep && placement_.kind != CompositeHandle::kNone;
  const CompositeSource& source = view.sources[k];
  switch (source.kind()) {
    case SourceKind::Frozen:
      for (TermId g : source.dataset().named_graphs()) own_.push_back({LocalSlot::kOwn, g});
      break;
    case SourceKind::Layered:
      own_ = delta_view_graph_ids(source.delta_view());
      break;
    case SourceKind::Selection: {
      const SelectedSubset& sel = source.selected();
      for (const CompositeHandle& g : sel.selected_graphs) {
        own_.push_back({LocalSlot::kOwn, composite_projected_handle_id(sel, g)});
      }
      break;
    }
  }
}

std::optional<CompositeHandle> CompositeSourceGraphs::next() {
  while (position_ < own_.size()) {
    const LocalSlot g = own_[position_++];
    const CompositeHandle item = placement_.kind == kPlacementKeep
                                     ? composite_global_id_of_source_pair(*view_, k_, g)
                                     : placement_;
    if (item.kind == CompositeHandle::kNone) continue;  // the default graph is not named
    return item;
  }
  if (trailing_pending_) {
    trailing_pending_ = false;
    return placement_;
  }
  return std::nullopt;
}

std::pair<uint64_t, std::optional<uint64_t>> CompositeSourceGraphs::size_hint() const {
  return {0, (own_.size() - position_) + (trailing_pending_ ? 1 : 0)};
}

CompositeGraphIter::CompositeGraphIter(std::shared_ptr<const CompositeView> view)
    : view_(std::move(view)) {}

std::optional<CompositeHandle> CompositeGraphIter::next() {
  while (true) {
    if (current_) {
      if (std::optional<CompositeHandle> g = current_->next()) return g;
      current_.reset();
    }
    if (view_ == nullptr || next_source_ >= view_->source_count) return std::nullopt;
    current_.emplace(*view_, next_source_++);
  }
}

std::pair<uint64_t, std::optional<uint64_t>> CompositeGraphIter::size_hint() const {
  if (view_ != nullptr && next_source_ < view_->source_count) return {0, std::nullopt};
  return current_ ? current_->size_hint() : std::pair<uint64_t, std::optional<uint64_t>>{0, 0};
}

}  // namespace korvan::rdf_core
