#include "datalog/testing/random_program.h"

#include <algorithm>

#include "datalog/admission.h"

namespace korvan::datalog::testing {
namespace {

constexpr const char* kPredicates[6] = {"p0", "p1", "p2", "p3", "p4", "p5"};
constexpr int kLevel[6] = {0, 0, 1, 1, 2, 3};
constexpr const char* kVars[6] = {"?a", "?b", "?c", "?d", "?e", "?f"};

DatalogTerm node(Rng& rng, size_t nodes) {
  return DatalogTerm::iri("c" + std::to_string(rng.below(nodes)));
}

class RuleMaker {
 public:
  RuleMaker(Rng& rng, const RandomProgramOptions& options) : rng_(rng), options_(options) {}

  DatalogRule make() {
    head_ = 2 + rng_.below(4);
    level_ = kLevel[head_];
    bound_.clear();
    used_vars_ = 0;
    graph_var_ = false;
    body_.clear();
    const uint64_t kind = rng_.below(100);
    if (kind < 8) return ground_rule();
    if (kind < 20) {
      cycle_body();
    } else {
      chain_body();
    }
    std::vector<DatalogGuard> guards;
    std::string guard_output;
    if (options_.guards && !bound_names().empty() && rng_.chance(25)) {
      guard_output = "?o1";
      const std::string name = options_.hostile && rng_.chance(20)
                                   ? (rng_.chance(50) ? "fail" : "wide")
                                   : (rng_.chance(70) ? "next" : "same");
      guards.push_back(datalog_guard_new(name, {pick_bound()}, {guard_output},
                                         options_.hostile && rng_.chance(5)));
    }
    negated_atoms();
    DatalogAtom head = head_atom(guard_output);
    std::vector<DatalogNegatedGroup> groups = negated_groups();
    DatalogRule rule;
    if (options_.hostile && rng_.chance(6)) {
      rule = hostile_head(std::move(head));
    } else {
      rule = datalog_rule_single_head(std::move(head), std::move(body_));
    }
    rule.guards = std::move(guards);
    rule.negated_groups = std::move(groups);
    datalog_rule_check_scoping(rule);
    return rule;
  }

 private:
  std::string fresh_var() {
    if (used_vars_ < 6) return kVars[used_vars_++];
    return kVars[rng_.below(6)];
  }
  std::vector<std::string> bound_names() const {
    std::vector<std::string> names(bound_.begin(), bound_.end());
    std::erase(names, "?g");
    std::erase(names, "?p");
    return names;
  }
  // A variable the positive body binds, or (when it binds none) "?a".
  std::string pick_bound() {
    const std::vector<std::string> names = bound_names();
    if (names.empty()) return "?a";
    return names[rng_.below(names.size())];
  }
  // A bound variable, or a constant when the body binds none.
  DatalogTerm bound_or_node() {
    if (bound_names().empty()) return node(rng_, options_.nodes);
    return DatalogTerm::var(pick_bound());
  }
  DatalogTerm predicate_below(bool include_own_level) {
    std::vector<size_t> allowed;
    for (size_t p = 0; p < 6; ++p) {
      if (include_own_level ? kLevel[p] <= level_ : kLevel[p] < level_) allowed.push_back(p);
    }
    return DatalogTerm::iri(kPredicates[allowed[rng_.below(allowed.size())]]);
  }
  DatalogTerm graph_term() {
    const uint64_t roll = rng_.below(100);
    if (roll < 80) return DatalogTerm::default_graph();
    if (roll < 88) return DatalogTerm::iri("g1");
    graph_var_ = true;
    return DatalogTerm::var("?g");
  }
  DatalogTerm end_term(bool connect) {
    if (connect && !bound_.empty() && rng_.chance(60)) return DatalogTerm::var(pick_bound());
    if (rng_.chance(80)) return DatalogTerm::var(fresh_var());
    return node(rng_, options_.nodes);
  }
  void add_positive(DatalogAtom atom) {
    datalog_atom_variables(atom, bound_);
    body_.push_back(std::move(atom));
  }

  void chain_body() {
    const size_t atoms = 1 + rng_.below(5);
    for (size_t k = 0; k < atoms; ++k) {
      DatalogAtom atom;
      atom.predicate = head_ == 5 && rng_.chance(15) ? DatalogTerm::var("?p") : predicate_below(true);
      atom.subject = end_term(k > 0);
      atom.object = rng_.chance(8) && atom.subject.is_var() ? atom.subject : end_term(k > 0);
      atom.graph = graph_term();
      if (k > 0) {
        const bool linked = (atom.subject.is_var() && bound_.contains(atom.subject.text)) ||
                            (atom.object.is_var() && bound_.contains(atom.object.text));
        if (!linked) atom.subject = DatalogTerm::var(pick_bound());
      }
      add_positive(std::move(atom));
    }
  }

  void cycle_body() {
    const size_t length = rng_.chance(60) ? 3 : 4;
    const DatalogTerm graph = rng_.chance(80) ? DatalogTerm::default_graph() : DatalogTerm::iri("g1");
    used_vars_ = length;
    for (size_t k = 0; k < length; ++k) {
      DatalogAtom atom{DatalogTerm::var(kVars[k]), predicate_below(true),
                       DatalogTerm::var(kVars[(k + 1) % length]), graph, false};
      if (rng_.chance(30)) std::swap(atom.subject, atom.object);
      add_positive(std::move(atom));
    }
    if (rng_.chance(30)) {
      add_positive(DatalogAtom{DatalogTerm::var(kVars[1]), predicate_below(true),
                               DatalogTerm::var(kVars[length]), DatalogTerm::default_graph(),
                               false});
      used_vars_ = length + 1;
    }
  }

  DatalogRule ground_rule() {
    DatalogAtom head{node(rng_, options_.nodes), DatalogTerm::iri(kPredicates[head_]),
                     node(rng_, options_.nodes), DatalogTerm::default_graph(), false};
    const size_t negations = rng_.below(3);
    for (size_t k = 0; k < negations; ++k) {
      DatalogAtom atom{rng_.chance(70) ? node(rng_, options_.nodes) : DatalogTerm::var("?u"),
                       predicate_below(false), node(rng_, options_.nodes),
                       DatalogTerm::default_graph(), true};
      body_.push_back(std::move(atom));
    }
    return datalog_rule_single_head(std::move(head), std::move(body_));
  }

  void negated_atoms() {
    if (level_ == 0) return;
    const uint64_t roll = rng_.below(100);
    const size_t count = roll < 25 ? 1 : roll < 33 ? 2 : 0;
    for (size_t k = 0; k < count; ++k) {
      const auto term = [&]() -> DatalogTerm {
        const uint64_t r = rng_.below(100);
        if (r < 70) return bound_or_node();
        if (r < 90) return node(rng_, options_.nodes);
        return DatalogTerm::var("?u");
      };
      DatalogAtom atom{term(), options_.hostile && rng_.chance(10) ? DatalogTerm::iri(kPredicates[head_])
                                                                    : predicate_below(false),
                       term(), rng_.chance(85) ? DatalogTerm::default_graph() : DatalogTerm::iri("g1"),
                       true};
      body_.push_back(std::move(atom));
    }
  }

  std::vector<DatalogNegatedGroup> negated_groups() {
    std::vector<DatalogNegatedGroup> groups;
    if (level_ == 0 || !rng_.chance(15)) return groups;
    const auto term = [&]() -> DatalogTerm {
      const uint64_t r = rng_.below(100);
      if (r < 45) return bound_or_node();
      if (r < 85) return DatalogTerm::var(rng_.chance(50) ? "?l1" : "?l2");
      return node(rng_, options_.nodes);
    };
    std::vector<DatalogAtom> atoms;
    const size_t count = 1 + rng_.below(2);
    for (size_t k = 0; k < count; ++k) {
      atoms.push_back(DatalogAtom{term(), predicate_below(false), term(),
                                  rng_.chance(85) ? DatalogTerm::default_graph()
                                                  : DatalogTerm::iri("g1"),
                                  false});
    }
    std::vector<DatalogGuard> guards;
    if (options_.guards && rng_.chance(30)) {
      VariableSet visible = bound_;
      for (const DatalogAtom& atom : atoms) datalog_atom_variables(atom, visible);
      std::vector<std::string> inputs(visible.begin(), visible.end());
      std::erase(inputs, "?p");
      std::erase(inputs, "?g");
      if (!inputs.empty()) {
        guards.push_back(datalog_guard_new(rng_.chance(50) ? "next" : "same",
                                           {inputs[rng_.below(inputs.size())]}, {"?l3"}, false));
      }
    }
    groups.push_back(datalog_negated_group_new(std::move(atoms), std::move(guards)));
    return groups;
  }

  DatalogAtom head_atom(const std::string& guard_output) {
    DatalogAtom head;
    head.predicate = DatalogTerm::iri(kPredicates[head_]);
    if (head_ == 5 && bound_.contains("?p") && options_.hostile && rng_.chance(40)) {
      head.predicate = DatalogTerm::var("?p");
    }
    const auto end = [&]() -> DatalogTerm {
      if (!guard_output.empty() && rng_.chance(50)) return DatalogTerm::var(guard_output);
      if (options_.hostile && rng_.chance(4)) return DatalogTerm::var("?unbound");
      if (rng_.chance(85)) return bound_or_node();
      return node(rng_, options_.nodes);
    };
    head.subject = end();
    head.object = end();
    head.graph = graph_var_ && bound_.contains("?g") && rng_.chance(30) ? DatalogTerm::var("?g")
                                                                          : DatalogTerm::default_graph();
    return head;
  }

  DatalogRule hostile_head(DatalogAtom head) {
    switch (rng_.below(4)) {
      case 0:
        return datalog_rule_new({}, {}, std::move(body_));
      case 1: {
        DatalogAtom other = head;
        other.object = DatalogTerm::var("?x9");
        return datalog_rule_new({{head}, {other}}, {"?x9"}, std::move(body_));
      }
      case 2: {
        DatalogAtom other = head;
        return datalog_rule_new({{head}, {other}}, {}, std::move(body_));
      }
      default: {
        DatalogAtom other = head;
        return datalog_rule_new({{head, other}}, {}, std::move(body_));
      }
    }
  }

  Rng& rng_;
  const RandomProgramOptions& options_;
  size_t head_ = 2;
  int level_ = 1;
  VariableSet bound_;
  size_t used_vars_ = 0;
  bool graph_var_ = false;
  std::vector<DatalogAtom> body_;
};

}  // namespace

RandomProgram random_program(uint64_t seed, const RandomProgramOptions& options) {
  Rng rng(seed);
  RandomProgram program;
  const size_t rules = 1 + rng.below(12);
  RuleMaker maker(rng, options);
  for (size_t i = 0; i < rules; ++i) program.rules.push_back(maker.make());
  for (size_t i = 0; i < options.facts; ++i) {
    const uint64_t roll = rng.below(100);
    const size_t predicate = roll < 40 ? 0 : roll < 80 ? 1 : 2 + rng.below(4);
    const uint64_t g = rng.below(100);
    std::string object = "<c" + std::to_string(rng.below(options.nodes)) + ">";
    if (rng.chance(3)) object = rng.chance(50) ? "\"1\"" : "\"x\"@en";
    program.facts.push_back(FactStrings{"<c" + std::to_string(rng.below(options.nodes)) + ">",
                                        std::string("<") + kPredicates[predicate] + ">",
                                        std::move(object),
                                        g < 80 ? "" : g < 95 ? "<g1>" : "<g2>"});
  }
  return program;
}

DatalogStore store_of(const std::vector<FactStrings>& facts) {
  DatalogStore store;
  for (const FactStrings& f : facts) (void)store.insert_fact(f.subject, f.predicate, f.object, f.graph);
  return store;
}

[[nodiscard]] GuardAnswer TestGuards::answer(const DatalogGuard& guard,
                                             const std::vector<std::string>& inputs) const {
  if (guard.name == "fail") return std::unexpected(std::string("refused by the test"));
  if (guard.name == "wide") {
    return GuardRows{std::vector<std::string>(guard.outputs.size() + 1, "<c0>")};
  }
  if (inputs.size() != 1) return GuardRows{};
  const std::string& input = inputs.front();
  if (guard.name == "same") return GuardRows{{input}};
  if (guard.name != "next") return GuardRows{};
  if (input.size() < 4 || input.compare(0, 2, "<c") != 0 || input.back() != '>') {
    return GuardRows{};
  }
  const std::string digits = input.substr(2, input.size() - 3);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return GuardRows{};
  const size_t n = std::stoul(digits);
  // Short chains: c0 -> c1 -> ... -> c4, c5 -> ... -> c9, and so on.
  GuardRows rows;
  if (n % 5 != 4 && n + 1 < nodes_) rows.push_back({"<c" + std::to_string(n + 1) + ">"});
  if (n % 3 == 0) rows.push_back({"<n" + digits + ">"});
  return rows;
}

[[nodiscard]] GuardAnswer TestGuards::evaluate_guard(const GuardCall& call) {
  std::vector<std::string> inputs(call.inputs.begin(), call.inputs.end());
  return answer(*call.guard, inputs);
}

}  // namespace korvan::datalog::testing
