// The guard evaluator contract: what rule firing hands the caller's evaluator for one guard,
// what it expects back, and the checks every answer passes before it is used.
//
//   class MyEvaluator : public DatalogEvalHook {
//     GuardAnswer evaluate_guard(const GuardCall& call) override {
//       return std::vector<std::vector<std::string>>{{std::string(call.inputs[0]) + "!"}};
//     }
//   };
//
// An answer is a list of rows, one output surface per guard output in output order (zero rows:
// no answer for these inputs), or an error message. The evaluator is called only from the
// evaluation's calling thread: rounds that hold a rule with guards or negated groups run on it.
#ifndef KORVAN_DATALOG_GUARD_H_
#define KORVAN_DATALOG_GUARD_H_

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "datalog/clause.h"
#include "datalog/error.h"
#include "datalog/store.h"

namespace korvan::datalog {

// What the evaluator receives for one guard: where it sits, its declaration, the surfaces bound
// to its inputs in input order, read access to the current store, and the rule index.
struct GuardCall {
  GuardPosition position;
  const DatalogGuard* guard = nullptr;
  std::vector<std::string_view> inputs;
  const DatalogStore* store = nullptr;
  uint64_t rule_index = 0;
};

using GuardRows = std::vector<std::vector<std::string>>;
using GuardAnswer = std::expected<GuardRows, std::string>;

// The guard evaluator.
class DatalogEvalHook {
 public:
  virtual ~DatalogEvalHook() = default;
  [[nodiscard]] virtual GuardAnswer evaluate_guard(const GuardCall& call) = 0;
};

// The evaluator of evaluations given none: it refuses every guard with "rule {rule} carries
// guard {name}, but the evaluation was given no guard evaluator".
class DefaultGuardEvaluator final : public DatalogEvalHook {
 public:
  [[nodiscard]] GuardAnswer evaluate_guard(const GuardCall& call) override;
};

// Asks `evaluator` and checks the answer: an error message, or a row whose width is not the
// guard's number of outputs, becomes `GuardFailed`.
[[nodiscard]] std::expected<GuardRows, DatalogError> call_guard_evaluator(
    DatalogEvalHook& evaluator, const GuardCall& call);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_GUARD_H_
