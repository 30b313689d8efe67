#include "rdf-core/composite/composite_ids.h"

#include <string>

#include "base/internal_failure.h"
#include "lex/escape/label_escape.h"

namespace korvan::rdf_core {
namespace {

[[noreturn]] void missing_key() { base::throw_internal_failure("no entry found for key"); }

[[noreturn]] void index_out_of_range(size_t k, size_t len, const char* table) {
  base::throw_internal_failure("index out of range: the " + std::string(table) + " has " +
                               std::to_string(len) + " entries but the source index is " +
                               std::to_string(k));
}

const CompositeHandle& placement_at(const CompositeView& view, size_t k) {
  if (k >= view.placements.size()) index_out_of_range(k, view.placements.size(), "placement table");
  return view.placements[k];
}

bool is_term_slot(LocalSlot s) {
  return s.origin == LocalSlot::kOwn || s.origin == LocalSlot::kDelta;
}

}  // namespace

// ---- One id ----

CompositeHandle composite_global_id_of_source_pair(const LocalToCompositeMaps& maps, size_t k,
                                                   LocalSlot term) {
  if (k == 0) return {term.origin, term.id, 0};
  if (k >= maps.size()) index_out_of_range(k, maps.size(), "local-to-composite map list");
  const LocalToCompositeMap& map = *maps[k];
  auto it = map.find(term);
  if (it == map.end()) missing_key();
  return it->second;
}

CompositeHandle composite_global_id_of_source_pair(const CompositeView& view, size_t k,
                                                   LocalSlot term) {
  return composite_global_id_of_source_pair(view.local_to_composite, k, term);
}

std::optional<LocalSlot> composite_localize_handle(const CompositeToLocalMaps& maps, size_t k,
                                                   CompositeHandle id) {
  if (k == 0) {
    if (id.b != 0) return std::nullopt;
    return LocalSlot{id.kind, id.a};
  }
  if (k >= maps.size()) index_out_of_range(k, maps.size(), "composite-to-local map list");
  const CompositeToLocalMap& map = *maps[k];
  if (map.empty()) return std::nullopt;
  auto it = map.find(id);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// ---- Patterns and rows ----

std::optional<LocalQuadPattern> composite_localize_pattern(const CompositeView& view, size_t k,
                                                           const CompositePattern& pattern) {
  const CompositeHandle& placement = placement_at(view, k);
  LocalQuadPattern local;
  const CompositeHandle& g = pattern.g;
  if (placement.kind == kPlacementKeep) {
    if (g.kind == CompositeHandle::kNone) {
      local.g = LocalSlot::unbound();
    } else if (g.kind == CompositeHandle::kDefaultOnly) {
      local.g = LocalSlot::default_graph_only();
    } else {
      auto lg = composite_localize_handle(view.composite_to_local, k, g);
      if (!lg) return std::nullopt;
      local.g = *lg;
    }
  } else {
    // Every quad of a placed source lies in its placement graph, whatever its own graph.
    bool admits;
    if (g.kind == CompositeHandle::kNone) {
      admits = true;
    } else if (g.kind == CompositeHandle::kDefaultOnly) {
      admits = placement.kind == CompositeHandle::kNone;
    } else {
      admits = placement.kind != CompositeHandle::kNone && g == placement;
    }
    if (!admits) return std::nullopt;
    local.g = LocalSlot::unbound();
  }
  auto term = [&](const CompositeHandle& c, LocalSlot& out) {
    if (c.kind == CompositeHandle::kNone) {
      out = LocalSlot::unbound();
      return true;
    }
    auto l = composite_localize_handle(view.composite_to_local, k, c);
    if (!l) return false;
    out = *l;
    return true;
  };
  if (!term(pattern.s, local.s) || !term(pattern.p, local.p) || !term(pattern.o, local.o)) {
    return std::nullopt;
  }
  return local;
}

CompositeQuad composite_globalize_source_quad(const CompositeView& view, size_t k,
                                              const LocalQuad& row) {
  const CompositeHandle& placement = placement_at(view, k);
  CompositeQuad q;
  q.s = composite_global_id_of_source_pair(view, k, row.s);
  q.p = composite_global_id_of_source_pair(view, k, row.p);
  q.o = composite_global_id_of_source_pair(view, k, row.o);
  if (placement.kind != kPlacementKeep) {
    q.g = placement;
  } else if (row.g.origin == LocalSlot::kNone) {
    q.g = CompositeHandle{};
  } else {
    q.g = composite_global_id_of_source_pair(view, k, row.g);
  }
  return q;
}

// ---- Delta views ----

std::optional<LocalQuadPattern> composite_localize_pattern_hashed(
    const hash::FlatHashMap<uint32_t, uint32_t>& base_to_delta, const LocalQuadPattern& pattern) {
  auto slot = [&](LocalSlot in, LocalSlot& out) {
    switch (in.origin) {
      case LocalSlot::kOwn: {
        if (base_to_delta.empty()) return false;
        auto it = base_to_delta.find(in.id);
        if (it == base_to_delta.end()) return false;
        out = {LocalSlot::kDelta, it->second};
        return true;
      }
      case LocalSlot::kDelta:
        if (in.id == 0) return false;
        out = in;
        return true;
      default:
        out = in;
        return true;
    }
  };
  LocalQuadPattern out;
  if (!slot(pattern.s, out.s) || !slot(pattern.p, out.p) || !slot(pattern.o, out.o) ||
      !slot(pattern.g, out.g)) {
    return std::nullopt;
  }
  // Unbound subject, predicate and object positions are unbound whatever their other origin.
  for (LocalSlot* s : {&out.s, &out.p, &out.o}) {
    if (!is_term_slot(*s)) *s = LocalSlot::unbound();
  }
  return out;
}

std::optional<DeltaPattern> delta_view_translate_pattern(
    const hash::FlatHashMap<uint32_t, uint32_t>& base_to_delta, const LocalQuadPattern& pattern) {
  auto local = composite_localize_pattern_hashed(base_to_delta, pattern);
  if (!local) return std::nullopt;
  DeltaPattern d;
  d.graph = graph_mode_of_slot(local->g);
  d.s = local->s.is_bound() ? local->s.id : kNoTerm;
  d.p = local->p.is_bound() ? local->p.id : kNoTerm;
  d.o = local->o.is_bound() ? local->o.id : kNoTerm;
  return d;
}

// ---- Selections ----

std::optional<CompositePattern> composite_localize_pattern_dense(const SelectedSubset& selection,
                                                                 const LocalQuadPattern& pattern) {
  const auto& handles = selection.handles;
  CompositePattern out;
  switch (pattern.g.origin) {
    case LocalSlot::kNone:
      out.g = CompositeHandle{};
      break;
    case LocalSlot::kOwn: {
      const uint32_t x = pattern.g.id;
      if (x == 0 || x > handles.size() || selection.selected_graphs.empty()) return std::nullopt;
      const CompositeHandle& h = handles[x - 1];
      if (!selection.selected_graphs.contains(h)) return std::nullopt;
      out.g = h;
      break;
    }
    default:  // default graph only, or a delta slot
      return std::nullopt;
  }
  auto term = [&](LocalSlot in, CompositeHandle& c) {
    if (in.origin == LocalSlot::kNone) {
      c = CompositeHandle{};
      return true;
    }
    if (in.origin != LocalSlot::kOwn || in.id == 0 || in.id > handles.size()) return false;
    const CompositeHandle& h = handles[in.id - 1];
    if (h.kind == kNoHandle) return false;
    c = h;
    return true;
  };
  if (!term(pattern.s, out.s) || !term(pattern.p, out.p) || !term(pattern.o, out.o)) {
    return std::nullopt;
  }
  return out;
}

uint32_t composite_projected_handle_id(const SelectedSubset& selection, CompositeHandle inner) {
  auto it = selection.projection.find(inner);
  if (it == selection.projection.end()) {
    base::throw_internal_failure("the projection closes over every handle a selected row reaches");
  }
  return it->second;
}

// ---- Blank labels inside literals ----

std::optional<std::string> composite_rescope_blank_label(const ScopeMap& scope_map,
                                                         std::string_view label) {
  const lex::DecodedLabel decoded =
      lex::decode_escaped_label(label, lex::LabelKind::BlankNodeLabel);
  auto it = scope_map.find(decoded.scope);
  if (it == scope_map.end()) missing_key();
  if (it->second == decoded.scope) return std::nullopt;
  return "_:" + std::string(lex::escape_label_if_unsafe(decoded.label.view(), it->second,
                                                        lex::LabelKind::BlankNodeLabel)
                                .view());
}

}  // namespace korvan::rdf_core
