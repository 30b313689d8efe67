// Seeded random rule programs and fact stores for the engine's differential and fuzz tests.
//
// A generated program has up to 12 rules of up to 5 body atoms over six predicates laid out in
// levels, so that negation only ever reads lower levels: variables in all four positions,
// constants, repeated variables, triangles and squares, negated atoms and negated groups, rules
// without positive atoms, and (when asked) pure guards answered by `TestGuards`. With `hostile`
// set it also produces what the engine must refuse or survive: unsafe and non-atomic heads,
// negation cycles, wildcard head predicates, and guards that fail or answer rows of the wrong
// width.
#ifndef KORVAN_DATALOG_TESTING_RANDOM_PROGRAM_H_
#define KORVAN_DATALOG_TESTING_RANDOM_PROGRAM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "datalog/clause.h"
#include "datalog/guard.h"
#include "datalog/store.h"
#include "lex/testing/seeded_fuzz.h"

namespace korvan::datalog::testing {

// The seeded generator of the fuzz loops: the same sequence on every platform.
using Rng = lex::SeededRandom;

struct RandomProgramOptions {
  bool guards = false;
  bool hostile = false;
  size_t facts = 1200;
  size_t nodes = 30;
};

struct RandomProgram {
  std::vector<DatalogRule> rules;
  std::vector<FactStrings> facts;
};

RandomProgram random_program(uint64_t seed, const RandomProgramOptions& options);

// A store holding `facts`, inserted in order.
DatalogStore store_of(const std::vector<FactStrings>& facts);

// The pure guards the generated programs use: "next" maps the node <cN> to <c(N+1)> (unless N
// ends a run of five) and, for every third N, also to the new term <nN>; "same" answers its input;
// anything else has no answer. In hostile mode, "fail" refuses and "wide" answers a row one value
// too wide.
class TestGuards final : public DatalogEvalHook {
 public:
  explicit TestGuards(size_t nodes = 30) : nodes_(nodes) {}
  [[nodiscard]] GuardAnswer evaluate_guard(const GuardCall& call) override;
  // The same answer for a guard name and its input surfaces.
  [[nodiscard]] GuardAnswer answer(const DatalogGuard& guard,
                                   const std::vector<std::string>& inputs) const;

 private:
  size_t nodes_;
};

}  // namespace korvan::datalog::testing

#endif  // KORVAN_DATALOG_TESTING_RANDOM_PROGRAM_H_
