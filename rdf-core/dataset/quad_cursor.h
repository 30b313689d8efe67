// The one boxed cursor type every quad-pattern scan returns, and the frozen dataset's cursor.
//
// A `BasicQuadPatternCursor<Row>` owns one heap block holding a scan's state and points at a
// fixed table of operations for that state's type: release, the state's size and alignment,
// `next`, `size_hint`, `advance_by` and `nth`. Callers see only the cursor, never the concrete
// scan, so frozen, layered and composite scans are consumed the same way. `QuadPatternCursor`
// yields `QuadRow`s (graph 0 = default graph), `LocalQuadCursor` a layered source's `LocalQuad`s
// and `CompositeQuadCursor` a composite view's `CompositeQuad`s.
//
//   QuadPatternCursor c = frozen_quad_pattern_cursor(dataset, 0, knows, 0, GraphMode::AllGraphs,
//   0); QuadRow row; while (c.next(row)) use(row); c.nth(3);                         // skips three
//   rows, then returns the fourth (or none)
//
// The contract every scan state honours:
// - `next` returns rows in the scan's fixed order; after the first none it keeps returning none.
// - `size_hint` never over-states the lower bound nor under-states the upper bound; an absent
//   upper bound means the scan cannot bound the rest. A hint is never a promise of memory: the
//   upper bound may be 2^64 - 1, so no caller reserves storage from it.
// - `advance_by(n)` visits and discards exactly the rows `next` would return, with the same
//   per-row work; it returns the number of steps not taken (0 when all n rows were skipped).
// - `nth(n)` is `advance_by(n)` and, only when that skipped all n rows, `next`.
// A scan state is a class with `bool next(Row&)` and `CursorSizeHint size_hint() const`, and
// optionally `uint64_t advance_by(uint64_t)` when it can skip faster than row by row.
#ifndef KORVAN_RDF_CORE_DATASET_QUAD_CURSOR_H_
#define KORVAN_RDF_CORE_DATASET_QUAD_CURSOR_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "rdf-core/dataset/quad_index.h"
#include "rdf-core/dataset/quad_row.h"
#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/dataset/scan_vocabulary.h"

namespace korvan::rdf_core {

class RdfDataset;

// Bounds on the number of rows still to come.
struct CursorSizeHint {
  uint64_t lower = 0;
  std::optional<uint64_t> upper;
  friend bool operator==(const CursorSizeHint&, const CursorSizeHint&) = default;
};

// The operations table of one scan state type, in slot order.
template <typename Row>
struct QuadCursorOps {
  void (*release)(void* state);  // null when the state owns nothing that needs releasing
  size_t size;
  size_t align;
  bool (*next)(void* state, Row& out);
  CursorSizeHint (*size_hint)(const void* state);
  uint64_t (*advance_by)(void* state, uint64_t n);
  bool (*nth)(void* state, uint64_t n, Row& out);
};

namespace internal {

template <typename State, typename Row>
concept SkipsRows = requires(State& s, uint64_t n) {
  { s.advance_by(n) } -> std::same_as<uint64_t>;
};

template <typename Row, typename State>
uint64_t cursor_advance_by(void* p, uint64_t n) {
  State& s = *static_cast<State*>(p);
  if constexpr (SkipsRows<State, Row>) {
    return n == 0 ? 0 : s.advance_by(n);
  } else {
    Row discard;
    while (n != 0 && s.next(discard)) --n;
    return n;
  }
}

template <typename Row, typename State>
inline constexpr QuadCursorOps<Row> kCursorOps{
    std::is_trivially_destructible_v<State> ? nullptr
                                            : +[](void* p) { static_cast<State*>(p)->~State(); },
    sizeof(State),
    alignof(State),
    +[](void* p, Row& out) { return static_cast<State*>(p)->next(out); },
    +[](const void* p) { return static_cast<const State*>(p)->size_hint(); },
    &cursor_advance_by<Row, State>,
    +[](void* p, uint64_t n, Row& out) {
      if (cursor_advance_by<Row, State>(p, n) != 0) return false;
      return static_cast<State*>(p)->next(out);
    },
};

}  // namespace internal

// An owned cursor over one scan state. A default-constructed cursor yields nothing.
template <typename Row>
class BasicQuadPatternCursor {
 public:
  BasicQuadPatternCursor() = default;
  BasicQuadPatternCursor(BasicQuadPatternCursor&& other) noexcept
      : state_(std::exchange(other.state_, nullptr)), ops_(std::exchange(other.ops_, nullptr)) {}
  BasicQuadPatternCursor& operator=(BasicQuadPatternCursor&& other) noexcept {
    if (this != &other) {
      reset();
      state_ = std::exchange(other.state_, nullptr);
      ops_ = std::exchange(other.ops_, nullptr);
    }
    return *this;
  }
  BasicQuadPatternCursor(const BasicQuadPatternCursor&) = delete;
  BasicQuadPatternCursor& operator=(const BasicQuadPatternCursor&) = delete;
  ~BasicQuadPatternCursor() { reset(); }

  // Boxes `state`: one allocation for the cursor's whole life.
  template <typename State>
  static BasicQuadPatternCursor make(State&& state) {
    using S = std::remove_cvref_t<State>;
    BasicQuadPatternCursor c;
    void* block = ::operator new (sizeof(S), std::align_val_t{alignof(S)});
    try {
      c.state_ = ::new (block) S(std::forward<State>(state));
    } catch (...) {
      ::operator delete (block, sizeof(S), std::align_val_t{alignof(S)});
      throw;
    }
    c.ops_ = &internal::kCursorOps<Row, S>;
    return c;
  }

  // The next row into `out`; false when the cursor is exhausted.
  bool next(Row& out) { return state_ != nullptr && ops_->next(state_, out); }
  std::optional<Row> next() {
    Row row;
    if (next(row)) return row;
    return std::nullopt;
  }
  CursorSizeHint size_hint() const {
    return state_ == nullptr ? CursorSizeHint{0, 0} : ops_->size_hint(state_);
  }
  // Skips up to n rows; the number of steps not taken.
  uint64_t advance_by(uint64_t n) { return state_ == nullptr ? n : ops_->advance_by(state_, n); }
  // The row after skipping n rows, or none.
  std::optional<Row> nth(uint64_t n) {
    Row row;
    if (state_ != nullptr && ops_->nth(state_, n, row)) return row;
    return std::nullopt;
  }

  const QuadCursorOps<Row>* ops() const { return ops_; }

 private:
  void reset() {
    if (state_ == nullptr) return;
    if (ops_->release != nullptr) ops_->release(state_);
    ::operator delete (state_, ops_->size, std::align_val_t{ops_->align});
    state_ = nullptr;
  }

  void* state_ = nullptr;
  const QuadCursorOps<Row>* ops_ = nullptr;
};

using QuadPatternCursor = BasicQuadPatternCursor<QuadRow>;
using LocalQuadCursor = BasicQuadPatternCursor<LocalQuad>;
using CompositeQuadCursor = BasicQuadPatternCursor<CompositeQuad>;

// A frozen dataset's scan with the bound of its run: every returned row used at least one
// position of the run, so the positions left bound the rows left.
struct CountedQuadMatches {
  QuadMatches matches;
  uint64_t left = 0;

  // The scan of `dataset` opened with `prefix_len` and `order` (0 = unbound).
  static CountedQuadMatches open(const RdfDataset& dataset, uint8_t prefix_len, QuadOrder order,
                                 uint32_t s, uint32_t p, uint32_t o, GraphMode mode, uint32_t g);

  const QuadRow* next() {
    const QuadRow* row = quad_matches_next(matches);
    if (row != nullptr) {
      if (left != 0) --left;
    } else {
      left = 0;
    }
    return row;
  }

  // `next` over the rows whose bit in `marks` is clear (see `quad_matches_next_unmarked`): the
  // marked matching rows passed over count against `left` as if returned.
  const QuadRow* next_unmarked(const uint64_t* marks) {
    uint64_t dropped = 0;
    const QuadRow* row = quad_matches_next_unmarked(matches, marks, dropped);
    if (row != nullptr) {
      ++dropped;
      left = left > dropped ? left - dropped : 0;
    } else {
      left = 0;
    }
    return row;
  }
};

// Every quad of `dataset` matching the pattern (0 = unbound; `g` read under `OneGraph` only),
// through the index `choose_quad_index` names. The cursor shares the dataset.
QuadPatternCursor frozen_quad_pattern_cursor(std::shared_ptr<const RdfDataset> dataset, uint32_t s,
                                             uint32_t p, uint32_t o, GraphMode mode, uint32_t g);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_DATASET_QUAD_CURSOR_H_
