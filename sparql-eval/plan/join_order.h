// The search for the join order of a basic graph pattern, over patterns already compiled and
// counted against the dataset.
//
// Each pattern is seen as the slots (row columns) held by its three positions and the number of
// dataset rows its constants match. Joining a pattern divides its rows by the store's term count
// d once per position that holds an already-bound slot beyond the first two (the join factor
// f(v) is 1, d, d·d and d·d·d for v = 0 to 3 bound positions). Up to 8 patterns the order is found
// exhaustively by dynamic programming over pattern subsets, minimising the sum of the estimated
// intermediate sizes (ties to the lexicographically smallest order); from 9 patterns greedily,
// minimising each next intermediate size (ties to the lower index). Either search joins a
// pattern that shares no bound slot only when no remaining pattern does.
//
//   std::vector<size_t> order = join_order_search(patterns, initial_bound, d);
//   JoinOrderEstimate e = join_order_estimate(patterns, order, initial_bound, start_rows, d);
#ifndef KORVAN_SPARQL_EVAL_PLAN_JOIN_ORDER_H_
#define KORVAN_SPARQL_EVAL_PLAN_JOIN_ORDER_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace korvan::sparql_eval {

// Patterns up to this count are ordered exhaustively; more are ordered greedily.
inline constexpr size_t kExhaustiveJoinOrderLimit = 8;

struct JoinOrderPattern {
  // The slots each position's key holds (nested triple terms included); empty for a constant.
  std::array<std::vector<size_t>, 3> position_slots;
  // The dataset rows that match the pattern's constants in the graph scope.
  double cardinality = 0.0;
};

struct JoinOrderEstimate {
  uint64_t rows = 0;  // the estimated size of the result
  uint64_t peak = 0;  // the largest estimated intermediate result along the order
};

// The number of positions holding at least one bound slot (a slot beyond `bound` is unbound).
int join_bound_count(const JoinOrderPattern& pattern, const std::vector<uint8_t>& bound);

// f(v): (d if v is odd, else 1) times (d·d if v is at least 2, else 1).
double join_factor(int bound_positions, double d);

// The order (pattern indices). `initial_bound` holds one flag per slot bound before the BGP
// runs; `d` is the store's term count (at least 1).
std::vector<size_t> join_order_search(std::span<const JoinOrderPattern> patterns,
                                      const std::vector<uint8_t>& initial_bound, double d);

// The result size and the peak intermediate size of joining the patterns in `order`, starting
// from `start_rows` rows; each saturates to the u64 range (NaN and negative values give 0). An
// empty order estimates both as `start_rows`.
JoinOrderEstimate join_order_estimate(std::span<const JoinOrderPattern> patterns,
                                      std::span<const size_t> order,
                                      const std::vector<uint8_t>& initial_bound,
                                      uint64_t start_rows, double d);

// A non-negative estimate as a u64: NaN and negative values give 0, values past the range its
// largest value, others truncated.
uint64_t saturating_estimate(double value);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_PLAN_JOIN_ORDER_H_
