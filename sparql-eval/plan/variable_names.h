// The per-thread variable-name interner: the shared string of a variable name, made once per
// thread and handed out again on every later request for the same text, so that re-binding the
// same names (parameters of a prepared query, names of substitutions) allocates nothing.
//
//   alg::SharedStr a = intern_variable_name("x");
//   alg::SharedStr b = intern_variable_name("x");   // the same shared string as `a`
//
// Each entry costs its name's length plus 32 bytes, charged (as cached) to the thread's
// plan-memory accounting. A thread keeps at most 1024 names: a new name beyond that empties the
// table first.
#ifndef KORVAN_SPARQL_EVAL_PLAN_VARIABLE_NAMES_H_
#define KORVAN_SPARQL_EVAL_PLAN_VARIABLE_NAMES_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "sparql-algebra/ast/shared_str.h"
#include "sparql-eval/plan/plan_memory.h"

namespace korvan::sparql_eval {

inline constexpr size_t kVariableNameCapacity = 1024;

// The shared string of `text` on the calling thread (`intern_variable_name`).
sparql_algebra::SharedStr intern_variable_name(std::string_view text);

// What the interner holds and charges (`charge_interner_bytes` keeps it).
struct InternerCharge {
  uint64_t bytes = 0;
  std::unique_ptr<PlanMemoryReservation> reservation;
};

// Adds `bytes` to the running total and replaces the charge by one for the whole total
// (`charge_interner_bytes`).
void charge_interner_bytes(InternerCharge& charge, uint64_t bytes);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_PLAN_VARIABLE_NAMES_H_
