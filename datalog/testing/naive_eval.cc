#include "datalog/testing/naive_eval.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "datalog/admission.h"

namespace korvan::datalog::testing {
namespace {

using Binding = std::map<std::string, std::string>;

const DatalogTerm& term_at(const DatalogAtom& atom, size_t i) {
  return i == 0 ? atom.subject : i == 1 ? atom.predicate : i == 2 ? atom.object : atom.graph;
}

const std::string& field(const FactStrings& f, size_t i) {
  return i == 0 ? f.subject : i == 1 ? f.predicate : i == 2 ? f.object : f.graph;
}

// Whether the constant `t` has the surface `value`.
bool constant_is(const DatalogTerm& t, const std::string& value) {
  switch (t.tag) {
    case TermTag::Iri:
      return value.size() == t.text.size() + 2 && value.front() == '<' && value.back() == '>' &&
             value.compare(1, t.text.size(), t.text) == 0;
    case TermTag::Literal:
      return value == t.text;
    case TermTag::DefaultGraph:
      return value.empty();
    case TermTag::Var:
      break;
  }
  return false;
}

// Binds the atom's variables to the fact's values in place (recording the names it adds), or
// undoes what it bound and answers false.
bool unify(const DatalogAtom& atom, const FactStrings& fact, Binding& b,
           std::vector<std::string>& added) {
  added.clear();
  for (size_t i = 0; i < 4; ++i) {
    const DatalogTerm& t = term_at(atom, i);
    const std::string& value = field(fact, i);
    bool ok;
    if (t.is_var()) {
      const auto [it, inserted] = b.try_emplace(t.text, value);
      if (inserted) added.push_back(t.text);
      ok = inserted || it->second == value;
    } else {
      ok = constant_is(t, value);
    }
    if (!ok) {
      for (const std::string& name : added) b.erase(name);
      added.clear();
      return false;
    }
  }
  return true;
}

struct Candidate {
  std::vector<uint32_t> premises;
  uint64_t rule = 0;
  uint64_t depth_sum = 0;
  uint32_t depth = 0;
};

class Naive {
 public:
  Naive(const std::vector<DatalogRule>& rules, const TestGuards& guards)
      : rules_(rules), guards_(guards) {}

  void insert(const FactStrings& fact, uint32_t depth) {
    if (set_.contains(fact)) return;
    for (const std::string* name : {&fact.predicate, &fact.graph, &fact.subject, &fact.object}) {
      if (name_set_.insert(*name).second) result_.names.push_back(*name);
    }
    set_.insert(fact);
    result_.facts.push_back(fact);
    depths_.push_back(depth);
    const auto serial = static_cast<uint32_t>(result_.facts.size());
    by_predicate_[fact.predicate].push_back(serial);
    by_predicate_subject_[{fact.predicate, fact.subject}].push_back(serial);
    by_predicate_object_[{fact.predicate, fact.object}].push_back(serial);
  }

  void run_stratum(const std::vector<uint64_t>& stratum) {
    while (true) {
      std::map<FactStrings, Candidate> candidates;
      for (const uint64_t r : stratum) fire(r, candidates);
      if (candidates.empty()) return;
      for (auto& [fact, c] : candidates) {  // ascending surfaces
        insert(fact, c.depth);
        std::vector<FactStrings> premises;
        for (const uint32_t s : c.premises) premises.push_back(result_.facts[s - 1]);
        result_.log.push_back(DerivationRecord{fact, std::move(premises), c.rule, c.depth});
      }
    }
  }

  NaiveResult finish() {
    std::stable_sort(result_.log.begin(), result_.log.end(), derivation_record_less);
    return std::move(result_);
  }

 private:
  // The serials of the facts an atom can match under `binding`: all of them, or those of its
  // predicate (and subject or object) when the atom fixes them.
  const std::vector<uint32_t>* candidates_for(const DatalogAtom& atom, const Binding& binding) const {
    static const std::vector<uint32_t> kNone;
    const auto value_of = [&](const DatalogTerm& t) -> std::optional<std::string> {
      if (!t.is_var()) return datalog_term_surface(t);
      const auto it = binding.find(t.text);
      if (it == binding.end()) return std::nullopt;
      return it->second;
    };
    const std::optional<std::string> p = value_of(atom.predicate);
    if (!p) return nullptr;
    if (const std::optional<std::string> s = value_of(atom.subject)) {
      const auto it = by_predicate_subject_.find({*p, *s});
      return it == by_predicate_subject_.end() ? &kNone : &it->second;
    }
    if (const std::optional<std::string> o = value_of(atom.object)) {
      const auto it = by_predicate_object_.find({*p, *o});
      return it == by_predicate_object_.end() ? &kNone : &it->second;
    }
    const auto it = by_predicate_.find(*p);
    return it == by_predicate_.end() ? &kNone : &it->second;
  }

  // Every assignment of the positive atoms (in body order), with the serials they matched.
  void match(const std::vector<const DatalogAtom*>& atoms, size_t k, Binding& binding,
             std::vector<uint32_t>& premises,
             std::vector<std::pair<Binding, std::vector<uint32_t>>>& out) const {
    if (k == atoms.size()) {
      out.emplace_back(binding, premises);
      return;
    }
    const std::vector<uint32_t>* listed = candidates_for(*atoms[k], binding);
    const size_t count = listed ? listed->size() : result_.facts.size();
    for (size_t n = 0; n < count; ++n) {
      const uint32_t serial = listed ? (*listed)[n] : static_cast<uint32_t>(n + 1);
      std::vector<std::string> added;
      if (!unify(*atoms[k], result_.facts[serial - 1], binding, added)) continue;
      premises.push_back(serial);
      match(atoms, k + 1, binding, premises, out);
      premises.pop_back();
      for (const std::string& name : added) binding.erase(name);
    }
  }

  std::vector<std::vector<std::string>> guard_rows(const DatalogGuard& guard,
                                                   const std::vector<std::string>& inputs) const {
    auto answer = guards_.answer(guard, inputs);
    if (!answer) throw std::runtime_error("a naive-evaluated guard failed");
    return *answer;
  }

  bool atom_matches_some_fact(const DatalogAtom& atom, const Binding& binding) const {
    const std::vector<uint32_t>* listed = candidates_for(atom, binding);
    const size_t count = listed ? listed->size() : result_.facts.size();
    for (size_t n = 0; n < count; ++n) {
      const FactStrings& fact = result_.facts[(listed ? (*listed)[n] : n + 1) - 1];
      bool ok = true;
      for (size_t i = 0; i < 4 && ok; ++i) {
        const DatalogTerm& t = term_at(atom, i);
        const std::string& value = field(fact, i);
        if (t.is_var()) {
          // A variable the row does not bind matches any value, at each position on its own.
          const auto it = binding.find(t.text);
          if (it != binding.end() && it->second != value) ok = false;
        } else if (!constant_is(t, value)) {
          ok = false;
        }
      }
      if (ok) return true;
    }
    return false;
  }

  // Whether the negated group has a solution extending `binding` (its locals bound freely).
  bool group_matches(const DatalogNegatedGroup& group, size_t k, Binding& binding,
                     const VariableSet& outer) const {
    if (k < group.atoms.size()) {
      const DatalogAtom& atom = group.atoms[k];
      const std::vector<uint32_t>* listed = candidates_for(atom, binding);
      const size_t count = listed ? listed->size() : result_.facts.size();
      for (size_t n = 0; n < count; ++n) {
        const FactStrings& fact = result_.facts[(listed ? (*listed)[n] : n + 1) - 1];
        std::vector<std::string> added;
        if (!unify(atom, fact, binding, added)) continue;
        const bool matched = group_matches(group, k + 1, binding, outer);
        for (const std::string& name : added) binding.erase(name);
        if (matched) return true;
      }
      return false;
    }
    const size_t g = k - group.atoms.size();
    if (g == group.guards.size()) return true;
    const DatalogGuard& guard = group.guards[g];
    std::vector<std::string> inputs;
    for (const std::string& input : guard.inputs) inputs.push_back(binding.at(input));
    for (const auto& row : guard_rows(guard, inputs)) {
      Binding b = binding;
      for (size_t i = 0; i < guard.outputs.size(); ++i) b[guard.outputs[i]] = row[i];
      if (group_matches(group, k + 1, b, outer)) return true;
    }
    return false;
  }

  static int compare_premises(const std::vector<FactStrings>& a,
                              const std::vector<FactStrings>& b) {
    const auto c = std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }

  bool less(const Candidate& a, const Candidate& b) const {
    if (a.depth != b.depth) return a.depth < b.depth;
    if (a.depth_sum != b.depth_sum) return a.depth_sum < b.depth_sum;
    std::vector<FactStrings> fa, fb;
    for (const uint32_t s : a.premises) fa.push_back(result_.facts[s - 1]);
    for (const uint32_t s : b.premises) fb.push_back(result_.facts[s - 1]);
    std::vector<FactStrings> sa = fa, sb = fb;
    std::stable_sort(sa.begin(), sa.end());
    std::stable_sort(sb.begin(), sb.end());
    if (const int c = compare_premises(sa, sb); c != 0) return c < 0;
    if (a.rule != b.rule) return a.rule < b.rule;
    return compare_premises(fa, fb) < 0;
  }

  void fire(uint64_t r, std::map<FactStrings, Candidate>& candidates) const {
    const DatalogRule& rule = rules_[r];
    std::vector<const DatalogAtom*> positive;
    std::vector<const DatalogAtom*> negated;
    for (const DatalogAtom& atom : rule.body) (atom.negated ? negated : positive).push_back(&atom);
    std::vector<std::pair<Binding, std::vector<uint32_t>>> rows;
    std::vector<uint32_t> premises;
    Binding start;
    match(positive, 0, start, premises, rows);
    for (const DatalogGuard& guard : rule.guards) {
      std::vector<std::pair<Binding, std::vector<uint32_t>>> next;
      for (const auto& [binding, ps] : rows) {
        std::vector<std::string> inputs;
        for (const std::string& input : guard.inputs) inputs.push_back(binding.at(input));
        for (const auto& row : guard_rows(guard, inputs)) {
          Binding b = binding;
          for (size_t i = 0; i < guard.outputs.size(); ++i) b[guard.outputs[i]] = row[i];
          next.emplace_back(std::move(b), ps);
        }
      }
      rows = std::move(next);
    }
    const VariableSet outer = datalog_bound_variables(rule);
    for (auto& [binding, ps] : rows) {
      bool dropped = false;
      for (const DatalogAtom* atom : negated) {
        if (atom_matches_some_fact(*atom, binding)) dropped = true;
      }
      for (const DatalogNegatedGroup& group : rule.negated_groups) {
        if (!dropped && group_matches(group, 0, binding, outer)) dropped = true;
      }
      if (dropped) continue;
      Candidate c;
      c.premises = ps;
      c.rule = r;
      uint32_t greatest = 0;
      for (const uint32_t s : ps) {
        c.depth_sum += depths_[s - 1];
        greatest = std::max(greatest, depths_[s - 1]);
      }
      c.depth = ps.empty() ? 1 : greatest + 1;
      for (const DatalogAtom& head : rule.head.front()) {
        FactStrings fact;
        std::string* out[4] = {&fact.subject, &fact.predicate, &fact.object, &fact.graph};
        for (size_t i = 0; i < 4; ++i) {
          const DatalogTerm& t = term_at(head, i);
          *out[i] = t.is_var() ? binding.at(t.text) : *datalog_term_surface(t);
        }
        if (set_.contains(fact)) continue;
        const auto [it, inserted] = candidates.try_emplace(fact, c);
        if (!inserted && less(c, it->second)) it->second = c;
      }
    }
  }

  const std::vector<DatalogRule>& rules_;
  const TestGuards& guards_;
  NaiveResult result_;
  std::set<FactStrings> set_;
  std::set<std::string> name_set_;
  std::vector<uint32_t> depths_;
  std::map<std::string, std::vector<uint32_t>> by_predicate_;
  std::map<std::pair<std::string, std::string>, std::vector<uint32_t>> by_predicate_subject_;
  std::map<std::pair<std::string, std::string>, std::vector<uint32_t>> by_predicate_object_;
};

}  // namespace

NaiveResult naive_evaluate(const std::vector<DatalogRule>& rules, const Strata& strata,
                           const std::vector<FactStrings>& input, const TestGuards& guards) {
  Naive naive(rules, guards);
  for (const FactStrings& fact : input) naive.insert(fact, 0);
  for (const std::vector<uint64_t>& stratum : strata) {
    if (!stratum.empty()) naive.run_stratum(stratum);
  }
  return naive.finish();
}

}  // namespace korvan::datalog::testing
