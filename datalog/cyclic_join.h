// The cyclic group join: a group of two-variable atoms whose variables form cycles is joined in
// one step, binding the group's variables one after the other (in the group's variable order)
// to the values every incident member admits, found as a sorted intersection of frontier
// streams (leapfrog), and finally verifying every member against the store.
//
//   GroupJoin join(group, plan, store);
//   join.start(slots, delta_position, window, counter);
//   while (join.next()) { ... slots hold the group variables; join.premises() in member order }
//
// Solutions for one row come in ascending order of the id bound to the first group variable,
// then the second, and so on; each solution is one join step. The search keeps its own stack
// of levels: it never recurses, however many variables the group has.
#ifndef KORVAN_DATALOG_CYCLIC_JOIN_H_
#define KORVAN_DATALOG_CYCLIC_JOIN_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "datalog/cursor.h"
#include "datalog/join.h"
#include "datalog/plan.h"
#include "datalog/store.h"

namespace korvan::datalog {

// The relation a member of a group reads: its constant predicate and graph, looked up. A member
// without a constant predicate and graph is a broken plan.
std::optional<RelationHandle> cycle_edge_relation(const PhysicalOperator& op,
                                                  const DatalogStore& store);

class GroupJoin {
 public:
  GroupJoin(const PhysicalGroup& group, const RulePlan& plan, const DatalogStore& store);
  GroupJoin(GroupJoin&&) noexcept;
  GroupJoin& operator=(GroupJoin&&) noexcept;
  ~GroupJoin();

  // Starts the search over the row whose frame is `slots` (changed during the search and
  // restored when it ends), for the pass whose delta atom has positive position `delta`.
  void start(std::span<uint32_t> slots, uint64_t delta, DeltaWindow window,
             JoinStepCounter& counter);

  // The next solution, or false when the search is done (or the counter exhausted).
  bool next();

  // The facts of the current solution, one per member in member order: (body index, serial).
  std::span<const std::pair<uint64_t, uint32_t>> premises() const { return premises_; }

 private:
  struct Member;
  struct Level;
  struct ValueIterator;

  bool enter(Level& level);
  bool close(Level& level);
  bool leapfrog(Level& level);
  void push_level(size_t position);

  const PhysicalGroup* group_;
  const DatalogStore* store_;
  std::vector<Member> members_;
  std::span<uint32_t> slots_;
  uint64_t delta_ = 0;
  DeltaWindow window_;
  JoinStepCounter* counter_ = nullptr;
  std::vector<Level> stack_;
  std::vector<std::pair<uint64_t, uint32_t>> premises_;
};

// One row through one group: every solution's extended row (slots bound, one premise per member)
// is appended to `output`.
void cyclic_group_join(const PhysicalGroup& group, const RulePlan& plan, const DatalogStore& store,
                       uint64_t delta, DeltaWindow window, BindingRow& row,
                       std::vector<BindingRow>& output, JoinStepCounter& counter);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_CYCLIC_JOIN_H_
