#include "sparql-algebra/walk/pattern_variables.h"

#include <algorithm>
#include <utility>

#include "lex/small_vector.h"
#include "lex/walk.h"

namespace korvan::sparql_algebra {

bool InScopeVariables::add(const SharedStr& name) {
  if (is_non_distinguished(name.view())) return false;
  if (!seen_.insert(name).second) return false;
  names_.push_back(name);
  return true;
}

std::vector<SharedStr> InScopeVariables::take_names() {
  seen_.clear();
  return std::exchange(names_, {});
}

namespace {

// One pending item of the in-scope walk.
struct ScopeItem {
  enum class Kind : uint8_t { Pattern, Term, Variable };
  Kind kind;
  const void* node;

  static ScopeItem pattern(const GraphPattern& p) { return {Kind::Pattern, &p}; }
  static ScopeItem term(const TermPattern& t) { return {Kind::Term, &t}; }
  static ScopeItem variable(const SharedStr& name) { return {Kind::Variable, &name}; }
};

using ScopeItems = lex::SmallVector<ScopeItem, 8>;

void add_named(ScopeItems& items, const NamedNodePattern& name) {
  if (name.is_variable()) items.push_back(ScopeItem::variable(name.text()));
}

void add_triple(ScopeItems& items, const TriplePattern& triple) {
  items.push_back(ScopeItem::term(triple.subject));
  add_named(items, triple.predicate);
  items.push_back(ScopeItem::term(triple.object));
}

// The items a pattern contributes, in visiting order.
void pattern_items(const GraphPattern& pattern, ScopeItems& items) {
  std::visit(
      [&items](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, GraphPattern::Bgp>) {
          for (const TriplePattern& triple : p.patterns) add_triple(items, triple);
        } else if constexpr (std::is_same_v<T, GraphPattern::Path>) {
          items.push_back(ScopeItem::term(p.subject));
          items.push_back(ScopeItem::term(p.object));
        } else if constexpr (std::is_same_v<T, GraphPattern::Minus>) {
          items.push_back(ScopeItem::pattern(*p.left));
        } else if constexpr (requires { p.left; }) {  // Join, Lateral, LeftJoin
          items.push_back(ScopeItem::pattern(*p.left));
          items.push_back(ScopeItem::pattern(*p.right));
        } else if constexpr (std::is_same_v<T, GraphPattern::Union>) {
          for (const GraphPattern& arm : p.arms) items.push_back(ScopeItem::pattern(arm));
        } else if constexpr (std::is_same_v<T, GraphPattern::Graph> ||
                             std::is_same_v<T, GraphPattern::Service>) {
          add_named(items, p.name);
          items.push_back(ScopeItem::pattern(*p.inner));
        } else if constexpr (std::is_same_v<T, GraphPattern::Extend>) {
          items.push_back(ScopeItem::pattern(*p.inner));
          items.push_back(ScopeItem::variable(p.variable));
        } else if constexpr (std::is_same_v<T, GraphPattern::Unfold>) {
          items.push_back(ScopeItem::pattern(*p.inner));
          items.push_back(ScopeItem::variable(p.element));
          if (p.companion) items.push_back(ScopeItem::variable(*p.companion));
        } else if constexpr (std::is_same_v<T, GraphPattern::Values> ||
                             std::is_same_v<T, GraphPattern::Project>) {
          for (const SharedStr& name : p.variables) items.push_back(ScopeItem::variable(name));
        } else if constexpr (std::is_same_v<T, GraphPattern::Group>) {
          for (const SharedStr& name : p.variables) items.push_back(ScopeItem::variable(name));
          for (const GroupAggregate& entry : p.aggregates) {
            items.push_back(ScopeItem::variable(entry.variable));
          }
        } else if constexpr (std::is_same_v<T, GraphPattern::PropertyFunction>) {
          for (const TermPattern& arg : p.subject_args) items.push_back(ScopeItem::term(arg));
          for (const TermPattern& arg : p.object_args) items.push_back(ScopeItem::term(arg));
        } else {
          // Filter, OrderBy, Distinct, Reduced, Slice: the inner pattern only.
          items.push_back(ScopeItem::pattern(*p.inner));
        }
      },
      pattern.node);
}

}  // namespace

void collect_in_scope_variables(const GraphPattern& pattern, InScopeVariables& out) {
  lex::WalkStack<ScopeItem, 16> stack;
  ScopeItems items;
  stack.push(ScopeItem::pattern(pattern));
  while (std::optional<ScopeItem> item = stack.pop()) {
    items.clear();
    switch (item->kind) {
      case ScopeItem::Kind::Variable:
        out.add(*static_cast<const SharedStr*>(item->node));
        continue;
      case ScopeItem::Kind::Term: {
        const auto& term = *static_cast<const TermPattern*>(item->node);
        if (const auto* v = term.get_if<Variable>()) {
          out.add(v->name);
        } else if (const auto* triple = term.get_if<TermPattern::Triple>()) {
          add_triple(items, **triple);
        }
        break;
      }
      case ScopeItem::Kind::Pattern:
        pattern_items(*static_cast<const GraphPattern*>(item->node), items);
        break;
    }
    for (size_t i = items.size(); i-- > 0;) stack.push(items[i]);
  }
}

void term_pattern_variable_names(const TermPattern& term, std::set<std::string>& names) {
  lex::WalkStack<const TermPattern*, 16> stack;
  stack.push(&term);
  while (std::optional<const TermPattern*> next = stack.pop()) {
    const TermPattern& t = **next;
    if (const auto* v = t.get_if<Variable>()) {
      names.insert(v->name.str());
    } else if (const auto* box = t.get_if<TermPattern::Triple>()) {
      const TriplePattern& triple = **box;
      if (triple.predicate.is_variable()) names.insert(triple.predicate.text().str());
      stack.push(&triple.object);
      stack.push(&triple.subject);
    }
  }
}

size_t term_pattern_triple_depth(const TermPattern& term) {
  lex::WalkStack<std::pair<const TermPattern*, size_t>, 16> stack;
  size_t deepest = 0;
  stack.push({&term, 0});
  while (auto next = stack.pop()) {
    auto [t, depth] = *next;
    // Follow the object at once; a subject that is itself a triple term waits on the stack.
    while (const auto* box = t->get_if<TermPattern::Triple>()) {
      const TriplePattern& triple = **box;
      ++depth;
      deepest = std::max(deepest, depth);
      if (triple.subject.kind() == TermPatternKind::Triple) stack.push({&triple.subject, depth});
      t = &triple.object;
    }
  }
  return deepest;
}

}  // namespace korvan::sparql_algebra
