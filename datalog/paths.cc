#include "datalog/paths.h"

#include <algorithm>

#include "base/internal_failure.h"

namespace korvan::datalog {
namespace {

const DatalogAtom& single_head_atom(const DatalogRule& rule) {
  if (rule.head.size() != 1 || rule.head.front().size() != 1) {
    base::throw_internal_failure(
        "internal error: entered unreachable code: the plan pipeline admits only atomic-head "
        "clauses (Parsed::new)");
  }
  return rule.head.front().front();
}

}  // namespace

std::string datalog_predicate_key(const DatalogAtom& atom) {
  switch (atom.predicate.tag) {
    case TermTag::Var:
      return std::string(kWildcardKey);
    case TermTag::Iri:
      return "<" + atom.predicate.text + ">";
    case TermTag::Literal:
      return atom.predicate.text;
    case TermTag::DefaultGraph:
      return std::string();
  }
  return std::string();
}

DependencyGraph datalog_dependency_graph(std::span<const DatalogRule> rules) {
  DependencyGraph graph;
  bool head_wildcard = false;
  bool body_wildcard = false;
  for (const DatalogRule& rule : rules) {
    for (const auto& disjunct : rule.head) {
      for (const DatalogAtom& atom : disjunct) {
        std::string key = datalog_predicate_key(atom);
        if (key == kWildcardKey) head_wildcard = true;
        graph.keys.insert(std::move(key));
      }
    }
    for (const DatalogAtom& atom : rule.body) {
      std::string key = datalog_predicate_key(atom);
      if (key == kWildcardKey) body_wildcard = true;
      graph.keys.insert(std::move(key));
    }
  }
  for (const DatalogRule& rule : rules) {
    for (const DatalogNegatedGroup& group : rule.negated_groups) {
      for (const DatalogAtom& atom : group.atoms) {
        std::string key = datalog_predicate_key(atom);
        if (key == kWildcardKey) body_wildcard = true;
        graph.keys.insert(std::move(key));
      }
    }
  }
  for (const DatalogRule& rule : rules) {
    for (const auto& disjunct : rule.head) {
      for (const DatalogAtom& head : disjunct) {
        const std::string head_key = datalog_predicate_key(head);
        for (const DatalogAtom& atom : rule.body) {
          graph.edges.push_back({head_key, datalog_predicate_key(atom), atom.negated});
        }
        for (const DatalogNegatedGroup& group : rule.negated_groups) {
          for (const DatalogAtom& atom : group.atoms) {
            graph.edges.push_back({head_key, datalog_predicate_key(atom), true});
          }
        }
      }
    }
  }
  for (const std::string& key : graph.keys) {
    if (key == kWildcardKey) continue;
    if (body_wildcard) graph.edges.push_back({std::string(kWildcardKey), key, false});
    if (head_wildcard) graph.edges.push_back({key, std::string(kWildcardKey), false});
  }
  return graph;
}

std::optional<PredicateStrata> datalog_stratify_predicates(std::span<const DatalogRule> rules) {
  const DependencyGraph graph = datalog_dependency_graph(rules);
  // Keys by position in key order, so a pass reads and raises numbers instead of map entries.
  const std::vector<std::string> keys(graph.keys.begin(), graph.keys.end());
  const auto position = [&keys](const std::string& key) {
    return static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
  };
  struct Edge {
    size_t head;
    size_t body;
    bool negated;
  };
  std::vector<Edge> edges;
  edges.reserve(graph.edges.size());
  for (const DependencyEdge& edge : graph.edges) {
    edges.push_back({position(edge.head), position(edge.body), edge.negated});
  }
  std::vector<uint64_t> stratum(keys.size(), 0);
  if (!edges.empty()) {
    uint64_t raising_passes = 0;
    while (true) {
      bool raised = false;
      for (const Edge& edge : edges) {
        const uint64_t candidate = stratum[edge.body] + (edge.negated ? 1 : 0);
        if (candidate > stratum[edge.head]) {
          stratum[edge.head] = candidate;
          raised = true;
        }
      }
      if (!raised) break;
      if (++raising_passes > keys.size()) return std::nullopt;
    }
  }
  PredicateStrata strata;
  for (size_t i = 0; i < keys.size(); ++i) strata.emplace_hint(strata.end(), keys[i], stratum[i]);
  return strata;
}

uint64_t datalog_rule_stratum(const PredicateStrata& strata, const DatalogRule& rule) {
  const auto it = strata.find(datalog_predicate_key(single_head_atom(rule)));
  if (it == strata.end()) base::throw_internal_failure("no entry found for key");
  return it->second;
}

std::optional<std::pair<Strata, Parsed>> datalog_assign_strata(Parsed parsed) {
  const std::optional<PredicateStrata> strata = datalog_stratify_predicates(parsed.rules());
  if (!strata) return std::nullopt;
  std::vector<uint64_t> rule_strata;
  rule_strata.reserve(parsed.size());
  uint64_t highest = 0;
  for (const DatalogRule& rule : parsed.rules()) {
    rule_strata.push_back(datalog_rule_stratum(*strata, rule));
    highest = std::max(highest, rule_strata.back());
  }
  Strata out(parsed.size() == 0 ? 1 : highest + 1);
  for (size_t i = 0; i < rule_strata.size(); ++i) out[rule_strata[i]].push_back(i);
  return std::pair{std::move(out), std::move(parsed)};
}

PredicateKeySet datalog_head_predicate_keys(std::span<const DatalogRule> rules) {
  PredicateKeySet keys;
  for (const DatalogRule& rule : rules) keys.insert(datalog_predicate_key(single_head_atom(rule)));
  return keys;
}

}  // namespace korvan::datalog
