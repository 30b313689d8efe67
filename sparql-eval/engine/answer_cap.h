// The answer-row cap of a governed run: the rows a SELECT hands back are admitted one at a time
// against the governor's answer-rows ceiling, and the first refused row cuts the answer there.
//
//   Solutions s = select_answer_cap(std::move(rows), *ctx.governor);   // ceiling 2: 2 rows
//
// With metering on, each row adds one to the shared answer-row reading (so a call's answers
// count together, whoever produced them) and the row that passes the ceiling merges the stop
// "answer-cap-exhausted" (family 0, answer-rows). With metering off, rows are counted only once
// a stop is latched, and that stop ends the admission. A cut of certain rows stays certain (a
// prefix of a lower bound is a lower bound); a cut of at-most rows becomes unknown and hands
// back no row.
#ifndef KORVAN_SPARQL_EVAL_ENGINE_ANSWER_CAP_H_
#define KORVAN_SPARQL_EVAL_ENGINE_ANSWER_CAP_H_

#include "rdf-core/query/governor.h"
#include "sparql-eval/solution/solutions.h"

namespace korvan::sparql_eval {

using rdf_core::GovernorState;

// Admits one answer row: no stop when it is admitted, else the stop that ends the admission.
// `noted` is the stop latched before the admission began when the governor does not meter.
GovernorStop admit_answer_row(GovernorState& g, const GovernorStop& noted);

// The formula of a cut answer (`mark_certainty_answer_cap`): a formula that folds to at-most
// gets the token that makes it unknown, with "answer-cap" as the barrier; any other formula is
// returned unchanged.
CertaintyFormula mark_certainty_answer_cap(CertaintyFormula formula);

// The SELECT rows admitted by the governor's answer-rows ceiling (`select_answer_cap`); the
// solutions unchanged when it has none.
Solutions select_answer_cap(Solutions solutions, GovernorState& g);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_ENGINE_ANSWER_CAP_H_
