// The positive atom join kernel: for a binding row and a positive body atom's physical
// operator, the stored facts that agree with the row at the atom's four positions, restricted by
// the atom's semi-naive role, each one join step.
//
// `AtomScan` is the matching core, one row at a time: opened on a row, it yields the matching
// facts (in relation order, then cursor order) until it is exhausted. Rule firing drives it
// depth first, one scan per positive atom; `datalog_join_positive_atom` drives it over a list of
// rows and returns the extended rows, as the firing of guarded rules and the tests use it.
//
//   HoistedResolution hoisted = datalog_hoist_operator_constants(op, store);
//   AtomScan scan;
//   if (scan.open(store, op, hoisted, row_slots, DeltaRole::Delta, window)) {
//     uint32_t quad[4], serial;
//     while (scan.next(quad, serial)) { ... bind op's fresh slots from quad ... }
//   }
#ifndef KORVAN_DATALOG_JOIN_H_
#define KORVAN_DATALOG_JOIN_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "datalog/candidates.h"
#include "datalog/cursor.h"
#include "datalog/plan.h"
#include "datalog/store.h"
#include "lex/small_vector.h"

namespace korvan::datalog {

// The join-step budget of one rule firing.
struct JoinStepCounter {
  uint64_t limit = 0;
  uint64_t used = 0;

  bool exhausted() const { return used >= limit; }
  void step() {
    if (used != UINT64_MAX) ++used;
  }
};

// One partial solution of a rule body: the premises matched so far, the values guards computed
// that the store lacks (by frame slot; a slot holds a computed value exactly when it is 0 and
// has an entry here), and one term id per frame slot (0 = unbound or computed).
struct BindingRow {
  std::vector<PremiseFact> premises;
  std::vector<std::pair<uint64_t, std::string>> computed;
  lex::SmallVector<uint32_t, 8> slots;

  // The computed value of `slot`, or none.
  const std::string* computed_value(uint64_t slot) const {
    for (const auto& [s, value] : computed) {
      if (s == slot) return &value;
    }
    return nullptr;
  }
};

BindingRow binding_row_new(size_t slot_count);
BindingRow binding_row_clone(const BindingRow& row);

// An operator's constants resolved against the store once: per position, the id of a constant
// the store holds, a constant it lacks, or no constant; and when predicate and graph are both
// held constants, the relation of the pair (if any).
struct HoistedResolution {
  enum class State : uint8_t { NotConstant, Found, Absent };
  State state[4] = {State::NotConstant, State::NotConstant, State::NotConstant,
                    State::NotConstant};
  uint32_t id[4] = {};
  bool pair_known = false;
  std::optional<uint32_t> relation;  // when pair_known
};

HoistedResolution datalog_hoist_operator_constants(const PhysicalOperator& op,
                                                   const DatalogStore& store);

// True when some relation the operator can read holds a fact with serial - 1 >= lo.
bool datalog_rule_has_delta(const PhysicalOperator& op, const DatalogStore& store, uint64_t lo);

// The facts that match one row at one operator.
class AtomScan {
 public:
  // Resolves the row's values; false when the row cannot match (an absent constant, a bound
  // slot holding 0), in which case nothing is read.
  bool open(const DatalogStore& store, const PhysicalOperator& op,
            const HoistedResolution& hoisted, std::span<const uint32_t> slots, DeltaRole role,
            DeltaWindow window);

  // The next matching fact as (subject, predicate, object, graph) and its serial.
  bool next(uint32_t (&quad)[4], uint32_t& serial);

 private:
  bool next_relation();

  const DatalogStore* store_ = nullptr;
  const PhysicalOperator* op_ = nullptr;
  DeltaRole role_ = DeltaRole::Full;
  DeltaWindow window_;
  uint32_t subject_ = 0;  // known subject, or 0
  uint32_t object_ = 0;   // known object, or 0
  uint32_t predicate_filter_ = 0;
  uint32_t graph_filter_ = 0;
  bool single_ = false;
  std::optional<uint32_t> held_;  // single form: the relation still to visit
  size_t position_ = 0;           // pattern form: position in relations_by_name
  bool cursor_open_ = false;
  uint32_t relation_predicate_ = 0;
  uint32_t relation_graph_ = 0;
  RelationCursor cursor_;
};

// Extends every row of `rows` by the facts that match `op` under `role` and the window, in row
// order, each emission one step of `counter`; stops (keeping what it emitted) once the counter
// is exhausted.
std::vector<BindingRow> datalog_join_positive_atom(const PhysicalOperator& op,
                                                   const DatalogStore& store, uint64_t lo,
                                                   uint64_t hi, DeltaRole role,
                                                   std::span<const BindingRow> rows,
                                                   JoinStepCounter& counter);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_JOIN_H_
