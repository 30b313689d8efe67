#include "sparql-algebra/rewrite/join_planning.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "base/internal_failure.h"
#include "hash/flat_hash_map.h"
#include "lex/small_vector.h"
#include "sparql-algebra/rewrite/rewrite_patterns.h"
#include "sparql-algebra/walk/pattern_variables.h"

namespace korvan::sparql_algebra {

namespace {

// The key under which a blank node of a basic graph pattern joins: a NUL-led text no variable
// name can equal.
constexpr std::string_view kBlankKeyPrefix{"\0bnode:", 7};

using KeySet = hash::FlatHashSet<std::string>;

// Adds the slot keys of one triple pattern: its variables (triple terms included) and its blank
// nodes.
void add_slot_keys(const TriplePattern& triple, std::vector<std::string>& keys) {
  std::vector<const TriplePattern*> stack{&triple};
  while (!stack.empty()) {
    const TriplePattern* t = stack.back();
    stack.pop_back();
    const TermPattern* terms[] = {&t->subject, &t->object};
    for (int i = 0; i < 2; ++i) {
      const TermPattern& term = *terms[i];
      if (const auto* v = term.get_if<Variable>()) keys.push_back(v->name.str());
      if (const auto* b = term.get_if<BlankNode>()) {
        keys.push_back(std::string(kBlankKeyPrefix) + b->label.str());
      }
      if (const auto* nested = term.get_if<TermPattern::Triple>()) stack.push_back(&**nested);
      if (i == 0 && t->predicate.is_variable()) keys.push_back(t->predicate.text().str());
    }
  }
}

// The variables an operand binds: for the positive shapes (`Bgp`, `Join`, `Union`) every
// variable of their triple patterns, hidden ones included, since they join like any other;
// otherwise its in-scope variables.
void add_schema(const GraphPattern& operand, KeySet& schema) {
  std::vector<const GraphPattern*> stack{&operand};
  while (!stack.empty()) {
    const GraphPattern* p = stack.back();
    stack.pop_back();
    if (const auto* bgp = p->get_if<GraphPattern::Bgp>()) {
      std::vector<std::string> keys;
      for (const TriplePattern& triple : bgp->patterns) add_slot_keys(triple, keys);
      for (std::string& key : keys) {
        if (!key.starts_with(kBlankKeyPrefix)) schema.insert(std::move(key));
      }
    } else if (const auto* join = p->get_if<GraphPattern::Join>()) {
      stack.push_back(&*join->right);
      stack.push_back(&*join->left);
    } else if (const auto* u = p->get_if<GraphPattern::Union>()) {
      for (const GraphPattern& arm : u->arms) stack.push_back(&arm);
    } else {
      InScopeVariables names;
      collect_in_scope_variables(*p, names);
      for (const SharedStr& name : names.names()) schema.insert(name.str());
    }
  }
}

GraphPattern chain(std::vector<GraphPattern>& operands, const std::vector<size_t>& order) {
  if (order.empty()) return GraphPattern::Bgp{};
  GraphPattern result = std::move(operands[order[0]]);
  for (size_t i = 1; i < order.size(); ++i) {
    result =
        GraphPattern::Join{make_box(std::move(result)), make_box(std::move(operands[order[i]]))};
  }
  return result;
}

// The representative of `i` in the disjoint-set forest: the smallest pattern index of its set.
size_t find_set(std::vector<size_t>& parent, size_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

GraphPattern plan_region(GraphPattern join) {
  // A. Gather the maximal non-Join operands, left to right.
  std::vector<GraphPattern> operands;
  lex::SmallVector<GraphPattern, 16> stack;
  stack.push_back(std::move(join));
  while (!stack.empty()) {
    GraphPattern node = std::move(stack.back());
    stack.pop_back();
    if (auto* j = node.get_if<GraphPattern::Join>()) {
      stack.push_back(std::exchange(*j->right, GraphPattern::Bgp{}));
      stack.push_back(std::exchange(*j->left, GraphPattern::Bgp{}));
    } else {
      operands.push_back(std::move(node));
    }
  }

  const bool any_union = std::any_of(operands.begin(), operands.end(), [](const GraphPattern& p) {
    return p.kind() == GraphPatternKind::Union;
  });
  if (!any_union) {
    // B. Rebuilt as a left-deep chain in list order.
    std::vector<size_t> order(operands.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    return chain(operands, order);
  }

  // C.1. Pool the triple patterns of the basic graph patterns; keep the other operands.
  std::vector<TriplePattern> pooled;
  std::vector<GraphPattern> others;
  std::vector<KeySet> other_schemas;
  for (GraphPattern& operand : operands) {
    if (auto* bgp = operand.get_if<GraphPattern::Bgp>()) {
      for (TriplePattern& triple : bgp->patterns) pooled.push_back(std::move(triple));
    } else {
      KeySet schema;
      add_schema(operand, schema);
      other_schemas.push_back(std::move(schema));
      others.push_back(std::move(operand));
    }
  }
  // C.2. The variables of the other operands.
  KeySet union_variables;
  for (const KeySet& schema : other_schemas) {
    for (const std::string& name : schema) union_variables.insert(name);
  }
  // C.3. Components of patterns connected through shared slot keys.
  std::vector<std::vector<std::string>> pattern_keys(pooled.size());
  std::vector<size_t> parent(pooled.size());
  hash::FlatHashMap<std::string, size_t> first_with_key;
  for (size_t i = 0; i < pooled.size(); ++i) {
    parent[i] = i;
    add_slot_keys(pooled[i], pattern_keys[i]);
    for (const std::string& key : pattern_keys[i]) {
      auto [it, inserted] = first_with_key.try_emplace(key, i);
      if (inserted) continue;
      const size_t a = find_set(parent, i);
      const size_t b = find_set(parent, it->second);
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
  }
  // C.4. Groups in the order of their first pattern.
  std::vector<size_t> group_of_root(pooled.size(), SIZE_MAX);
  std::vector<std::vector<size_t>> groups;
  for (size_t i = 0; i < pooled.size(); ++i) {
    const size_t root = find_set(parent, i);
    if (group_of_root[root] == SIZE_MAX) {
      group_of_root[root] = groups.size();
      groups.emplace_back();
    }
    groups[group_of_root[root]].push_back(i);
  }
  // C.5. The new operand list with the variables each one binds.
  std::vector<GraphPattern> list;
  std::vector<std::vector<std::string>> schemas;
  GraphPattern::Bgp remainder;
  KeySet remainder_keys;
  for (const std::vector<size_t>& group : groups) {
    bool touches_union = false;
    for (size_t i : group) {
      for (const std::string& key : pattern_keys[i]) {
        touches_union = touches_union || union_variables.contains(key);
      }
    }
    if (touches_union) {
      GraphPattern::Bgp bgp;
      KeySet keys;
      for (size_t i : group) {
        bgp.patterns.push_back(std::move(pooled[i]));
        for (const std::string& key : pattern_keys[i]) keys.insert(key);
      }
      list.emplace_back(std::move(bgp));
      schemas.emplace_back(keys.begin(), keys.end());
    } else {
      for (size_t i : group) {
        remainder.patterns.push_back(std::move(pooled[i]));
        for (const std::string& key : pattern_keys[i]) remainder_keys.insert(key);
      }
    }
  }
  if (!remainder.patterns.empty()) {
    list.emplace_back(std::move(remainder));
    schemas.emplace_back(remainder_keys.begin(), remainder_keys.end());
  }
  for (size_t i = 0; i < others.size(); ++i) {
    list.push_back(std::move(others[i]));
    schemas.emplace_back(other_schemas[i].begin(), other_schemas[i].end());
  }

  // C.6. Order: start from the lowest untaken operand; then take, lowest first, the operands
  // that share a variable with one already taken.
  hash::FlatHashMap<std::string, std::vector<size_t>> holders;
  for (size_t at = 0; at < schemas.size(); ++at) {
    for (const std::string& name : schemas[at]) holders[name].push_back(at);
  }
  std::vector<bool> marked(list.size(), false);
  std::priority_queue<size_t, std::vector<size_t>, std::greater<>> heap;
  std::vector<size_t> order;
  size_t lowest = 0;
  while (order.size() < list.size()) {
    size_t taken;
    if (heap.empty()) {
      while (marked[lowest]) ++lowest;
      taken = lowest;
      marked[taken] = true;
    } else {
      taken = heap.top();
      heap.pop();
    }
    order.push_back(taken);
    for (const std::string& name : schemas[taken]) {
      auto entry = holders.find(name);
      if (entry == holders.end()) continue;
      for (size_t holder : entry->second) {
        if (!marked[holder]) {
          marked[holder] = true;
          heap.push(holder);
        }
      }
      holders.erase(entry);
    }
  }
  // C.7. The chain takes the join tree's place.
  return chain(list, order);
}

class JoinPlanner : public PatternRewriter {
 public:
  explicit JoinPlanner(const JoinMarks& marks) : marks_(marks) {}
  bool enter(GraphPattern& pattern, bool in_join) override {
    return join_plan_region(marks_, pattern, in_join);
  }

 private:
  const JoinMarks& marks_;
};

}  // namespace

bool join_plan_region(const JoinMarks& marks, GraphPattern& node, bool in_join) {
  const auto* join = node.get_if<GraphPattern::Join>();
  if (in_join || join == nullptr) return join != nullptr;
  auto mark = marks.find(join_identity(*join));
  if (mark == marks.end()) base::throw_internal_failure("no entry found for key");
  if (!mark->second.positive || !mark->second.has_union) return false;
  node = plan_region(std::exchange(node, GraphPattern::Bgp{}));
  // A region that came down to one operand (a union) is no join: its arms' joins are planned on
  // their own.
  return node.kind() == GraphPatternKind::Join;
}

GraphPattern rewrite_marked_joins(GraphPattern pattern, const JoinMarks& marks) {
  JoinPlanner planner(marks);
  return rewrite_patterns(std::move(pattern), planner);
}

}  // namespace korvan::sparql_algebra
