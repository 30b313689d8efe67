#include "rdf-core/composite/composite_view_build.h"

#include <string>
#include <utility>

#include "base/internal_failure.h"
#include "base/try.h"
#include "rdf-core/composite/composite_ids.h"
#include "rdf-core/composite/composite_term_import.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/dataset/dataset_validation.h"

namespace korvan::rdf_core {
namespace {

// Allowances of the auxiliary bytes a view retains beyond its sources' own data.
constexpr uint64_t kSourceAllowance = 216;
constexpr uint64_t kTermMapAllowance = 224;
constexpr uint64_t kScopeEntryAllowance = 64;
constexpr uint64_t kRewrittenLiteralAllowance = 160;
constexpr uint64_t kPlacementSourceAllowance = 112;
constexpr uint64_t kSelectedHandleAllowance = 76;

void add(uint64_t& counter, uint64_t amount) { counter = saturating_add(counter, amount); }

void account_frozen(const RdfDataset& d, ViewRetention& r) {
  add(r.sources, 1);
  add(r.terms, d.term_count());
  add(r.rows, view_dataset_rows(d));
  add(r.payload_bytes, frozen_dataset_payload_bytes(d));
}

// The datatype IRI text of a literal's stored form.
std::string_view literal_datatype_iri(const CompositeSource& source, const SourceTermView& v) {
  const SourceTermView dt = source_term_view(source, v.datatype);
  if (dt.kind != TermKind::Iri) {
    base::throw_internal_failure(
        "internal error: entered unreachable code: native datatype is an IRI");
  }
  return dt.text;
}

// The term count a source adds to the view's id maps.
uint64_t map_term_count(const CompositeSource& source) {
  switch (source.kind()) {
    case SourceKind::Frozen:
      return source.dataset().term_count();
    case SourceKind::Layered: {
      const DeltaView& d = source.delta_view();
      const uint64_t both = saturating_add(d.base->term_count(), d.delta->term_count());
      const uint64_t shared = d.base_to_delta ? d.base_to_delta->size() : 0;
      return both >= shared ? both - shared : 0;
    }
    case SourceKind::Selection:
      return source.selected().handles.size();
  }
  return 0;
}

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> check(const ViewRetentionLimits& limits,
                                                            const ViewRetention& retention) {
  return view_retention_check(limits, retention);
}

lex::RdfDiagnostic graph_name_refusal() {
  return dataset_error_diagnostic("view-graph-name",
                                  "view graph placement requires an IRI or blank node");
}

}  // namespace

// ---- Accounting ----

uint64_t frozen_dataset_payload_bytes(const RdfDataset& d) {
  uint64_t p = saturating_mul(28, d.term_count());
  p = saturating_add(p, saturating_mul(16, saturating_add(d.quad_count(), d.annotations().size())));
  p = saturating_add(p, saturating_mul(12, d.reifiers().size()));
  p = saturating_add(p, d.terms().arena().size());
  return saturating_add(p, saturating_mul(4, d.terms().index_slot_count()));
}

void view_retention_account_source(const CompositeSource& source, ViewRetention& retention) {
  // Selections nest views; their sources are counted from a work list, not by recursion.
  std::vector<const CompositeSource*> work{&source};
  while (!work.empty()) {
    const CompositeSource& s = *work.back();
    work.pop_back();
    switch (s.kind()) {
      case SourceKind::Frozen:
        account_frozen(s.dataset(), retention);
        break;
      case SourceKind::Layered: {
        const DeltaView& d = s.delta_view();
        add(retention.sources, 2);
        add(retention.terms, saturating_add(d.base->term_count(), d.delta->term_count()));
        add(retention.rows, saturating_add(view_dataset_rows(*d.base), view_dataset_rows(*d.delta)));
        add(retention.payload_bytes, saturating_add(frozen_dataset_payload_bytes(*d.base),
                                                    frozen_dataset_payload_bytes(*d.delta)));
        add(retention.auxiliary_bytes, d.retention.auxiliary_bytes);
        break;
      }
      case SourceKind::Selection: {
        const SelectedSubset& sel = s.selected();
        for (auto it = sel.inner->sources.rbegin(); it != sel.inner->sources.rend(); ++it) {
          work.push_back(&*it);
        }
        add(retention.auxiliary_bytes, sel.inner->retention.auxiliary_bytes);
        add(retention.auxiliary_bytes,
            saturating_mul(kSelectedHandleAllowance, sel.handles.size()));
        break;
      }
    }
  }
}

// ---- Scopes ----

std::set<uint32_t> source_blank_scopes(const CompositeSource& source,
                                       const CompositeLiteralLabels* labels) {
  std::set<uint32_t> scopes;
  SourceHandleCursor cursor(source);
  while (std::optional<LocalSlot> t = cursor.next()) {
    const SourceTermView v = source_term_view(source, *t);
    if (v.kind == TermKind::Blank) {
      scopes.insert(v.scope);
    } else if (v.kind == TermKind::Literal) {
      const std::string_view datatype = literal_datatype_iri(source, v);
      if (labels == nullptr) continue;
      for (const CompositeLabel& label : labels->blank_labels(v.text, datatype)) {
        scopes.insert(label.scope);
      }
    }
  }
  return scopes;
}

std::set<uint32_t> source_reserved_scopes(const CompositeSource& source,
                                          const std::set<uint32_t>& blank_scopes) {
  std::set<uint32_t> reserved;
  const GraphPlacement& p = source.placement;
  if (p.kind == GraphPlacement::Kind::Named && p.name.is_blank()) {
    reserved.insert(p.name.as_blank().scope);
  }
  if (source.keep_blank_scopes) reserved.insert(blank_scopes.begin(), blank_scopes.end());
  return reserved;
}

// ---- Adding a source ----

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> composite_builder_add_source(
    CompositeViewBuilder& builder, CompositeSource source, const std::set<uint32_t>& blank_scopes,
    const ViewRetentionLimits& limits) {
  ViewRetention& r = builder.retention;
  // Admission of the source: its own size, its placement name, and its share of the id maps.
  view_retention_account_source(source, r);
  const GraphPlacement& placement = source.placement;
  if (placement.kind == GraphPlacement::Kind::Named) {
    if (placement.name.is_iri()) add(r.auxiliary_bytes, placement.name.as_iri().text.size());
    if (placement.name.is_blank()) add(r.auxiliary_bytes, placement.name.as_blank().label.size());
  }
  add(r.auxiliary_bytes, kSourceAllowance);
  if (!builder.sources.empty()) {
    add(r.auxiliary_bytes, saturating_mul(kTermMapAllowance, map_term_count(source)));
  }
  if (auto ok = check(limits, r); !ok) return ok;

  // Blank scopes: the source's reserved scopes, then its scope map.
  const std::set<uint32_t> reserved = source_reserved_scopes(source, blank_scopes);
  builder.used_scopes.insert(reserved.begin(), reserved.end());
  ScopeMap scope_map;
  bool renumbered = false;
  for (const uint32_t s : blank_scopes) {
    if (source.keep_blank_scopes) {
      scope_map.emplace(s, s);
      continue;
    }
    uint32_t c = builder.next_scope;
    while (builder.used_scopes.contains(c)) {
      if (c == 0xffffffffu) {
        return std::unexpected(
            dataset_error_diagnostic("view-blank-scope", "composite blank scope space exhausted"));
      }
      ++c;
      builder.next_scope = c;
    }
    builder.used_scopes.insert(c);
    builder.fresh_scopes.insert(c);
    scope_map.emplace(s, c);
    renumbered = renumbered || c != s;
  }

  // The scope map's allowance.
  add(r.auxiliary_bytes, saturating_mul(kScopeEntryAllowance, scope_map.size()));
  if (auto ok = check(limits, r); !ok) return ok;
  builder.usage.add(ViewUsage::kMapBytes, saturating_mul(8, scope_map.size()));

  // Rewritten literals: those whose embedded blank labels changed scope get new texts.
  auto overrides = std::make_shared<LiteralOverrides>();
  uint64_t rewritten_literals = 0;
  uint64_t rewritten_bytes = 0;
  if (renumbered) {
    const CompositeLabelMapper mapper = [&](std::string_view label) {
      return composite_rescope_blank_label(scope_map, label);
    };
    SourceHandleCursor cursor(source);
    while (std::optional<LocalSlot> t = cursor.next()) {
      const SourceTermView v = source_term_view(source, *t);
      if (v.kind != TermKind::Literal) continue;
      const std::string_view datatype = literal_datatype_iri(source, v);
      if (builder.labels == nullptr) continue;
      std::optional<std::string> text = builder.labels->map_blank_labels(v.text, datatype, mapper);
      if (!text) continue;
      ++rewritten_literals;
      add(rewritten_bytes, text->size());
      overrides->set(*t, std::move(*text));
    }
    overrides->index_texts();
  }

  // The rewritten literals' allowance and usage.
  add(r.auxiliary_bytes, rewritten_bytes);
  add(r.auxiliary_bytes, saturating_mul(kRewrittenLiteralAllowance, overrides->by_term.size()));
  if (auto ok = check(limits, r); !ok) return ok;
  builder.usage.add(ViewUsage::kMaterializedTerms, rewritten_literals);
  builder.usage.add(ViewUsage::kMaterializedBytes, rewritten_bytes);
  builder.usage.add(ViewUsage::kMapBytes, saturating_mul(40, overrides->by_term.size()));

  // Appending: the source joins the builder, then its terms get their composite ids.
  source.overrides = std::move(overrides);
  builder.sources.push_back(std::move(source));
  builder.scope_maps.push_back(std::move(scope_map));
  const auto minted = KORVAN_TRY(composite_import_source_terms(
      builder.sources, builder.scope_maps, builder.local_to_composite, builder.composite_to_local,
      builder.usage.counters[ViewUsage::kMapBytes]));
  add(builder.minted, minted);
  return {};
}

// ---- Finishing ----

[[nodiscard]] CompositeViewResult composite_builder_finish(CompositeViewBuilder builder,
                                                           const ViewRetentionLimits& limits) {
  const size_t n = builder.sources.size();

  // Placement names: the names of named placements, interned once each.
  RdfDatasetBuilder names;
  std::vector<TermId> placement_ids(n, kNoTerm);
  bool any_named = false;
  for (size_t i = 0; i < n; ++i) {
    const GraphPlacement& p = builder.sources[i].placement;
    if (p.kind != GraphPlacement::Kind::Named) continue;
    if (p.name.is_iri()) {
      placement_ids[i] = names.intern_iri(p.name.as_iri().text);
    } else if (p.name.is_blank()) {
      placement_ids[i] = names.intern_blank(p.name.as_blank().label, p.name.as_blank().scope);
    } else {
      return std::unexpected(graph_name_refusal());
    }
    any_named = true;
  }

  const ViewRetention caller_retention = builder.retention;
  const uint64_t caller_minted = builder.minted;

  // The placement source: a frozen dataset of those names, appended after the caller's
  // sources.
  if (any_named) {
    auto frozen = KORVAN_TRY(dataset_builder_build(std::move(names)));
    std::shared_ptr<const RdfDataset> d = std::move(frozen);
    ViewRetention& r = builder.retention;
    account_frozen(*d, r);
    add(r.auxiliary_bytes, saturating_mul(kTermMapAllowance, d->term_count()));
    add(r.auxiliary_bytes, kPlacementSourceAllowance);
    KORVAN_TRY(check(limits, r));
    builder.usage.add(ViewUsage::kMaterializedTerms, d->term_count());
    builder.usage.add(ViewUsage::kMaterializedBytes, d->terms().arena().size());
    builder.usage.add(ViewUsage::kMaterializedDatasets, 1);

    CompositeSource placement_source = CompositeSource::frozen(std::move(d));
    ScopeMap scope_map;
    for (const uint32_t s : source_blank_scopes(placement_source)) scope_map.emplace(s, s);
    add(r.auxiliary_bytes, saturating_mul(kScopeEntryAllowance, scope_map.size()));
    KORVAN_TRY(check(limits, r));
    builder.usage.add(ViewUsage::kMapBytes, saturating_mul(8, scope_map.size()));

    builder.sources.push_back(std::move(placement_source));
    builder.scope_maps.push_back(std::move(scope_map));
    const auto minted = KORVAN_TRY(composite_import_source_terms(
        builder.sources, builder.scope_maps, builder.local_to_composite, builder.composite_to_local,
        builder.usage.counters[ViewUsage::kMapBytes]));
    add(builder.minted, minted);
  }

  // Placements as composite ids; a named one is the id of the earliest source holding an
  // equal term.
  std::vector<CompositeHandle> placements;
  placements.reserve(builder.sources.size());
  for (size_t i = 0; i < builder.sources.size(); ++i) {
    const GraphPlacement& p = builder.sources[i].placement;
    switch (p.kind) {
      case GraphPlacement::Kind::Keep:
        placements.push_back({kPlacementKeep, 0, 0});
        break;
      case GraphPlacement::Kind::Default:
        placements.push_back(CompositeHandle{});
        break;
      case GraphPlacement::Kind::Named:
        if (i >= n || placement_ids[i] == kNoTerm) {
          base::throw_internal_failure("named placement has a graph ID");
        }
        placements.push_back(composite_global_id_of_source_pair(
            builder.local_to_composite, n, LocalSlot{LocalSlot::kOwn, placement_ids[i]}));
        break;
    }
  }

  // The view.
  auto view = std::make_shared<CompositeView>();
  view->sources = std::move(builder.sources);
  view->local_to_composite = std::move(builder.local_to_composite);
  view->composite_to_local = std::move(builder.composite_to_local);
  view->scope_maps = std::move(builder.scope_maps);
  view->placements = std::move(placements);
  view->used_scopes = std::move(builder.used_scopes);
  view->fresh_scopes = std::move(builder.fresh_scopes);
  view->builder_retention = caller_retention;
  view->builder_usage = builder.usage;
  view->builder_minted = caller_minted;
  view->next_scope = builder.next_scope;
  for (int c = 0; c < ViewUsage::kCount; ++c) {
    view->add_usage(static_cast<ViewUsage::Counter>(c), builder.usage.counters[c]);
  }
  view->source_count = n;
  view->minted = builder.minted;
  view->retention = builder.retention;
  return std::shared_ptr<const CompositeView>(std::move(view));
}

// ---- Whole constructions ----

[[nodiscard]] CompositeViewResult composite_view_build(std::vector<CompositeSource> sources,
                                                       const ViewRetentionLimits& limits,
                                                       const CompositeLiteralLabels* labels) {
  std::vector<std::set<uint32_t>> scopes;
  scopes.reserve(sources.size());
  for (const CompositeSource& s : sources) scopes.push_back(source_blank_scopes(s, labels));
  CompositeViewBuilder builder;
  builder.labels = labels;
  // Every reservation is made before the first fresh scope is handed out.
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::set<uint32_t> reserved = source_reserved_scopes(sources[i], scopes[i]);
    builder.used_scopes.insert(reserved.begin(), reserved.end());
  }
  for (size_t i = 0; i < sources.size(); ++i) {
    KORVAN_TRY(composite_builder_add_source(builder, std::move(sources[i]), scopes[i], limits));
  }
  return composite_builder_finish(std::move(builder), limits);
}

[[nodiscard]] CompositeViewResult composite_view_new(std::vector<CompositeSource> sources,
                                                     const ViewRetentionLimits& limits,
                                                     const CompositeLiteralLabels* labels) {
  for (CompositeSource& s : sources) s.keep_blank_scopes = true;
  return composite_view_build(std::move(sources), limits, labels);
}

CompositeViewBuilder composite_builder_resume(const CompositeView& view,
                                              const CompositeLiteralLabels* labels) {
  const size_t n = static_cast<size_t>(view.source_count);
  if (n > view.sources.size() || n > view.scope_maps.size() || n > view.local_to_composite.size() ||
      n > view.composite_to_local.size()) {
    base::throw_internal_failure("a view's source count lies within its source tables");
  }
  CompositeViewBuilder b;
  b.sources.assign(view.sources.begin(), view.sources.begin() + n);
  b.scope_maps.assign(view.scope_maps.begin(), view.scope_maps.begin() + n);
  b.local_to_composite.assign(view.local_to_composite.begin(), view.local_to_composite.begin() + n);
  b.composite_to_local.assign(view.composite_to_local.begin(), view.composite_to_local.begin() + n);
  b.used_scopes = view.used_scopes;
  b.fresh_scopes = view.fresh_scopes;
  b.retention = view.builder_retention;
  b.usage = view.builder_usage;
  b.minted = view.builder_minted;
  b.next_scope = view.next_scope;
  b.labels = labels;
  return b;
}

}  // namespace korvan::rdf_core
