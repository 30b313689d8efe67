// The composite view: one read-only dataset made of several sources without copying their rows.
//
// A `CompositeView` holds an ordered list of `CompositeSource`s, each a shared frozen dataset, a
// shared delta view (frozen base plus delta) or a `SelectedSubset` of another composite view.
// Every source keeps its own term numbering; the view names a term by a `CompositeId`: the
// term's local slot (origin, id) in the lowest-indexed source that holds an equal term, plus
// that source's index. Each source is placed as a whole (`GraphPlacement`): its quads keep their
// graphs, all lie in the default graph, or all lie in one named graph.
//
// This header holds the records and the two term readers every part of the view uses:
// `source_term_view` (a source's stored form of one of its local terms) and
// `composite_term_view` (the stored form of a composite id, with blank scopes and rewritten
// literal texts of the view). Views are made by composite_view_build.h; the id translations are
// in composite_ids.h.
//
//   std::shared_ptr<const CompositeView> view = *composite_view_new(std::move(sources), limits);
//   CompositeTermView t = composite_term_view(*view, CompositeId{0, 7, 1});
//   if (t.kind == TermKind::Iri) use(t.text);
//
// A finished view is immutable apart from its shared usage counters, which holders raise with
// saturating atomic additions; any number of threads may read it at once.
#ifndef KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_VIEW_H_
#define KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_VIEW_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hash/flat_hash_map.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/dataset/scan_vocabulary.h"
#include "rdf-core/mutable/delta_view.h"
#include "rdf-core/mutable/view_retention.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

struct CompositeView;

// A source's handle of one of its terms: origin 0 (a native term: the frozen dataset's id, the
// base id of a delta view, the projected id of a selection), origin 1 (a delta-dataset id of a
// delta view), origin 2 none.
using LocalTerm = LocalSlot;

// The view's handle of a term: kind and id of the owning source's local term, and that source's
// index (`b`). Ordered by source index, then kind, then id.
using CompositeId = CompositeHandle;

// A pattern of composite ids: kind 2 unbound (any graph in the graph slot), kind 3 in the graph
// slot the default graph only.
using CompositePattern = CompositeQuad;

// The placement word of a source that keeps its own graphs.
inline constexpr uint32_t kPlacementKeep = 0xffffffffu;
// The handle-table word of a selection entry that holds nothing.
inline constexpr uint32_t kNoHandle = 0xffffffffu;

// Per source: every local term -> its composite id; and the inverse.
using LocalToCompositeMap = hash::FlatHashMap<LocalSlot, CompositeHandle>;
using CompositeToLocalMap = hash::FlatHashMap<CompositeHandle, LocalSlot>;
using LocalToCompositeMaps = std::vector<std::shared_ptr<const LocalToCompositeMap>>;
using CompositeToLocalMaps = std::vector<std::shared_ptr<const CompositeToLocalMap>>;

// A source's local blank scope -> the view's composite scope.
using ScopeMap = std::map<uint32_t, uint32_t>;

// A selection of the rows of another composite view that lie in chosen named graphs, renumbered
// densely: projected id x names the inner composite id `handles[x - 1]`.
struct SelectedSubset {
  // Entry x - 1: the inner composite id of projected id x; kind `kNoHandle` holds nothing.
  std::vector<CompositeHandle> handles;
  // Inner composite id -> projected id; covers every id a selected row reaches, graphs included.
  hash::FlatHashMap<CompositeHandle, uint32_t> projection;
  // The inner composite ids of the named graphs the selection keeps, in handle order.
  std::set<CompositeHandle> selected_graphs;
  std::shared_ptr<const CompositeView> inner;
};
// The name the scans use for the same record.
using SelectedSource = SelectedSubset;

// Where a source's quads lie in the view.
struct GraphPlacement {
  enum class Kind : uint8_t { Keep = 0, Default = 1, Named = 2 };
  Kind kind = Kind::Keep;
  // `Named` only: the graph name, an IRI or a blank node (construction refuses other terms).
  RdfTerm name;

  static GraphPlacement keep() { return {}; }
  static GraphPlacement default_graph() { return {Kind::Default, {}}; }
  static GraphPlacement named(RdfTerm name) { return {Kind::Named, std::move(name)}; }
};

// The lexical forms of a source's literals whose embedded blank labels construction rewrote
// (only for sources whose blank scopes were renumbered).
struct LiteralOverrides {
  // Local term of a literal -> its rewritten lexical form.
  hash::FlatHashMap<LocalSlot, std::string> by_term;
  // Hash of a rewritten lexical form -> the local terms carrying a text of that hash.
  hash::FlatHashMap<uint64_t, std::vector<LocalSlot>> by_text;

  bool empty() const { return by_term.empty(); }
  // The rewritten form of `term`, or nullptr.
  const std::string* find(LocalSlot term) const;
  // The candidates whose rewritten form may equal `text` (compare through `find`).
  const std::vector<LocalSlot>* candidates(std::string_view text) const;
  // Enters `term` -> `text` into the first table, replacing an earlier entry.
  void set(LocalSlot term, std::string text);
  // Fills the second table from the first.
  void index_texts();
};

// The hash under which `LiteralOverrides::by_text` files a text.
uint64_t literal_override_text_hash(std::string_view text);

// One source of a view as the caller hands it in and as the view keeps it.
struct CompositeSource {
  using Payload = std::variant<std::shared_ptr<const RdfDataset>, std::shared_ptr<const DeltaView>,
                               std::shared_ptr<const SelectedSubset>>;

  Payload payload;
  GraphPlacement placement;
  // Replaced by construction; callers leave it empty.
  std::shared_ptr<const LiteralOverrides> overrides = std::make_shared<const LiteralOverrides>();
  // true: the source's blank scopes are reserved and kept; false: each gets a fresh scope.
  bool keep_blank_scopes = true;

  // A source of each kind, its overrides empty.
  static CompositeSource frozen(std::shared_ptr<const RdfDataset> dataset,
                                GraphPlacement placement = {}, bool keep_blank_scopes = true) {
    return of(std::move(dataset), std::move(placement), keep_blank_scopes);
  }
  static CompositeSource layered(std::shared_ptr<const DeltaView> view,
                                 GraphPlacement placement = {}, bool keep_blank_scopes = true) {
    return of(std::move(view), std::move(placement), keep_blank_scopes);
  }
  static CompositeSource selection(std::shared_ptr<const SelectedSubset> subset,
                                   GraphPlacement placement = {}, bool keep_blank_scopes = true) {
    return of(std::move(subset), std::move(placement), keep_blank_scopes);
  }

  SourceKind kind() const { return static_cast<SourceKind>(payload.index()); }
  // The payload of the source's kind; asking for another kind is an internal error.
  const RdfDataset& dataset() const;
  const DeltaView& delta_view() const;
  const SelectedSubset& selected() const;
  // The shared payload pointers (null for another kind).
  const std::shared_ptr<const RdfDataset>* dataset_ptr() const;
  const std::shared_ptr<const DeltaView>* delta_view_ptr() const;
  const std::shared_ptr<const SelectedSubset>* selected_ptr() const;

 private:
  // The one construction behind the three kinds.
  static CompositeSource of(Payload payload, GraphPlacement placement, bool keep_blank_scopes) {
    return {std::move(payload), std::move(placement), std::make_shared<const LiteralOverrides>(),
            keep_blank_scopes};
  }
};

// Six usage counters, in this order: materialized terms, a second counter, materialized bytes,
// map bytes, materialized datasets, a sixth counter. Additions saturate.
struct ViewUsage {
  enum Counter {
    kMaterializedTerms = 0,
    kSecond = 1,
    kMaterializedBytes = 2,
    kMapBytes = 3,
    kMaterializedDatasets = 4,
    kSixth = 5,
    kCount = 6
  };
  uint64_t counters[kCount] = {};

  void add(Counter c, uint64_t amount) { counters[c] = saturating_add(counters[c], amount); }
  uint64_t get(Counter c) const { return counters[c]; }
  friend bool operator==(const ViewUsage&, const ViewUsage&) = default;
};

// The shared block of six atomic, saturating counters in the order of `ViewUsage`.
using SharedViewUsage = DeltaViewStats;

// An immutable view over several sources, shared by reference count.
struct CompositeView {
  // The caller's sources in order, then the placement source when there is one.
  std::vector<CompositeSource> sources;
  // Per source (index-aligned with `sources`); those of source 0 are empty.
  LocalToCompositeMaps local_to_composite;
  CompositeToLocalMaps composite_to_local;
  std::vector<ScopeMap> scope_maps;
  // Per source: kind `kPlacementKeep` keeps its graphs, kind 2 the default graph, otherwise the
  // composite id of the named graph.
  std::vector<CompositeHandle> placements;
  std::set<uint32_t> used_scopes;
  std::set<uint32_t> fresh_scopes;
  // The resumable state of the construction after the caller's sources.
  ViewRetention builder_retention;
  ViewUsage builder_usage;
  uint64_t builder_minted = 0;
  uint32_t next_scope = 0;
  std::shared_ptr<SharedViewUsage> shared_usage = std::make_shared<SharedViewUsage>();
  // The number of caller sources: the sources a match visits.
  uint64_t source_count = 0;
  uint64_t minted = 0;
  ViewRetention retention;

  // Adds to the shared usage block (saturating, from any thread).
  void add_usage(ViewUsage::Counter c, uint64_t amount) const {
    shared_usage->add(static_cast<SharedViewUsage::Counter>(c), amount);
  }
};

// The stored form of a local term, borrowed from its source: IRI text; blank label and the
// source's own scope; literal lexical form (stored, not rewritten), datatype as a local term,
// language and direction; triple term as three local terms.
using SourceTermView = DeltaViewTerm;

// The stored form of a composite id, borrowed from the view: blank scopes are composite scopes,
// literal texts the effective (possibly rewritten) lexical forms, datatypes and triple parts
// composite ids.
struct CompositeTermView {
  TermKind kind = TermKind::Iri;
  std::string_view text;  // IRI text, blank label or effective lexical form
  uint32_t scope = 0;     // composite scope of a blank node
  CompositeHandle datatype;
  std::optional<std::string_view> language;
  std::optional<BaseDirection> direction;
  CompositeHandle s, p, o;
};

// The stored form of local term `term` of `source`. Internal errors: a delta slot of a frozen
// source ("native source requires a native handle"); a slot that is not one of a selection's
// projected ids ("selected source requires one of its own handles").
SourceTermView source_term_view(const CompositeSource& source, LocalSlot term);

// The stored form of composite id `id` of `view`. Internal errors: a source index beyond the
// view, a blank scope missing from its source's scope map ("no entry found for key").
CompositeTermView composite_term_view(const CompositeView& view, CompositeHandle id);

// The owned value of a composite id: nothing, a leaf term (blank nodes in their composite
// scope), or for a triple term the composite ids of its three parts.
struct CompositeIdValue {
  enum class Kind : uint8_t { None, Leaf, Triple };
  Kind kind = Kind::None;
  RdfTerm leaf;
  CompositeHandle s, p, o;
};

// The value of `id` (`composite_id_value`): None when the id names no term of the view (a
// source index beyond the view, a kind other than 0 and 1, an id outside its source). A
// literal's datatype that is not an IRI is an internal error.
CompositeIdValue composite_id_value(const CompositeView& view, CompositeHandle id);

// The whole owned term of `id`, nested triple terms assembled without recursion; nothing when
// `id` or any part of it names no term.
std::optional<RdfTerm> composite_id_term(const CompositeView& view, CompositeHandle id);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_VIEW_H_
