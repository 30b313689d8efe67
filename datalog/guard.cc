#include "datalog/guard.h"

#include "lex/text/text_format.h"

namespace korvan::datalog {

[[nodiscard]] GuardAnswer DefaultGuardEvaluator::evaluate_guard(const GuardCall& call) {
  return std::unexpected(lex::str_cat("rule ", call.rule_index, " carries guard ",
                                      call.guard->name,
                                      ", but the evaluation was given no guard evaluator"));
}

[[nodiscard]] std::expected<GuardRows, DatalogError> call_guard_evaluator(
    DatalogEvalHook& evaluator, const GuardCall& call) {
  GuardAnswer answer = evaluator.evaluate_guard(call);
  if (!answer) {
    return std::unexpected(DatalogError::GuardFailed{call.position, call.guard->name,
                                                     std::move(answer).error(), call.rule_index});
  }
  for (const auto& row : *answer) {
    if (row.size() != call.guard->outputs.size()) {
      return std::unexpected(DatalogError::GuardFailed{
          call.position, call.guard->name,
          lex::str_cat("the evaluator answered a row of ", row.size(), " values for ",
                       call.guard->outputs.size(), " outputs"),
          call.rule_index});
    }
  }
  return std::move(answer).value();
}

}  // namespace korvan::datalog
