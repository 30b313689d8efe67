// The scheduler: a rule list becomes a `ScheduledProgram` (strata, one join plan per rule, the
// shared rules and the head predicate keys), or the `DatalogError` that says why the program
// cannot be run by the semi-naive evaluator.
//
//   std::expected<ScheduledProgram, DatalogError> program =
//       datalog_schedule_program(std::move(rules));
//
// Checks, in order, each over the whole list: head forms (one head atom, no existential), guards
// that read the evaluation model, stratifiability (a refused program is reported with one
// concrete cycle through a negated dependency), range restriction. This file also holds the rule
// dependency graph and the stratum layer iteration that the rules language stratifies with.
#ifndef KORVAN_DATALOG_SCHEDULE_H_
#define KORVAN_DATALOG_SCHEDULE_H_

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "datalog/admission.h"
#include "datalog/clause.h"
#include "datalog/error.h"
#include "datalog/paths.h"
#include "datalog/plan.h"

namespace korvan::datalog {

// A program ready for the semi-naive evaluator. Immutable once built.
struct ScheduledProgram {
  Strata strata;
  std::vector<RulePlan> plans;
  Parsed rules;
  PredicateKeySet head_keys;
};

[[nodiscard]] std::expected<ScheduledProgram, DatalogError> datalog_schedule_program(
    std::vector<DatalogRule> rules);

// The dependency graph between the rules of a rule-language program: edges (from, to) with
// flag bytes that the caller gives meaning to.
struct RuleDependencyGraph {
  uint64_t rule_count = 0;
  std::map<std::pair<uint64_t, uint64_t>, uint8_t> edges;
};

// Adds the edge (from, to), OR-ing `flags` into an edge already present. An index at or beyond
// the rule count is an internal error.
void rule_graph_add_edge(RuleDependencyGraph& graph, uint64_t from, uint64_t to, uint8_t flags);

// The layers of one stratum: single-rule layers of its run-once rules, then of its other rules.
struct StratumLayers {
  std::vector<std::vector<uint64_t>> run_once;
  std::vector<std::vector<uint64_t>> other;

  friend bool operator==(const StratumLayers&, const StratumLayers&) = default;
};

// Walks the strata numbers from `next` to `last` (inclusive), visiting the numbers listed in
// `visit` and passing over the others.
struct StratumLayerIterator {
  uint64_t rule_count = 0;
  std::vector<uint64_t> rule_strata;  // one entry per rule
  std::vector<uint8_t> run_once;      // one flag per rule
  std::vector<uint64_t> visit;
  uint64_t next = 0;
  uint64_t last = 0;
  bool exhausted = false;
};

// The layers of the next visited stratum, or none at the end.
std::optional<StratumLayers> stratum_layers_next(StratumLayerIterator& it);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_SCHEDULE_H_
