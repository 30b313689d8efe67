// Building a composite view from its sources, under retention limits.
//
// `composite_view_build` reserves the blank scopes of every source that keeps them (and of
// blank-node graph placements), then adds the sources one by one: each is counted against the
// `ViewRetentionLimits`, gets its blank-scope map (fresh composite scopes for a source that does
// not keep its own), has the blank labels inside its `cdt:List` / `cdt:Map` literals rewritten
// when its scopes moved, and has its terms imported (composite_term_import.h). Finishing interns
// the names of `Named` placements into one small frozen dataset, appended as the placement
// source, and stores each source's placement as a composite id.
//
//   std::vector<CompositeSource> sources;
//   sources.push_back(CompositeSource::frozen(data));
//   sources.push_back(CompositeSource::frozen(shapes, GraphPlacement::named(RdfTerm::iri(g))));
//   auto view = composite_view_new(std::move(sources), kDefaultViewRetentionLimits);
//   if (!view) report(view.error());   // "view-retention-limit", "view-graph-name", ...
//
// Refusals are error diagnostics with a "view-" code; the first one ends the construction and
// no view is made. A view can be extended by more sources through `composite_builder_resume`.
#ifndef KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_VIEW_BUILD_H_
#define KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_VIEW_BUILD_H_

#include <cstdint>
#include <expected>
#include <memory>
#include <set>
#include <vector>

#include "lex/diagnostic.h"
#include "rdf-core/composite_literals/composite_labels.h"
#include "rdf-core/composite/composite_view.h"
#include "rdf-core/mutable/view_retention.h"

namespace korvan::rdf_core {

// The state of one construction.
struct CompositeViewBuilder {
  std::vector<CompositeSource> sources;
  std::vector<ScopeMap> scope_maps;
  LocalToCompositeMaps local_to_composite;
  CompositeToLocalMaps composite_to_local;
  std::set<uint32_t> used_scopes;
  std::set<uint32_t> fresh_scopes;
  ViewRetention retention;
  ViewUsage usage;
  uint64_t minted = 0;
  uint32_t next_scope = 0;
  // The reader of blank labels inside composite literals; without one such literals name no
  // blank nodes and are never rewritten.
  const CompositeLiteralLabels* labels = nullptr;
};

using CompositeViewResult = std::expected<std::shared_ptr<const CompositeView>, lex::RdfDiagnostic>;

// Sets `keep_blank_scopes` on every source, then `composite_view_build`.
[[nodiscard]] CompositeViewResult composite_view_new(
    std::vector<CompositeSource> sources, const ViewRetentionLimits& limits,
    const CompositeLiteralLabels* labels = nullptr);

// Builds a view over `sources` in order.
[[nodiscard]] CompositeViewResult composite_view_build(
    std::vector<CompositeSource> sources, const ViewRetentionLimits& limits,
    const CompositeLiteralLabels* labels = nullptr);

// The blank scopes a source's terms use: those of its blank nodes and of the blank labels inside
// its composite literals.
std::set<uint32_t> source_blank_scopes(const CompositeSource& source,
                                       const CompositeLiteralLabels* labels = nullptr);

// The scopes a source reserves before any fresh scope is handed out: a blank-node placement's
// scope, and all its blank scopes when it keeps them.
std::set<uint32_t> source_reserved_scopes(const CompositeSource& source,
                                          const std::set<uint32_t>& blank_scopes);

// Adds one source (consumed) to the builder.
[[nodiscard]] std::expected<void, lex::RdfDiagnostic> composite_builder_add_source(
    CompositeViewBuilder& builder, CompositeSource source, const std::set<uint32_t>& blank_scopes,
    const ViewRetentionLimits& limits);

// Finishes the builder (consumed) into a view.
[[nodiscard]] CompositeViewResult composite_builder_finish(CompositeViewBuilder builder,
                                                           const ViewRetentionLimits& limits);

// A builder that resumes the construction of `view`: its caller sources, maps and scopes, and its
// retention, usage, minted count and next scope as they stood before the placement source.
// Adding sources and finishing makes a new view; `view` is unchanged.
CompositeViewBuilder composite_builder_resume(const CompositeView& view,
                                              const CompositeLiteralLabels* labels = nullptr);

// Adds a source's size to `retention` (`view_retention_account_source`), saturating: a frozen
// dataset counts one source and its terms, rows and payload; a delta view two sources, its two
// datasets and its recorded auxiliary bytes; a selection every source of its inner views (their
// placement sources included), their auxiliary bytes and 76 bytes per handle.
void view_retention_account_source(const CompositeSource& source, ViewRetention& retention);

// The payload bytes a frozen dataset retains: 28 per term, 16 per quad and annotation row, 12
// per reifier row, its arena and 4 per term-index slot.
uint64_t frozen_dataset_payload_bytes(const RdfDataset& dataset);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_VIEW_BUILD_H_
