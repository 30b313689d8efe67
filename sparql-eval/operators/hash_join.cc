#include "sparql-eval/operators/hash_join.h"

#include <algorithm>
#include <limits>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "base/try.h"
#include "hash/flat_hash_map.h"
#include "sparql-eval/engine/parallel.h"
#include "sparql-eval/operators/eval_node.h"

namespace korvan::sparql_eval {
namespace {

constexpr uint32_t kEnd = 0xFFFFFFFFu;
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// The packed key of one slot: dataset ids below 2^32, scratch ids from 2^32.
uint64_t packed(Slot s) {
  return s.kind == Slot::kDataset ? uint64_t{s.id} - 1 : (uint64_t{1} << 32) + s.id;
}

// The right rows grouped by join key: for each key the chain of its positions, ascending, and
// the positions whose key is unbound.
class JoinIndex {
 public:
  JoinIndex(const std::vector<Row>& right, std::span<const std::pair<uint32_t, uint32_t>> pairs)
      : pairs_(pairs), next_(right.size(), kEnd) {
    // Built backwards so that each chain lists its positions in ascending order.
    if (pairs.size() == 1) {
      single_.reserve(right.size());
    } else {
      multi_.reserve(right.size());
    }
    for (size_t i = right.size(); i-- > 0;) {
      const uint32_t pos = base::to_u32_or_fail(i, "a join side's rows are numbered in 32 bits");
      if (pairs.size() == 1) {
        const Slot s = right[i][pairs[0].second];
        if (s.is_unbound()) {
          unkeyed_.push_back(pos);
          continue;
        }
        auto [it, fresh] = single_.try_emplace(packed(s), pos);
        if (!fresh) {
          next_[pos] = it->second;
          it->second = pos;
        }
      } else {
        std::vector<uint64_t> key;
        if (!key_of(right[i], /*left=*/false, key)) {
          unkeyed_.push_back(pos);
          continue;
        }
        auto [it, fresh] = multi_.try_emplace(std::move(key), pos);
        if (!fresh) {
          next_[pos] = it->second;
          it->second = pos;
        }
      }
    }
    std::reverse(unkeyed_.begin(), unkeyed_.end());
  }

  bool any_key() const { return !single_.empty() || !multi_.empty(); }
  const std::vector<uint32_t>& unkeyed() const { return unkeyed_; }
  uint32_t next(uint32_t pos) const { return next_[pos]; }

  // The first position of the bucket of a left row's key, kEnd for an empty bucket; `keyed` is
  // false when the left row's key is unbound.
  uint32_t probe(const Row& left, bool& keyed) const {
    keyed = true;
    if (pairs_.size() == 1) {
      const Slot s = left[pairs_[0].first];
      if (s.is_unbound()) {
        keyed = false;
        return kEnd;
      }
      auto it = single_.find(packed(s));
      return it == single_.end() ? kEnd : it->second;
    }
    std::vector<uint64_t> key;
    if (!key_of(left, /*left=*/true, key)) {
      keyed = false;
      return kEnd;
    }
    auto it = multi_.find(key);
    return it == multi_.end() ? kEnd : it->second;
  }

 private:
  bool key_of(const Row& row, bool left, std::vector<uint64_t>& key) const {
    key.reserve(pairs_.size());
    for (const auto& [l, r] : pairs_) {
      const Slot s = row[left ? l : r];
      if (s.is_unbound()) return false;
      key.push_back((uint64_t{s.kind} << 32) | s.id);
    }
    return true;
  }

  std::span<const std::pair<uint32_t, uint32_t>> pairs_;
  std::vector<uint32_t> next_;
  std::vector<uint32_t> unkeyed_;
  hash::FlatHashMap<uint64_t, uint32_t> single_;
  hash::FlatHashMap<std::vector<uint64_t>, uint32_t> multi_;
};

// Appends the merged rows of one left row; `emit` answers false to stop.
template <typename Emit>
bool join_left_row(const Row& l, const std::vector<Row>& right, const JoinLayout& layout,
                   const JoinIndex& index, Emit&& emit) {
  bool keyed = true;
  const uint32_t first = index.probe(l, keyed);
  if (!keyed) {
    for (const Row& r : right) {
      if (rows_compatible(l, r, layout.pairs) && !emit(l, r)) return false;
    }
    return true;
  }
  if (index.any_key()) {
    for (uint32_t pos = first; pos != kEnd; pos = index.next(pos)) {
      if (!emit(l, right[pos])) return false;
    }
  }
  for (uint32_t pos : index.unkeyed()) {
    if (rows_compatible(l, right[pos], layout.pairs) && !emit(l, right[pos])) return false;
  }
  return true;
}

}  // namespace

JoinLayout join_layout(const SolutionSchema& left, const SolutionSchema& right) {
  JoinLayout layout;
  auto out = std::make_shared<SolutionSchema>(left);
  for (uint32_t r = 0; r < right.names.size(); ++r) {
    std::optional<uint32_t> l = row_var_lookup(left, right.names[r]);
    if (l) layout.pairs.push_back({*l, r});
    layout.right_to_out.push_back(rdf_core::schema_var_intern(*out, right.names[r]));
  }
  // Pairs in the left schema's order.
  std::sort(layout.pairs.begin(), layout.pairs.end());
  layout.width = out->names.size();
  layout.output = std::move(out);
  return layout;
}

bool rows_compatible(const Row& left, const Row& right,
                     std::span<const std::pair<uint32_t, uint32_t>> pairs) {
  for (const auto& [l, r] : pairs) {
    const Slot a = left[l];
    const Slot b = right[r];
    if (a.is_bound() && b.is_bound() && a != b) return false;
  }
  return true;
}

Row join_concat_rows(const Row& left, const Row& right, std::span<const uint32_t> right_to_out,
                     size_t width) {
  Row out;
  out.reserve(width);
  for (const Slot& s : left) out.push_back(s);
  while (out.size() < width) out.push_back(Slot::unbound());
  for (size_t i = 0; i < right_to_out.size(); ++i) {
    const uint32_t c = right_to_out[i];
    if (c >= width) base::throw_internal_failure("union schema contains every right variable");
    if (out[c].is_unbound()) out[c] = right[i];
  }
  return out;
}

std::vector<Row> hash_join_kernel(const std::vector<Row>& left, const std::vector<Row>& right,
                                  const JoinLayout& layout, EvalCtx& ctx) {
  std::vector<Row> out;
  if (left.empty() || right.empty()) return out;
  const JoinIndex index(right, layout.pairs);
  GovernorState* g = ctx.governor.get();
  if (layout.width != 0 && g != nullptr && g->has_limit(rdf_core::kDimIntermediateCells)) {
    const uint64_t admitted = g->limits[rdf_core::kDimIntermediateCells] / layout.width;
    // Reserve for the left rows, not for the product: the cap may be huge or absent in effect.
    out.reserve(std::min<uint64_t>(left.size(), admitted));
    for (const Row& l : left) {
      const bool more = join_left_row(l, right, layout, index, [&](const Row& a, const Row& b) {
        if (out.size() >= admitted) {
          uint64_t cells;
          if (__builtin_mul_overflow(uint64_t{out.size()} + 1, uint64_t{layout.width}, &cells)) {
            cells = kMax;
          }
          // The reading latches the cells stop in the governor; the rows so far are the result.
          (void)rdf_core::governor_observe_peak(*g, rdf_core::kDimIntermediateCells, cells);
          return false;
        }
        out.push_back(join_concat_rows(a, b, layout.right_to_out, layout.width));
        return true;
      });
      if (!more) break;
    }
    return out;
  }
  auto emit_into = [&](std::vector<Row>& sink) {
    return [&](const Row& a, const Row& b) {
      sink.push_back(join_concat_rows(a, b, layout.right_to_out, layout.width));
      return true;
    };
  };
  if (!run_in_parallel(ctx, left.size())) {
    for (const Row& l : left) join_left_row(l, right, layout, index, emit_into(out));
    return out;
  }
  std::vector<std::vector<Row>> chunks(parallel_chunk_count(left.size()));
  for_each_chunk(left.size(), [&](size_t begin, size_t end, size_t chunk) {
    for (size_t i = begin; i < end; ++i) {
      join_left_row(left[i], right, layout, index, emit_into(chunks[chunk]));
    }
  });
  size_t total = 0;
  for (const auto& c : chunks) total += c.size();
  out.reserve(total);
  for (auto& c : chunks) {
    for (Row& row : c) out.push_back(std::move(row));
  }
  return out;
}

[[nodiscard]] std::expected<Solutions, EvalError> join_operator(const GraphPattern& node,
                                                                const GraphPattern::Join& join,
                                                                EvalCtx& ctx) {
  CertaintyFrame frame = certainty_frame_new(node);
  Solutions left_result = KORVAN_TRY(eval_node_governed(*join.left, ctx));
  std::optional<Solutions> left = frame.apply(0, std::move(left_result));
  if (!left) return frame.withheld();
  if (!frame.exact()) return frame.finish(left->schema, {});
  Solutions right_result = KORVAN_TRY(eval_node_governed(*join.right, ctx));
  std::optional<Solutions> right = frame.apply(1, std::move(right_result));
  if (!right) return frame.withheld();
  const JoinLayout layout = join_layout(*left->schema, *right->schema);
  std::vector<Row> rows = hash_join_kernel(left->rows, right->rows, layout, ctx);
  return frame.finish(layout.output, std::move(rows));
}

}  // namespace korvan::sparql_eval
