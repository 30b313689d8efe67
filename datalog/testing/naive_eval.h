// A naive evaluator of rule programs, written from the definitions alone, against which the
// engine's semi-naive evaluation is checked: facts are owned strings, every rule of a stratum is
// matched by nested loops over the whole store every round, each new fact keeps its least
// derivation, and the new facts of a round enter the store sorted by their surfaces.
#ifndef KORVAN_DATALOG_TESTING_NAIVE_EVAL_H_
#define KORVAN_DATALOG_TESTING_NAIVE_EVAL_H_

#include <string>
#include <vector>

#include "datalog/candidates.h"
#include "datalog/clause.h"
#include "datalog/paths.h"
#include "datalog/store.h"
#include "datalog/testing/random_program.h"

namespace korvan::datalog::testing {

struct NaiveResult {
  std::vector<FactStrings> facts;       // in serial order
  std::vector<std::string> names;       // in interning order
  std::vector<DerivationRecord> log;    // in derivation-log order
};

NaiveResult naive_evaluate(const std::vector<DatalogRule>& rules, const Strata& strata,
                           const std::vector<FactStrings>& input, const TestGuards& guards);

}  // namespace korvan::datalog::testing

#endif  // KORVAN_DATALOG_TESTING_NAIVE_EVAL_H_
