// The mutable dataset: a shared frozen base plus a copy-on-write delta of edits.
//
// A `MutableDatasetState` is the contents of a store. The base `RdfDataset` is shared and never
// changed; every edit touches only the delta: the delta terms (terms the base lacks), the
// inserted rows in insertion order, and the suppressed base rows. The rows the state holds, its
// effective set, are the base rows whose keys are not suppressed plus the inserted rows. Readers
// build a `DeltaView` of the state (delta_view.h) or freeze it into a new frozen dataset
// (mutable_dataset_freeze.h); checkpoint and compact make that snapshot the new base.
//
//   MutableDatasetState state;                        // empty base, empty delta
//   bool added = *state.insert_quad(quad);            // true: the effective set changed
//   state.contains_quad(quad);                        // true
//   state.change_size();                              // {1, 0}
//
// Every term of the state has one 32-bit id in one space: ids 1 to B (B = the base's term
// count) are base TermIds, and id B + n is the delta term in row n of the delta term table. A
// row key is then a `QuadRow` of such ids, graph 0 for the default graph, so keys are compared
// and hashed as four words. The delta term table is a `TermTable` whose inner ids (a literal's
// datatype, a triple term's parts) are ids of that same space. A term the base holds is always
// named by its base id; the delta table names only terms the base lacks.
//
// Edits are refused before anything changes: an insert checks every term it would add (absolute
// IRIs, well-shaped literals, triple-term nesting) and the positions of the quad (subject an IRI
// or blank node, predicate an IRI, graph an IRI or blank node, and the same inside triple terms),
// so a refused insert leaves the state exactly as it was and an accepted one can always be
// frozen.
#ifndef KORVAN_RDF_CORE_MUTABLE_MUTABLE_DATASET_H_
#define KORVAN_RDF_CORE_MUTABLE_MUTABLE_DATASET_H_

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "hash/flat_hash_map.h"
#include "iri/iri_error.h"
#include "lex/diagnostic.h"
#include "rdf-core/mutable/internal/quad_position_index.h"
#include "rdf-core/dataset/quad_row.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_table.h"
#include "rdf-core/mutable/view_retention.h"

namespace korvan::rdf_core {

// A set of quad rows, placed by the process's placement keys: the rows a store suppresses, and
// the row sets of a delta view, come from documents and callers.
using QuadRowSet = hash::FlatHashSet<QuadRow, hash::PlacementHash<QuadRow>>;

// One term of a state: tag 0 with a base TermId, tag 1 with a position in the delta term list.
struct DeltaTermRef {
  static constexpr uint32_t kBase = 0;
  static constexpr uint32_t kDelta = 1;
  static constexpr uint32_t kDefaultGraph = 2;  // graph position of a row key only

  uint32_t tag = kBase;
  uint32_t id = 0;

  friend constexpr bool operator==(const DeltaTermRef&, const DeltaTermRef&) = default;
};

// The key of one row; the graph is tag 2 for the default graph (its id word carries no meaning).
struct DeltaRowKey {
  DeltaTermRef s, p, o, g;

  friend constexpr bool operator==(const DeltaRowKey& a, const DeltaRowKey& b) {
    return a.s == b.s && a.p == b.p && a.o == b.o && a.g.tag == b.g.tag &&
           (a.g.tag == DeltaTermRef::kDefaultGraph || a.g.id == b.g.id);
  }
};

// Why an insert was refused: an IRI that is not absolute, or a term in a position it cannot
// take (a diagnostic with the "rdf-ir-*" code that freezing would have reported).
struct MutableDatasetError {
  std::variant<iri::IriError, lex::RdfDiagnostic> error;

  std::string_view code() const;
  std::string message() const;
  // The error as a diagnostic (an IRI error through `iri_error_to_diagnostic`).
  lex::RdfDiagnostic to_diagnostic() const;
};

// The net change since the state was created or last checkpointed.
struct ChangeSize {
  uint64_t inserted = 0;
  uint64_t suppressed = 0;
  friend bool operator==(const ChangeSize&, const ChangeSize&) = default;
};

class MutableDatasetState {
 public:
  // An empty base (frozen from an empty builder) and an empty delta.
  MutableDatasetState();
  // The given base and an empty delta.
  explicit MutableDatasetState(std::shared_ptr<const RdfDataset> base);

  MutableDatasetState(MutableDatasetState&&) noexcept;
  MutableDatasetState& operator=(MutableDatasetState&&) noexcept;
  MutableDatasetState(const MutableDatasetState&) = delete;
  MutableDatasetState& operator=(const MutableDatasetState&) = delete;
  ~MutableDatasetState();

  // ---- Edits (exclusive access) ----

  // Adds the quad (`mutable_dataset_insert_quad`): true when the effective set changed. A
  // refused quad changes nothing.
  [[nodiscard]] std::expected<bool, MutableDatasetError> insert_quad(const OwnedQuad& quad);
  // Adds the row of packed ids (`id_of` of terms the state holds) as insert_quad adds a quad
  // that passed its checks: true when the effective set changed. For a reader that inserted
  // quads with these terms in these positions before and repeats them by id, without
  // converting and looking up the terms again; the row is not checked.
  bool insert_row(const QuadRow& row);
  // Adds a batch of rows, all or nothing: the outcome of inserting them one by one in order with
  // `insert_quad`, except that a refusal leaves the state exactly as it was before the batch.
  // `terms` are the batch's terms and a row names them by 1-based position (graph 0 the default
  // graph). Each distinct term is looked up and checked once, not once per use. Returns the
  // number of rows that changed the effective set, or the first refused row's error.
  [[nodiscard]] std::expected<uint64_t, MutableDatasetError> insert_batch(
      std::span<const RdfTerm> terms, std::span<const QuadRow> rows);
  // The same batch insert with the batch's terms given as the rows of a reader's own table:
  // TermId n names row n (inner ids, literal datatypes and triple parts, are ids of that same
  // table) and every blank node is taken with `scope`, whatever scope the table gave it. The
  // outcome, the error and the state are those of the form above given the table's terms as
  // owned terms; no term is copied out of the table to get there.
  [[nodiscard]] std::expected<uint64_t, MutableDatasetError> insert_batch(
      const TermTable& terms, std::span<const QuadRow> rows, BlankScope scope);
  // The same batch insert for a reader that hands its table and rows over. When the state is
  // empty (no base terms, no delta) and the batch already has the form the insert would give
  // the delta — terms numbered in the order the rows first use them, a literal's datatype just
  // before its first literal, blank nodes in `scope`, no term the rows leave unused, rows
  // distinct — and every term passes the insert's checks, the table becomes the delta term
  // table and the rows the inserted rows; their position index is left to the first edit or
  // row lookup that needs it (see `release_row_index`). Any other
  // batch is inserted by the form above. Outcome, error and state are that form's either way.
  // The table may come without its index (rows added by `append_unique`); it is indexed here,
  // beside the rows.
  [[nodiscard]] std::expected<uint64_t, MutableDatasetError> adopt_batch(
      TermTable&& terms, std::vector<QuadRow>&& rows, BlankScope scope);
  // Removes the quad (`mutable_dataset_remove_quad`): true when the effective set changed.
  bool remove_quad(const OwnedQuad& quad);
  // The reference of a term, adding it to the delta when neither base nor delta holds it
  // (`mutable_dataset_intern_term`). The term must be able to stand in some position: its IRIs
  // absolute, its literals well shaped, its triple terms well formed.
  [[nodiscard]] std::expected<DeltaTermRef, MutableDatasetError> intern_term(const RdfTerm& term);

  // ---- Lookups (shared access) ----

  // Whether the effective set holds exactly this quad.
  bool contains_quad(const OwnedQuad& quad) const;
  // (rows inserted, base rows suppressed).
  ChangeSize change_size() const { return {inserted_live_, suppressed_.size()}; }
  // The reference of a term, or none when neither base nor delta holds it
  // (`mutable_dataset_lookup_term`).
  std::optional<DeltaTermRef> lookup_term(const RdfTerm& term) const;
  // The key of a quad, or none when some term is held by neither side
  // (`mutable_dataset_resolve_quad`).
  std::optional<DeltaRowKey> resolve_quad(const OwnedQuad& quad) const;
  // How many of the base's three tables hold the key, 0 to 3 (`mutable_dataset_base_multiplicity`).
  uint32_t base_multiplicity(const DeltaRowKey& key) const;
  // The owned term of a reference; a delta position beyond the list is an internal error.
  RdfTerm term_of(DeltaTermRef ref) const;
  // The owned quad of a row key, the graph absent for the default graph
  // (`delta_row_to_owned_quad`).
  OwnedQuad row_to_owned_quad(const DeltaRowKey& key) const;
  // The inserted rows, oldest first (`delta_rows_in_insertion_order`).
  std::vector<DeltaRowKey> rows_in_insertion_order() const;

  const std::shared_ptr<const RdfDataset>& base() const { return base_; }
  uint64_t next_sequence() const { return next_sequence_; }
  DeltaViewStats& materialization() const { return core_->materialization; }

  // ---- The packed form, for views and freezing ----

  // B: ids 1..B are base terms, B + n the delta term in row n of `delta_terms()`.
  uint32_t base_term_count() const { return base_terms_; }
  // The base's id of rdf:reifies, 0 when it holds none.
  TermId base_reifies() const { return base_reifies_; }
  const TermTable& delta_terms() const { return delta_terms_; }
  bool is_base_id(uint32_t id) const { return id <= base_terms_; }
  // The view of a term by its id in either table; inner ids are ids of the one space.
  TermView term_view(uint32_t id) const {
    return id <= base_terms_ ? base_->terms().get(id) : delta_terms_.get(id - base_terms_);
  }
  // Inserted rows in insertion order; a removed row stays in place with subject 0.
  std::span<const QuadRow> inserted_slots() const { return inserted_; }
  // Suppressed base rows (base ids, graph 0 = default graph).
  const QuadRowSet& suppressed_rows() const { return suppressed_; }
  bool is_suppressed(const QuadRow& row) const {
    return !suppressed_.empty() && suppressed_.contains(row);
  }
  bool is_inserted(const QuadRow& row) const {
    ensure_row_index();
    return inserted_index_.find(inserted_, row) != internal::QuadPositionIndex::kAbsent;
  }
  // Base multiplicity of a packed key whose ids are all base ids.
  uint32_t base_multiplicity_packed(const QuadRow& row) const;

  DeltaTermRef ref_of(uint32_t id) const {
    if (id <= base_terms_) return {DeltaTermRef::kBase, id};
    return {DeltaTermRef::kDelta, id - base_terms_ - 1};
  }
  DeltaRowKey key_of(const QuadRow& row) const;
  // The packed id of a reference, or 0 when it names nothing of this state.
  uint32_t id_of(DeltaTermRef ref) const;

  // A table of the delta's terms as they are, sharing their memory (`TermTable::share`): for a
  // checkpoint whose snapshot numbers its terms exactly as the delta does. Should the state live
  // on, its next new term moves the delta's table to memory of its own first.
  TermTable share_delta_terms() { return delta_terms_.share(); }

  // ---- The inserted rows' position index ----

  // Lets go of the inserted rows' position index, which freezing never reads, so that a
  // checkpoint's snapshot can use its memory. The rows determine the index: the first edit or
  // row lookup that needs it rebuilds it from them, finding exactly the rows it found before.
  // A store that is only read after a bulk load never pays for it.
  void release_row_index() {
    inserted_index_ = internal::QuadPositionIndex();
    core_->row_index_released.store(true, std::memory_order_release);
  }
  // Whether the index is let go and not rebuilt yet.
  bool row_index_released() const {
    return core_->row_index_released.load(std::memory_order_acquire);
  }

  // ---- Snapshot reuse ----

  // The last snapshot frozen from this state, if no edit has changed it since, with the
  // counter additions that freeze made (a reuse repeats them).
  struct CachedSnapshot {
    std::shared_ptr<const RdfDataset> snapshot;
    uint64_t added[DeltaViewStats::kCount] = {};
  };
  std::optional<CachedSnapshot> cached_snapshot() const;
  void remember_snapshot(CachedSnapshot cached) const;

 private:
  struct Core {
    DeltaViewStats materialization;
    std::mutex cache_mutex;
    std::optional<CachedSnapshot> cache;
    // Whether `cache` may hold a snapshot; lets an edit skip the lock when it holds none.
    std::atomic<bool> maybe_cached{false};
    // Whether the inserted rows' index is let go; readers under shared access rebuild it once,
    // under the lock.
    std::mutex row_index_mutex;
    std::atomic<bool> row_index_released{false};
  };

  // Rebuilds a released row index from the rows before its first use.
  void ensure_row_index() const {
    if (core_->row_index_released.load(std::memory_order_acquire)) rebuild_row_index();
  }
  void rebuild_row_index() const;

  class TableBatch;

  // Lookups of terms only read the state; the interning forms beside them are the only ones
  // that add to the delta.
  //
  // The id of a stored-form view whose `term_view_hash` is `hash`: the base's (looked up only
  // when `in_base`), else the delta's; 0 when neither holds it.
  uint32_t find_view(const TermView& view, uint64_t hash, bool in_base) const;
  // The same id, the view added to the delta when neither side holds it.
  uint32_t intern_view(const TermView& view, uint64_t hash, bool in_base);
  // The id of a datatype IRI; 0 when neither side holds it.
  uint32_t find_datatype(std::string_view text) const;
  // The id of a datatype IRI, added to the delta when neither side holds it.
  uint32_t intern_datatype(std::string_view text);
  // The stored view of an owned term that is not a triple term (a literal's datatype by id, its
  // language lowered into `lowered` when it holds capitals); none when a literal's datatype is
  // held by neither side.
  std::optional<TermView> find_leaf_view(const RdfTerm& t, std::string& lowered) const;
  // The same view, a literal's datatype added to the delta when neither side holds it.
  TermView intern_leaf_view(const RdfTerm& t, std::string& lowered);
  // The id of an owned term; 0 when neither side holds it (or one of its parts).
  uint32_t find_id(const RdfTerm& term) const;
  // The id of an owned term that passed the checks of a new term, added to the delta with its
  // new parts when neither side holds it.
  uint32_t intern_id(const RdfTerm& term);
  // Whether the state holds the IRI with this text (it was checked when it was added).
  bool known_iri(std::string_view text) const;
  // The checks of a new owned term; adds to `nodes` a bound of the rows it can add.
  std::optional<MutableDatasetError> check_new_owned(const RdfTerm& term, uint64_t& nodes) const;
  // The rows of a checked batch whose terms are interned (`ids` by batch position, ids[0] 0):
  // the number that changed the effective set.
  uint64_t add_batch_rows(std::span<const QuadRow> rows, const uint32_t* ids);
  // add_batch_rows one row after another, the form of small batches.
  uint64_t add_rows_in_turn(std::span<const QuadRow> rows, const uint32_t* ids);
  std::optional<QuadRow> find_row(const OwnedQuad& quad) const;
  // The row step of an insert, for a row of interned ids (a suppressed base row made effective
  // again, or a new inserted row): whether the effective set changed. Leaves the snapshot cache
  // to the caller.
  bool add_row(const QuadRow& row);
  // add_row for a row whose quad_row_hash is `hash`.
  bool add_row_hashed(const QuadRow& row, uint64_t hash);
  void changed();

  std::shared_ptr<const RdfDataset> base_;
  uint32_t base_terms_ = 0;
  TermId base_reifies_ = kNoTerm;
  TermTable delta_terms_;
  internal::QuadRowArray inserted_;
  // Built on first use after `release_row_index` (see `ensure_row_index`).
  mutable internal::QuadPositionIndex inserted_index_;
  uint64_t inserted_live_ = 0;
  uint64_t next_sequence_ = 0;
  QuadRowSet suppressed_;
  // The text and id of the datatype IRI the last interned literal used (id 0: none yet); ids
  // never change within a state, so a kept pair stays true.
  std::string last_datatype_;
  uint32_t last_datatype_id_ = 0;
  std::unique_ptr<Core> core_;
};

// Makes QuadRow a key of the fixed-hash tables.
inline void fixed_hash_append(hash::FixedHasher& h, const QuadRow& q) {
  h.write_wide(uint64_t{q.s} | (uint64_t{q.p} << 32), uint64_t{q.o} | (uint64_t{q.g} << 32));
}

// Free-function forms of the edits and lookups.
[[nodiscard]] inline std::expected<bool, MutableDatasetError> mutable_dataset_insert_quad(
    MutableDatasetState& state, const OwnedQuad& quad) {
  return state.insert_quad(quad);
}
inline bool mutable_dataset_remove_quad(MutableDatasetState& state, const OwnedQuad& quad) {
  return state.remove_quad(quad);
}
inline std::optional<DeltaRowKey> mutable_dataset_resolve_quad(const MutableDatasetState& state,
                                                               const OwnedQuad& quad) {
  return state.resolve_quad(quad);
}
[[nodiscard]] inline std::expected<DeltaTermRef, MutableDatasetError> mutable_dataset_intern_term(
    MutableDatasetState& state, const RdfTerm& term) {
  return state.intern_term(term);
}
inline std::optional<DeltaTermRef> mutable_dataset_lookup_term(const MutableDatasetState& state,
                                                               const RdfTerm& term) {
  return state.lookup_term(term);
}
inline std::vector<DeltaRowKey> delta_rows_in_insertion_order(const MutableDatasetState& state) {
  return state.rows_in_insertion_order();
}
inline OwnedQuad delta_row_to_owned_quad(const MutableDatasetState& state, const DeltaRowKey& key) {
  return state.row_to_owned_quad(key);
}
inline uint32_t mutable_dataset_base_multiplicity(const MutableDatasetState& state,
                                                  const DeltaRowKey& key) {
  return state.base_multiplicity(key);
}

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_MUTABLE_MUTABLE_DATASET_H_
