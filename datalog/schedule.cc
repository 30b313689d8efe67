#include "datalog/schedule.h"

#include <algorithm>
#include <deque>
#include <set>

#include "base/internal_failure.h"
#include "base/try.h"
#include "lex/text/text_format.h"

namespace korvan::datalog {
namespace {

// One concrete cycle through a negated dependency of a program that is not stratifiable: for
// the first negated atom (rule order, then negated body atoms before negated-group atoms) whose
// predicate reaches back to the rule's head, the shortest such path found breadth first.
DatalogError cycle_witness(std::span<const DatalogRule> rules) {
  const DependencyGraph graph = datalog_dependency_graph(rules);
  std::map<std::string, PredicateKeySet, std::less<>> adjacency;
  for (const DependencyEdge& edge : graph.edges) adjacency[edge.head].insert(edge.body);
  for (const DatalogRule& rule : rules) {
    std::vector<const DatalogAtom*> negated;
    for (const DatalogAtom& atom : rule.body) {
      if (atom.negated) negated.push_back(&atom);
    }
    for (const DatalogNegatedGroup& group : rule.negated_groups) {
      for (const DatalogAtom& atom : group.atoms) negated.push_back(&atom);
    }
    if (rule.head.empty() || rule.head.front().empty()) continue;
    const std::string head = datalog_predicate_key(rule.head.front().front());
    for (const DatalogAtom* atom : negated) {
      const std::string start = datalog_predicate_key(*atom);
      std::deque<std::string> queue{start};
      std::set<std::string, std::less<>> visited{start};
      std::map<std::string, std::string, std::less<>> parent;
      bool found = false;
      while (!queue.empty()) {
        const std::string key = std::move(queue.front());
        queue.pop_front();
        if (key == head) {
          found = true;
          break;
        }
        const auto it = adjacency.find(key);
        if (it == adjacency.end()) continue;
        for (const std::string& next : it->second) {
          if (visited.insert(next).second) {
            parent[next] = key;
            queue.push_back(next);
          }
        }
      }
      if (!found) continue;
      std::vector<std::string> path{head};
      while (path.back() != start) path.push_back(parent.at(path.back()));
      std::reverse(path.begin(), path.end());
      std::vector<std::string> cycle{head};
      cycle.insert(cycle.end(), path.begin(), path.end() - 1);
      return DatalogError::PredicatesNotStratifiable{head, start, std::move(cycle)};
    }
  }
  base::throw_internal_failure(
      "a non-stratifiable program has a negative edge inside a dependency cycle");
}

}  // namespace

[[nodiscard]] std::expected<ScheduledProgram, DatalogError> datalog_schedule_program(
    std::vector<DatalogRule> rules) {
  for (size_t i = 0; i < rules.size(); ++i) {
    const HeadForm form = datalog_head_form(rules[i]);
    if (form != HeadForm::Atomic) {
      return std::unexpected(DatalogError::NonDatalogClause{i, form});
    }
  }
  for (size_t i = 0; i < rules.size(); ++i) {
    for (const DatalogGuard& guard : rules[i].guards) {
      if (guard.reads_model) return std::unexpected(DatalogError::ModelReadingGuard{i});
    }
  }
  if (!datalog_stratify_predicates(rules)) return std::unexpected(cycle_witness(rules));
  KORVAN_TRY(datalog_check_range_restriction(rules));
  std::expected<Parsed, NonDatalogClause> parsed = Parsed::create(std::move(rules));
  if (!parsed) {
    base::throw_internal_failure(
        "every head form was just established to be atomic on the same rules: " +
        non_datalog_clause_debug(parsed.error()));
  }
  std::optional<std::pair<Strata, Parsed>> assigned = datalog_assign_strata(*std::move(parsed));
  if (!assigned) {
    base::throw_internal_failure("stratifiability was just established on the same rules");
  }
  ScheduledProgram program;
  program.strata = std::move(assigned->first);
  program.rules = std::move(assigned->second);
  program.plans = datalog_plan_rules(program.rules.rules());
  program.head_keys = datalog_head_predicate_keys(program.rules.rules());
  return program;
}

void rule_graph_add_edge(RuleDependencyGraph& graph, uint64_t from, uint64_t to, uint8_t flags) {
  if (from >= graph.rule_count || to >= graph.rule_count) {
    base::throw_internal_failure(lex::str_cat("dependency edge ", from, " -> ", to,
                                              " outside a ", graph.rule_count, "-rule graph"));
  }
  graph.edges[{from, to}] |= flags;
}

std::optional<StratumLayers> stratum_layers_next(StratumLayerIterator& it) {
  if (it.exhausted) return std::nullopt;
  // The smallest listed number from `next` to `last`: the numbers between are passed over.
  std::optional<uint64_t> stratum;
  for (const uint64_t v : it.visit) {
    if (v >= it.next && v <= it.last && (!stratum || v < *stratum)) stratum = v;
  }
  if (!stratum) {
    it.exhausted = true;
    return std::nullopt;
  }
  const uint64_t s = *stratum;
  if (s == UINT64_MAX) {
    it.exhausted = true;  // nothing lies past the largest number
  } else {
    it.next = s + 1;
  }
  StratumLayers layers;
  for (uint64_t r = 0; r < it.rule_count; ++r) {
    if (r >= it.rule_strata.size() || r >= it.run_once.size()) {
      base::throw_internal_failure(
          "index out of bounds: every rule has a stratum number and a run-once flag");
    }
    if (it.rule_strata[r] != s) continue;
    (it.run_once[r] ? layers.run_once : layers.other).push_back({r});
  }
  return layers;
}

}  // namespace korvan::datalog
