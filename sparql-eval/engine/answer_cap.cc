#include "sparql-eval/engine/answer_cap.h"

#include <utility>

namespace korvan::sparql_eval {

GovernorStop admit_answer_row(GovernorState& g, const GovernorStop& noted) {
  const uint8_t d = rdf_core::kDimAnswerRows;
  if (!g.metering && noted.is_none()) return GovernorStop::none();
  const uint64_t reading = g.add_consumed(d, 1);
  if (reading <= g.limits[d]) return GovernorStop::none();
  if (!g.metering) return noted;
  return rdf_core::governor_merge_stop(
      g, GovernorStop{GovernorStop::kExhausted, d, g.limits[d], reading});
}

CertaintyFormula mark_certainty_answer_cap(CertaintyFormula formula) {
  if (certainty_fold(formula.tokens) == Certainty::AtMost) {
    certainty_formula_push(formula, kDefaultToken, "answer-cap");
  }
  return formula;
}

Solutions select_answer_cap(Solutions solutions, GovernorState& g) {
  if (!g.has_limit(rdf_core::kDimAnswerRows)) return solutions;
  const GovernorStop noted = g.metering ? GovernorStop::none() : g.first_stop();
  for (size_t i = 0; i < solutions.rows.size(); ++i) {
    const GovernorStop stop = admit_answer_row(g, noted);
    if (stop.is_none()) continue;
    solutions.rows.resize(i);
    CertaintyFormula formula;
    if (solutions.certainty) formula = std::move(*solutions.certainty);
    if (formula.stop.is_none()) formula.stop = stop;
    return solutions_with_certainty(std::move(solutions.schema), std::move(solutions.rows),
                                    mark_certainty_answer_cap(std::move(formula)));
  }
  return solutions;
}

}  // namespace korvan::sparql_eval
