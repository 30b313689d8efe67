// The plan survey: a read-mostly index over one plan tree (the pattern tree of a query plan,
// the patterns of EXISTS inside its expressions included).
//
// Every pattern node gets a 32-bit id in pre-order, with its parent, depth, subtree range
// [id, subtree_end), kind and the edge that led to it; every expression slot of a node gets a
// side record, whose cell keeps the expression's compiled program once per survey; every EXISTS
// pattern gets a record naming its root node and the side record that holds it. When a SERVICE
// with a variable endpoint exists, the survey also records, per join operand and per EXISTS
// pattern, which endpoint variables the subtree needs from outside (the endpoint tables).
//
//   SurveyHandle survey = plan_survey_summaries(plan.pattern);
//   std::optional<uint32_t> id = survey_node_id(*survey.survey, node);
//
// Node identities are node addresses: a survey holds only while its tree lives.
#ifndef KORVAN_SPARQL_EVAL_PLAN_PLAN_SURVEY_H_
#define KORVAN_SPARQL_EVAL_PLAN_PLAN_SURVEY_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "sparql-algebra/analysis/row_windows.h"
#include "sparql-algebra/ast/algebra.h"
#include "sparql-eval/expr/expr_program.h"

namespace korvan::sparql_eval {

// A compiled program, filled at most once.
class ProgramCell {
 public:
  // The program, compiled by `compile` on the first call.
  std::shared_ptr<const ExprProgram> get_or_compile(
      const std::function<std::shared_ptr<const ExprProgram>()>& compile) const;
  bool filled() const;

 private:
  mutable std::mutex lock_;
  mutable std::shared_ptr<const ExprProgram> program_;
};

struct SurveyEdge {
  uint16_t code16 = 0;  // the parent's kind number; 1 for an EXISTS pattern
  uint8_t code8 = 0;    // the child's position among the parent's patterns; 2 for EXISTS
  friend bool operator==(const SurveyEdge&, const SurveyEdge&) = default;
};

struct SurveyNode {
  bool has_parent = false;
  uint32_t parent = 0;
  uint32_t first_side = 0;  // the node's expression slots are the side records [first, end)
  uint32_t end_side = 0;
  uintptr_t identity = 0;
  uint32_t depth = 0;
  uint32_t subtree_end = 0;  // one past the largest id of the node's subtree
  uint32_t sorted_slot = 0;  // slot i: the id of the record with the i-th smallest identity
  SurveyEdge edge;
  sparql_algebra::GraphPatternKind kind = sparql_algebra::GraphPatternKind::Bgp;
};

struct SurveyExists {
  uint32_t node = 0;  // the EXISTS pattern's root
  uint32_t side = 0;  // the side record of the expression that holds it
};

using EndpointNames = std::shared_ptr<const std::vector<sparql_algebra::SharedStr>>;

// Per node id: the open endpoint variables of a recorded join operand, and all endpoint
// variables of an EXISTS pattern; absent for other nodes.
struct EndpointTables {
  std::vector<EndpointNames> operands;
  std::vector<EndpointNames> exists;
};

struct PlanSurvey {
  std::vector<SurveyNode> nodes;
  std::vector<uint32_t> side_owners;  // per side record: the node that owns the expression
  std::vector<ProgramCell> side_cells;
  std::vector<uint32_t> path_nodes;  // the ids of the Path nodes, ascending
  std::vector<SurveyExists> exists;
  std::vector<ProgramCell> exists_cells;
  std::optional<EndpointTables> endpoints;  // only when a variable SERVICE endpoint exists
  uintptr_t root = 0;
  // Filled only for the survey of a value-moved copy: per side record, 1 where the copy's
  // expression differs (then every side record also gets an override cell, in which a differing
  // expression's program is compiled); per EXISTS record, 1 where its pattern differs. Each is
  // empty when nothing differs.
  std::vector<uint8_t> expression_changed;
  std::vector<ProgramCell> overrides;
  std::vector<uint8_t> exists_changed;
};

struct SurveyHandle {
  std::shared_ptr<const PlanSurvey> survey;
  uint64_t serial = 0;  // from the counter row-window tables draw from too
};

// Surveys the tree under `root`.
SurveyHandle plan_survey_summaries(const sparql_algebra::GraphPattern& root);

// The survey of `retained`, with the slots and EXISTS patterns where `copy` (a tree of the same
// shape with other values, as a prepared execution makes it) differs marked.
SurveyHandle survey_value_moved_copy(const sparql_algebra::GraphPattern& retained,
                                     const sparql_algebra::GraphPattern& copy);

// The id of `node` in the survey, or nothing when the survey does not hold it.
std::optional<uint32_t> survey_node_id(const PlanSurvey& survey,
                                       const sparql_algebra::GraphPattern& node);

// The row windows of the subtree of `start` (which inherits `window`), numbered from its
// survey id; nothing when the survey does not hold `start` or no node gets a window.
std::optional<sparql_algebra::RowWindowTable> survey_row_window_table(
    const SurveyHandle& survey, const sparql_algebra::GraphPattern& start, uint64_t window);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_PLAN_PLAN_SURVEY_H_
