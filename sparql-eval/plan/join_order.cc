#include "sparql-eval/plan/join_order.h"

#include <cmath>
#include <limits>

#include "base/internal_failure.h"

namespace korvan::sparql_eval {

namespace {

// A total order of doubles: negative zero below positive zero, NaN above every number.
int total_compare(double a, double b) {
  const bool a_nan = std::isnan(a);
  const bool b_nan = std::isnan(b);
  if (a_nan || b_nan) return a_nan == b_nan ? 0 : (a_nan ? 1 : -1);
  if (a < b) return -1;
  if (a > b) return 1;
  if (a == 0.0 && std::signbit(a) != std::signbit(b)) return std::signbit(a) ? -1 : 1;
  return 0;
}

// The flags extended to cover every slot the patterns use.
std::vector<uint8_t> covering(std::span<const JoinOrderPattern> patterns,
                              const std::vector<uint8_t>& initial) {
  size_t width = initial.size();
  for (const JoinOrderPattern& p : patterns) {
    for (const std::vector<size_t>& slots : p.position_slots) {
      for (size_t slot : slots) width = std::max(width, slot + 1);
    }
  }
  std::vector<uint8_t> flags = initial;
  flags.resize(width, 0);
  return flags;
}

void mark_bound(const JoinOrderPattern& pattern, std::vector<uint8_t>& flags) {
  for (const std::vector<size_t>& slots : pattern.position_slots) {
    for (size_t slot : slots) flags[slot] = 1;
  }
}

// The patterns that may be placed next: those sharing a bound slot when there are any, else all.
// `bound_counts[i]` is filled for every unplaced pattern.
std::vector<size_t> candidates(std::span<const JoinOrderPattern> patterns, uint64_t placed_mask,
                               const std::vector<bool>* placed, const std::vector<uint8_t>& flags,
                               std::vector<int>& bound_counts) {
  std::vector<size_t> connected;
  std::vector<size_t> all;
  for (size_t i = 0; i < patterns.size(); ++i) {
    const bool is_placed = placed != nullptr ? (*placed)[i] : ((placed_mask >> i) & 1) != 0;
    if (is_placed) continue;
    bound_counts[i] = join_bound_count(patterns[i], flags);
    all.push_back(i);
    if (bound_counts[i] > 0) connected.push_back(i);
  }
  return connected.empty() ? all : connected;
}

struct OrderState {
  bool present = false;
  double cost = 0.0;
  double cardinality = 0.0;
  uint64_t key = 0;  // 4 bits per placed pattern (index + 1), first placed most significant
  uint8_t placed = 0;
};

std::vector<size_t> exhaustive_order(std::span<const JoinOrderPattern> patterns,
                                     const std::vector<uint8_t>& initial, double d) {
  const size_t n = patterns.size();
  const std::vector<uint8_t> base = covering(patterns, initial);
  std::vector<OrderState> states(size_t{1} << n);
  states[0] = OrderState{true, 0.0, 1.0, 0, 0};
  std::vector<int> bound_counts(n, 0);
  for (uint64_t mask = 0; mask < states.size(); ++mask) {
    const OrderState state = states[mask];
    if (!state.present) continue;
    std::vector<uint8_t> flags = base;
    for (uint8_t i = 0; i < state.placed; ++i) {
      const uint64_t nibble = (state.key >> (4 * (state.placed - 1 - i))) & 0xF;
      mark_bound(patterns[nibble - 1], flags);
    }
    for (size_t h : candidates(patterns, mask, nullptr, flags, bound_counts)) {
      const double cardinality =
          patterns[h].cardinality * state.cardinality / join_factor(bound_counts[h], d);
      const double cost = state.cost + cardinality;
      const uint64_t key = (state.key << 4) | (h + 1);
      OrderState& target = states[mask | (uint64_t{1} << h)];
      const int compared = target.present ? total_compare(cost, target.cost) : -1;
      if (!target.present || compared < 0 || (compared == 0 && key < target.key)) {
        target = OrderState{true, cost, cardinality, key, static_cast<uint8_t>(state.placed + 1)};
      }
    }
  }
  const OrderState& full = states.back();
  if (!full.present || full.placed != n)
    base::throw_internal_failure("the DP always reaches the full set");
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = ((full.key >> (4 * (n - 1 - i))) & 0xF) - 1;
  return order;
}

std::vector<size_t> greedy_order(std::span<const JoinOrderPattern> patterns,
                                 const std::vector<uint8_t>& initial, double d) {
  const size_t n = patterns.size();
  std::vector<uint8_t> flags = covering(patterns, initial);
  std::vector<bool> placed(n, false);
  std::vector<int> bound_counts(n, 0);
  std::vector<size_t> order;
  order.reserve(n);
  double current = 1.0;
  for (size_t step = 0; step < n; ++step) {
    const std::vector<size_t> next = candidates(patterns, 0, &placed, flags, bound_counts);
    if (next.empty()) base::throw_internal_failure("an unscheduled pattern always remains");
    size_t best = next[0];
    double best_w = patterns[best].cardinality * current / join_factor(bound_counts[best], d);
    for (size_t k : next) {
      const double w = patterns[k].cardinality * current / join_factor(bound_counts[k], d);
      if (w < best_w) {
        best = k;
        best_w = w;
      }
    }
    placed[best] = true;
    mark_bound(patterns[best], flags);
    order.push_back(best);
    current = best_w;
  }
  return order;
}

}  // namespace

int join_bound_count(const JoinOrderPattern& pattern, const std::vector<uint8_t>& bound) {
  int count = 0;
  for (const std::vector<size_t>& slots : pattern.position_slots) {
    for (size_t slot : slots) {
      if (slot < bound.size() && bound[slot] != 0) {
        ++count;
        break;
      }
    }
  }
  return count;
}

double join_factor(int bound_positions, double d) {
  return (bound_positions % 2 == 1 ? d : 1.0) * (bound_positions >= 2 ? d * d : 1.0);
}

std::vector<size_t> join_order_search(std::span<const JoinOrderPattern> patterns,
                                      const std::vector<uint8_t>& initial_bound, double d) {
  if (patterns.size() <= 1) return std::vector<size_t>(patterns.size(), 0);
  if (patterns.size() <= kExhaustiveJoinOrderLimit) {
    return exhaustive_order(patterns, initial_bound, d);
  }
  return greedy_order(patterns, initial_bound, d);
}

JoinOrderEstimate join_order_estimate(std::span<const JoinOrderPattern> patterns,
                                      std::span<const size_t> order,
                                      const std::vector<uint8_t>& initial_bound,
                                      uint64_t start_rows, double d) {
  if (order.empty()) return JoinOrderEstimate{start_rows, start_rows};
  std::vector<uint8_t> flags = covering(patterns, initial_bound);
  double current = static_cast<double>(start_rows);
  double peak = 0.0;
  for (size_t index : order) {
    const JoinOrderPattern& pattern = patterns[index];
    const double t =
        current * pattern.cardinality / join_factor(join_bound_count(pattern, flags), d);
    if (t > peak) peak = t;
    mark_bound(pattern, flags);
    current = t;
  }
  return JoinOrderEstimate{saturating_estimate(current), saturating_estimate(peak)};
}

uint64_t saturating_estimate(double value) {
  if (std::isnan(value) || value <= 0.0) return 0;
  if (value >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(value);
}

}  // namespace korvan::sparql_eval
