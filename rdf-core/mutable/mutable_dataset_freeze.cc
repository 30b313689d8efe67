#include "rdf-core/mutable/mutable_dataset_freeze.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "base/try.h"
#include "lex/walk.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/dataset/quad_index.h"
#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/dataset/reifier_statements.h"
#include "rdf-core/dataset/spog_order.h"
#include "rdf-core/mutable/delta_view.h"
#include "rdf-core/mutable/internal/freeze_numbering.h"
#include "rdf-core/mutable/internal/refreeze.h"
#include "rdf-core/terms/term_fold.h"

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
      base::throw_internal_failure("trusted resident import is readable: Capacity");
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
          base::throw_internal_failure(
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
      base::throw_internal_failure("index out of bounds: the view has no term " +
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

std::shared_ptr<const RdfDataset> remember_freeze(const MutableDatasetState& state,
                                                  MutableDatasetState::CachedSnapshot cached,
                                                  std::shared_ptr<const RdfDataset> snapshot);

// The freeze of a state whose delta is empty, which depends on the base alone: the base itself
// when a freeze would rebuild it as it is, else the base renumbered as a freeze numbers it, after
// the same admission check and with the same counter additions as the full freeze (a view of an
// empty delta retains no auxiliary bytes and adds no delta figures). Nothing for a delta that is
// not empty, or a base whose freeze takes the direct path (statement-layer rows, locations).
std::optional<std::expected<std::shared_ptr<const RdfDataset>, lex::RdfDiagnostic>>
freeze_unchanged_base(const MutableDatasetState& state, const ViewRetentionLimits& limits) {
  if (state.change_size() != ChangeSize{0, 0}) return std::nullopt;
  const std::shared_ptr<const RdfDataset>& base = state.base();
  ViewRetentionCounts counts;
  counts.sources = 2;
  counts.terms = base->term_count();
  counts.rows = view_dataset_rows(*base);
  counts.payload_bytes = view_dataset_payload_bytes(*base);
  KORVAN_TRY(view_retention_check(limits, counts));
  if (internal::refreeze_is_identity(*base)) {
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
  if (!base->reifiers().empty() || !base->annotations().empty() || !base->locations().empty()) {
    return std::nullopt;
  }
  // The view of the empty delta counts itself; the snapshot's figures follow it.
  state.materialization().add(DeltaViewStats::kViews, 1);
  std::shared_ptr<const RdfDataset> snapshot = internal::refreeze_base(*base);
  if (!snapshot) base::throw_internal_failure("a base without statement rows refreezes directly");
  return remember_freeze(state, MutableDatasetState::CachedSnapshot{}, std::move(snapshot));
}

// A state unchanged since its last freeze gives the same snapshot with the same counter
// additions; an empty delta over a base in frozen form gives the base. Nothing otherwise.
std::optional<FreezeResult> freeze_reusing(const MutableDatasetState& state,
                                           const ViewRetentionLimits& limits) {
  if (std::optional<MutableDatasetState::CachedSnapshot> cached = state.cached_snapshot()) {
    add_counters(state.materialization(), cached->added);
    return cached->snapshot;
  }
  return freeze_unchanged_base(state, limits);
}

// Rows per block of the parallel passes over rows.
constexpr size_t kBlockRows = size_t{1} << 14;

// Rows fetched ahead of their renumbering.
constexpr size_t kAhead = 32;

// The rows of a table that a filter keeps, counted block by block on the worker pool, so that a
// second pass can write each kept row to its place among them.
template <typename Keep>
class RowBlocks {
 public:
  RowBlocks(std::span<const QuadRow> rows, Keep keep)
      : rows_(rows), start_((rows.size() + kBlockRows - 1) / kBlockRows + 1, 0), keep_(keep) {
    base::for_each_block(rows.size(), kBlockRows, [&](size_t begin, size_t end, size_t block) {
      size_t here = 0;
      for (size_t i = begin; i < end; ++i) here += keep(rows[i]) ? 1 : 0;
      start_[block + 1] = here;
    });
    for (size_t block = 1; block < start_.size(); ++block) start_[block] += start_[block - 1];
    keep_all_ = total() == rows.size();
  }

  size_t total() const { return start_.back(); }

  // Calls `fn(i, row, slot)` for every kept row i, slot counting kept rows from 0, on the pool.
  template <typename Fn>
  void for_each(Fn&& fn) const {
    base::for_each_block(rows_.size(), kBlockRows, [&](size_t begin, size_t end, size_t block) {
      size_t slot = start_[block];
      for (size_t i = begin; i < end; ++i) {
        if (keep_all_ || keep_(rows_[i])) fn(i, rows_[i], slot++);
      }
    });
  }

 private:
  std::span<const QuadRow> rows_;
  std::vector<size_t> start_;  // kept rows before each block; the total last
  Keep keep_;
  bool keep_all_ = false;
};

// Renames the state ids of `rows` by their numbers.
void renumber_rows(const internal::StateMeetingOrder& order, std::span<QuadRow> rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i + kAhead < rows.size()) order.prefetch(rows[i + kAhead].o);
    QuadRow& q = rows[i];
    q = {order.number(q.s), order.number(q.p), order.number(q.o),
         q.g == kNoTerm ? kNoTerm : order.number(q.g)};
  }
}

// The state's terms in the order of their numbers, inner ids renumbered: the rows of the
// snapshot's term table, read from wherever the state holds them.
class NumberedTerms final : public TermTable::FillSource {
 public:
  NumberedTerms(const MutableDatasetState& state, const internal::StateMeetingOrder& order)
      : order_(order),
        origins_(order.origins()),
        base_terms_(state.base_term_count()),
        base_arena_(state.base()->terms().arena()),
        delta_arena_(state.delta_terms().arena()) {}

  InternedTerm row(size_t i) const override {
    InternedTerm r = order_.row(origins_[i + 1]);
    if (r.is_literal()) {
      r.w[3] = order_.number(r.w[3]);
    } else if (r.is_triple()) {
      r.w[1] = order_.number(r.w[1]);
      r.w[2] = order_.number(r.w[2]);
      r.w[3] = order_.number(r.w[3]);
    }
    return r;
  }
  std::string_view texts(size_t i) const override {
    return origins_[i + 1] <= base_terms_ ? base_arena_ : delta_arena_;
  }
  void prefetch(size_t i) const override { order_.prefetch_row(origins_[i + 1]); }

 private:
  const internal::StateMeetingOrder& order_;
  std::span<const uint32_t> origins_;
  uint32_t base_terms_;
  std::string_view base_arena_;
  std::string_view delta_arena_;
};

// Adds a new snapshot's figures (its terms, rows and arena bytes, one view and one snapshot) to
// the state's counters, completes the additions a reuse repeats (`cached` holds the view's own
// already) and remembers the snapshot for reuse.
std::shared_ptr<const RdfDataset> remember_freeze(const MutableDatasetState& state,
                                                  MutableDatasetState::CachedSnapshot cached,
                                                  std::shared_ptr<const RdfDataset> snapshot) {
  DeltaViewStats& materialization = state.materialization();
  const uint64_t rows =
      snapshot->quad_count() + snapshot->reifiers().size() + snapshot->annotations().size();
  const uint64_t arena = snapshot->terms().arena().size();
  uint64_t(&added)[DeltaViewStats::kCount] = cached.added;
  added[DeltaViewStats::kTerms] =
      saturating_add(added[DeltaViewStats::kTerms], snapshot->term_count());
  added[DeltaViewStats::kRows] = saturating_add(added[DeltaViewStats::kRows], rows);
  added[DeltaViewStats::kArenaBytes] = saturating_add(added[DeltaViewStats::kArenaBytes], arena);
  added[DeltaViewStats::kViews] = 2;
  added[DeltaViewStats::kSnapshots] = 1;
  materialization.add(DeltaViewStats::kTerms, snapshot->term_count());
  materialization.add(DeltaViewStats::kRows, rows);
  materialization.add(DeltaViewStats::kArenaBytes, arena);
  materialization.add(DeltaViewStats::kViews, 1);
  materialization.add(DeltaViewStats::kSnapshots, 1);
  cached.snapshot = snapshot;
  state.remember_snapshot(std::move(cached));
  return snapshot;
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

[[nodiscard]] std::expected<std::shared_ptr<const RdfDataset>, lex::RdfDiagnostic> freeze_by_copy(
    const MutableDatasetState& state, const ViewRetentionLimits& limits) {
  // The view.
  DeltaView built = KORVAN_TRY(delta_view_build(state, limits));
  // The view and the import's memo are dropped as soon as the rows are copied, before the
  // snapshot is sorted, so they never coexist with the snapshot's own allocations.
  std::optional<DeltaView> view_holder(std::move(built));
  const DeltaView& view = *view_holder;
  const RdfDataset& base = *view.base;
  const RdfDataset& delta = *view.delta;

  // Capacity: the merged term count must fit the new table.
  const uint64_t merged =
      uint64_t{base.term_count()} + delta.term_count() - view.base_to_delta->size();
  if (merged >= kU32Max) {
    base::throw_internal_failure("trusted resident import fits the resident builder: Capacity");
  }
  std::optional<ViewImport> import_holder(std::in_place, view);
  ViewImport& import = *import_holder;

  // The three layers, in layer order. Asserted quads of the view are distinct (base quads,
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
  // Named graphs, kept even when none of their rows survived.
  std::vector<TermId> graphs;
  for (const LocalSlot& g : delta_view_graph_ids(view)) graphs.push_back(import(g));

  // Locations of the kept base quads: they are the first rows the builder receives, in the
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
    for_each_in_spog_order(
        quads, base::to_u32_or_fail(builder.terms().size(), "term table exceeds u32::MAX entries"),
        append);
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

  // Freezing: every row came from a validated base or from an insert that checked it, so validation
  // could find nothing; the builder is frozen directly.
  std::shared_ptr<const RdfDataset> snapshot = dataset_builder_freeze(std::move(builder));

  // Counters.
  return remember_freeze(state, std::move(cached), std::move(snapshot));
}

// What a freeze learns of a delta over an empty base whose terms its walk meets in id order.
struct DeltaInIdOrder {
  uint64_t arena = 0;                // the arena bytes of its terms
  std::vector<uint64_t> graph_bits;  // the ids its rows use as graph names
  bool ascending = true;             // the rows are strictly ascending
};

// Whether the walk a freeze numbers its terms by (each live row's subject, predicate, object and
// graph, a literal's datatype just before the literal's first meeting) meets every delta term,
// none a triple term, in the order of its id, over an empty base with every inserted row live.
// Then the view's numbering of the delta is its own ids. A delta filled only by inserts is so;
// when its rows are also strictly ascending (a bulk load into an empty store leaves them so),
// the freeze gives the delta exactly as it stands: its terms are the snapshot's terms and its
// rows the snapshot's quads. The walk is confirmed by blocks on the pool: each block from the
// greatest id the blocks before it name.
std::optional<DeltaInIdOrder> delta_in_id_order(const MutableDatasetState& state) {
  const RdfDataset& base = *state.base();
  const std::span<const QuadRow> rows = state.inserted_slots();
  const std::span<const InternedTerm> terms = state.delta_terms().rows();
  if (state.base_term_count() != 0 || !base.named_graphs().empty() || rows.empty() ||
      state.change_size().inserted != rows.size() || terms.size() >= kU32Max) {
    return std::nullopt;
  }
  const size_t blocks = (rows.size() + kBlockRows - 1) / kBlockRows;
  std::vector<uint32_t> greatest(blocks + 1, 0);  // greatest id named before each block
  std::atomic<bool> holds{true};
  std::atomic<bool> ascending{true};
  base::for_each_block(rows.size(), kBlockRows, [&](size_t begin, size_t end, size_t block) {
    uint32_t most = 0;
    bool in_order = true;
    for (size_t i = begin; i < end; ++i) {
      const QuadRow& r = rows[i];
      if (r.s == 0) {
        holds.store(false, std::memory_order_relaxed);
        return;
      }
      in_order = in_order && (i == 0 || rows[i - 1] < r);
      most = std::max({most, r.s, r.p, r.o, r.g});
    }
    if (!in_order) ascending.store(false, std::memory_order_relaxed);
    greatest[block + 1] = most;
  });
  if (!holds.load()) return std::nullopt;
  for (size_t block = 0; block < blocks; ++block) {
    greatest[block + 1] = std::max(greatest[block + 1], greatest[block]);
  }
  if (greatest[blocks] != terms.size()) return std::nullopt;
  DeltaInIdOrder form;
  form.graph_bits.assign(terms.size() / 64 + 1, 0);
  std::vector<uint64_t> arena(blocks, 0);
  base::for_each_block(rows.size(), kBlockRows, [&](size_t begin, size_t end, size_t block) {
    // Every id up to `met` has been met; a term met for the first time must be the next one.
    uint32_t met = greatest[block];
    uint64_t bytes = 0;
    auto meet = [&](uint32_t id) {
      if (id <= met) return true;
      const InternedTerm& row = terms[id - 1];
      if (row.is_triple()) return false;
      if (row.is_literal() && row.literal_datatype() > met) {
        if (row.literal_datatype() != met + 1) return false;
        bytes += internal::StateMeetingOrder::arena_bytes(terms[met]);
        ++met;
      }
      if (id != met + 1) return false;
      bytes += internal::StateMeetingOrder::arena_bytes(row);
      met = id;
      return true;
    };
    for (size_t i = begin; i < end; ++i) {
      const QuadRow& r = rows[i];
      if (!meet(r.s) || !meet(r.p) || !meet(r.o) || (r.g != 0 && !meet(r.g))) {
        holds.store(false, std::memory_order_relaxed);
        return;
      }
      if (r.g != 0) {
        std::atomic_ref<uint64_t> word(form.graph_bits[r.g >> 6]);
        const uint64_t bit = uint64_t{1} << (r.g & 63);
        if ((word.load(std::memory_order_relaxed) & bit) == 0) {
          word.fetch_or(bit, std::memory_order_relaxed);
        }
      }
    }
    arena[block] = bytes;
  });
  if (!holds.load()) return std::nullopt;
  for (const uint64_t bytes : arena) form.arena += bytes;
  form.ascending = ascending.load();
  return form;
}

// The freeze of a state whose rows all stay quads: a base without reifier or annotation rows and
// a delta without declarations, so no row of either side moves between the statement layers.
// It gives exactly what copying the view gives (the same terms in the same order, rows,
// locations, counter additions and admission errors) while copying every term once: the view's
// own numbering is only needed for the order of the delta rows, so it is computed as an array
// over state ids, the freeze's numbering likewise, and only then are terms copied.
// Nothing when the state has statement-layer rows (the caller copies the view then).
namespace {

// With `releasing` (the state itself, held exclusively by a checkpoint), the state's row index
// is let go once the admissions have passed.
std::optional<FreezeResult> freeze_direct_isolated(const MutableDatasetState& state,
                                                   const ViewRetentionLimits& limits,
                                                   MutableDatasetState* releasing = nullptr) {
  const RdfDataset& base = *state.base();
  if (!base.reifiers().empty() || !base.annotations().empty()) return std::nullopt;
  const uint32_t b = state.base_term_count();
  const std::span<const QuadRow> inserted = state.inserted_slots();
  uint32_t reifies = state.base_reifies();
  if (reifies == kNoTerm) {
    if (TermId d = state.delta_terms().find(TermView::iri(kRdfReifies))) reifies = b + d;
  }
  if (reifies != kNoTerm) {
    for (const QuadRow& row : inserted) {
      if (row.s != 0 && row.p == reifies && state.term_view(row.o).kind == TermKind::Triple) {
        return std::nullopt;
      }
    }
  }
  DeltaViewStats& materialization = state.materialization();
  const QuadRowSet& suppressed = state.suppressed_rows();
  const std::span<const QuadRow> base_quads = base.quads();
  const bool located = !base.locations().empty();
  auto kept = [&](const QuadRow& q) { return suppressed.empty() || !suppressed.contains(q); };
  // The kept base quads take the front of the freeze's rows, in base order.
  const RowBlocks kept_blocks(base_quads, kept);
  const size_t kept_count = kept_blocks.total();

  // The delta's numbering, as the view gives it: terms in the order its walk meets them over the
  // live inserted rows in insertion order. The live rows, in the view's delta ids, go behind the
  // place of the kept base quads.
  LargeArray<uint32_t> delta_origins;
  // Every row is written by the pass that places it, so the array's fresh pages are first
  // touched by those passes on the pool rather than zeroed on this thread beforehand.
  base::PageArray<QuadRow> row_array;
  std::span<QuadRow> rows;
  std::vector<uint64_t> graph_bits;
  uint64_t live_delta_terms = 0;  // delta terms the base lacks
  uint64_t delta_arena = 0;
  uint64_t live = 0;
  uint32_t delta_terms = 0;
  // A delta whose terms the walk meets in id order is numbered by its own ids; a checkpoint of
  // one that already has its snapshot's form takes it as it is (the shortcut below).
  std::optional<DeltaInIdOrder> in_id_order = delta_in_id_order(state);
  const bool frozen_form = releasing != nullptr && in_id_order && in_id_order->ascending;
  if (in_id_order) {
    graph_bits = std::move(in_id_order->graph_bits);
    live = inserted.size();
    delta_terms =
        base::to_u32_or_fail(state.delta_terms().size(), "delta term table exceeds u32::MAX");
    live_delta_terms = delta_terms;
    delta_arena = in_id_order->arena;
    if (!frozen_form) {
      // The base is empty: the rows are the live inserted rows, and view id k is state id k.
      row_array.grow_uninitialized(live);
      rows = {row_array.data(), row_array.size()};
      large_array_resize_on_pool(delta_origins, size_t{delta_terms} + 1);
      base::for_each_block(live, kBlockRows, [&](size_t begin, size_t end, size_t) {
        std::copy(inserted.begin() + begin, inserted.begin() + end, rows.begin() + begin);
      });
      base::for_each_block(delta_origins.size(), kBlockRows,
                               [&](size_t begin, size_t end, size_t) {
                                 for (size_t k = begin; k < end; ++k) {
                                   delta_origins[k] = static_cast<uint32_t>(k);
                                 }
                               });
    }
  } else {
    internal::StateMeetingOrder order(state);
    order.meet_rows(inserted);
    const RowBlocks live_blocks(inserted, [](const QuadRow& q) { return q.s != 0; });
    row_array.grow_uninitialized(kept_count + live_blocks.total());
    rows = {row_array.data(), row_array.size()};
    graph_bits.assign(order.count() / 64 + 1, 0);
    QuadRow* const delta_part = rows.data() + kept_count;
    live_blocks.for_each([&](size_t, const QuadRow& row, size_t slot) {
      QuadRow q = {order.number(row.s), order.number(row.p), order.number(row.o), kNoTerm};
      if (row.g != 0) {
        q.g = order.number(row.g);
        std::atomic_ref<uint64_t> word(graph_bits[q.g >> 6]);
        const uint64_t bit = uint64_t{1} << (q.g & 63);
        if ((word.load(std::memory_order_relaxed) & bit) == 0) {
          word.fetch_or(bit, std::memory_order_relaxed);
        }
      }
      delta_part[slot] = q;
    });
    live_delta_terms = order.delta_count();
    delta_arena = order.arena_total();
    delta_origins = std::move(order).take_origins();
    live = rows.size() - kept_count;
    delta_terms = static_cast<uint32_t>(delta_origins.size() - 1);
  }
  uint64_t delta_graphs = 0;
  for (uint64_t word : graph_bits)
    delta_graphs += static_cast<uint64_t>(__builtin_popcountll(word));

  // Admission: the view's first admission, its counters, and its second admission with the
  // figures of the delta dataset it would build (quads only, no reifier or annotation rows).
  ViewRetentionCounts first;
  first.sources = 2;
  first.terms = saturating_add(base.term_count(), live_delta_terms);
  first.rows = saturating_add(view_dataset_rows(base), state.change_size().inserted);
  first.payload_bytes = view_dataset_payload_bytes(base);
  first.auxiliary_bytes = saturating_mul(64, suppressed.size());
  KORVAN_TRY(view_retention_check(limits, first));
  materialization.add(DeltaViewStats::kTerms, delta_terms);
  materialization.add(DeltaViewStats::kRows, live);
  materialization.add(DeltaViewStats::kArenaBytes, delta_arena);
  materialization.add(DeltaViewStats::kViews, 1);
  uint64_t delta_payload = saturating_mul(28, delta_terms);
  delta_payload = saturating_add(delta_payload, saturating_mul(16, live));
  delta_payload = saturating_add(delta_payload, delta_arena);
  delta_payload = saturating_add(delta_payload, saturating_mul(4, delta_graphs));
  ViewRetentionCounts second;
  second.sources = 2;
  second.terms = saturating_add(base.term_count(), delta_terms);
  second.rows = saturating_add(view_dataset_rows(base), live);
  second.payload_bytes = saturating_add(view_dataset_payload_bytes(base), delta_payload);
  second.auxiliary_bytes = saturating_add(
      saturating_mul(72, delta_terms), saturating_mul(64, saturating_add(live, suppressed.size())));
  KORVAN_TRY(view_retention_check(limits, second));
  const uint64_t shared_terms = delta_terms - live_delta_terms;  // delta terms the base holds
  uint64_t auxiliary = saturating_mul(16, suppressed.size());
  auxiliary = saturating_add(auxiliary, saturating_mul(8, delta_terms));
  auxiliary = saturating_add(auxiliary, saturating_mul(8, shared_terms));
  materialization.add(DeltaViewStats::kAuxiliaryBytes, auxiliary);
  const uint64_t merged = uint64_t{base.term_count()} + delta_terms - shared_terms;
  if (merged >= kU32Max) {
    base::throw_internal_failure("trusted resident import fits the resident builder: Capacity");
  }
  if (releasing != nullptr) releasing->release_row_index();
  MutableDatasetState::CachedSnapshot cached;
  cached.added[DeltaViewStats::kTerms] = delta_terms;
  cached.added[DeltaViewStats::kRows] = live;
  cached.added[DeltaViewStats::kArenaBytes] = delta_arena;
  cached.added[DeltaViewStats::kAuxiliaryBytes] = auxiliary;

  // Shortcut, a delta in its snapshot's form: the snapshot shares the delta's term table (the state
  // that held it is replaced once the snapshot is complete) and copies the inserted rows, which
  // are its quads already; its named graphs are the graph ids the rows use, ascending.
  if (frozen_form) {
    LargeArray<QuadRow> quads;
    large_array_resize_on_pool(quads, inserted.size());
    base::for_each_block(inserted.size(), kBlockRows, [&](size_t begin, size_t end, size_t) {
      std::copy(inserted.begin() + begin, inserted.begin() + end, quads.begin() + begin);
    });
    RdfDatasetBuilder builder;
    bool named = false;
    for (size_t w = 0; w < graph_bits.size(); ++w) {
      for (uint64_t bits = graph_bits[w]; bits != 0; bits &= bits - 1) {
        builder.declare_named_graph(static_cast<TermId>(w * 64 + std::countr_zero(bits)));
        named = true;
      }
    }
    SortedFreezeFacts facts;
    facts.quads_ascending = true;
    facts.quads_in_named_graphs = named;
    facts.holds_triple_term = false;
    std::shared_ptr<const RdfDataset> snapshot = dataset_builder_freeze_sorted(
        std::move(builder), releasing->share_delta_terms(), std::move(quads), facts);
    return remember_freeze(state, std::move(cached), std::move(snapshot));
  }

  // The freeze's rows in state ids: the kept base quads in base order, then the delta quads
  // in the delta dataset's order (ascending by its ids, found by sorting them in those ids).
  // Located rows keep this order in the builder, which numbers them by it.
  // The snapshot's own quad array serves as the sort's target until the snapshot's rows go there.
  LargeArray<QuadRow> quads;
  large_array_resize_on_pool(quads, located ? live : rows.size());
  {
    const std::span<QuadRow> delta_part = rows.subspan(kept_count);
    const std::span<QuadRow> sorted = std::span<QuadRow>(quads).first(delta_part.size());
    sort_in_spog_order_into(delta_part, sorted, delta_terms);
    base::for_each_block(sorted.size(), kBlockRows, [&](size_t begin, size_t end, size_t) {
      for (size_t i = begin; i < end; ++i) {
        const QuadRow& q = sorted[i];
        delta_part[i] = {delta_origins[q.s], delta_origins[q.p], delta_origins[q.o],
                         q.g == kNoTerm ? kNoTerm : delta_origins[q.g]};
      }
    });
  }
  kept_blocks.for_each([&](size_t, const QuadRow& q, size_t slot) { rows[slot] = q; });
  std::vector<std::pair<uint32_t, const lex::RdfLocation*>> locations;
  if (located) {
    uint32_t k = 0;
    for (size_t i = 0; i < base_quads.size(); ++i) {
      if (!kept(base_quads[i])) continue;
      if (const lex::RdfLocation* location = base.quad_location(static_cast<QuadHandle>(i))) {
        locations.emplace_back(k, location);
      }
      ++k;
    }
  }

  // The freeze's numbering: the rows in that order, then the named graphs ordered as the view
  // lists them: base graphs (and delta graphs the base holds) by base id, then the others by
  // delta id.
  internal::StateMeetingOrder order(state);
  order.meet_rows(rows);
  std::vector<uint32_t> graphs;
  {
    std::vector<uint32_t> base_side(base.named_graphs().begin(), base.named_graphs().end());
    std::vector<uint32_t> delta_side;
    for (size_t w = 0; w < graph_bits.size(); ++w) {
      for (uint64_t bits = graph_bits[w]; bits != 0; bits &= bits - 1) {
        const uint32_t id = delta_origins[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))];
        (id <= b ? base_side : delta_side).push_back(id);
      }
    }
    std::sort(base_side.begin(), base_side.end());
    base_side.erase(std::unique(base_side.begin(), base_side.end()), base_side.end());
    for (uint32_t id : base_side) graphs.push_back(order.meet(id));
    for (uint32_t id : delta_side) graphs.push_back(order.meet(id));
  }
  std::vector<uint64_t>().swap(graph_bits);
  LargeArray<uint32_t>().swap(delta_origins);
  const uint32_t snapshot_terms = order.count();

  // The rows in snapshot ids, renumbered in place and then sorted into the snapshot's own
  // array (located rows keep their order: the builder sorts them with their locations).
  base::for_each_block(rows.size(), kBlockRows, [&](size_t begin, size_t end, size_t) {
    renumber_rows(order, rows.subspan(begin, end - begin));
  });
  if (located) {
    LargeArray<QuadRow>().swap(quads);
  } else {
    sort_in_spog_order_into(rows, quads, snapshot_terms);
    rows = {};
    row_array = {};
  }

  // The snapshot's terms, each copied once in its final place, inner ids renumbered.
  // Rows and texts are written in place on the worker pool; the index follows once the
  // numbering, spent by then, is released.
  // A checkpoint whose snapshot holds exactly the delta's terms (an empty base, every delta term
  // live, no text beside theirs in the delta's arena) shares the delta's arena with the snapshot:
  // the rows keep their texts' offsets there and no text is copied.
  TermTable table;
  if (releasing != nullptr && b == 0 && snapshot_terms == state.delta_terms().size() &&
      delta_arena == state.delta_terms().arena().size()) {
    TermTable delta = releasing->share_delta_terms();
    table.fill_unique_rows(order.count(), NumberedTerms(state, order), &delta);
  } else {
    table.fill_unique_rows(order.count(), NumberedTerms(state, order));
  }
  { internal::StateMeetingOrder spent = std::move(order); }
  table.reindex();

  // The snapshot. Every row came from a validated base or from an insert that checked it, so
  // the builder is frozen directly.
  RdfDatasetBuilder builder;
  builder.adopt_terms(std::move(table));
  for (uint32_t g : graphs) builder.declare_named_graph(g);
  std::shared_ptr<const RdfDataset> snapshot;
  if (located) {
    builder.reserve(0, 0, rows.size());
    for (const QuadRow& q : rows) builder.append_unique_quad(q.s, q.p, q.o, q.g);
    rows = {};
    row_array = {};
    for (const auto& [k, location] : locations) builder.set_quad_location(k, *location);
    snapshot = dataset_builder_freeze(std::move(builder));
  } else {
    snapshot = dataset_builder_freeze_sorted(std::move(builder), std::move(quads));
  }

  // Counters, as a freeze by copy adds them.
  return remember_freeze(state, std::move(cached), std::move(snapshot));
}

}  // namespace

std::optional<FreezeResult> freeze_direct(const MutableDatasetState& state,
                                          const ViewRetentionLimits& limits) {
  // The freeze waits for its own parallel passes only: isolation keeps the waiting thread from
  // taking up unrelated outer work meanwhile.
  std::optional<FreezeResult> result;
  tbb::this_task_arena::isolate([&] { result = freeze_direct_isolated(state, limits); });
  return result;
}

}  // namespace internal

[[nodiscard]] std::expected<std::shared_ptr<const RdfDataset>, lex::RdfDiagnostic>
mutable_dataset_freeze(const MutableDatasetState& state, const ViewRetentionLimits& limits) {
  if (auto reused = freeze_reusing(state, limits)) return std::move(*reused);
  if (auto direct = internal::freeze_direct(state, limits)) return std::move(*direct);
  return internal::freeze_by_copy(state, limits);
}

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> mutable_dataset_checkpoint(
    MutableDatasetState& state, const ViewRetentionLimits& limits) {
  ViewRetentionLimits folding = limits;
  folding.auxiliary_bytes = UINT64_MAX;
  // The state stays whole until the snapshot is complete: a failure anywhere loses nothing. Only
  // its row index, which the rows determine, is let go by the direct freeze once it is admitted,
  // to lower the peak; should the snapshot still fail, the state's next use of the index
  // rebuilds it from the rows.
  std::optional<FreezeResult> snapshot = freeze_reusing(state, folding);
  if (!snapshot) {
    tbb::this_task_arena::isolate(
        [&] { snapshot = internal::freeze_direct_isolated(state, folding, &state); });
  }
  if (!snapshot) snapshot = internal::freeze_by_copy(state, folding);
  if (!*snapshot) return std::unexpected(std::move(snapshot->error()));
  state = MutableDatasetState(std::move(**snapshot));
  return {};
}

}  // namespace korvan::rdf_core
