#include "sparql-algebra/analysis/soundness.h"

#include <algorithm>
#include <utility>

#include "base/internal_failure.h"

namespace korvan::sparql_algebra {

namespace {

enum class Step : uint8_t { PatternEnter, PatternExit, ExpressionEnter, ExpressionExit };

struct WorkItem {
  Step step;
  const void* node;
};

void add_all(VariableSet& into, const VariableSet& from) {
  for (const SharedStr& name : from) into.insert(name);
}

VariableSet intersection(const VariableSet& a, const VariableSet& b) {
  VariableSet out;
  for (const SharedStr& name : a) {
    if (b.contains(name)) out.insert(name);
  }
  return out;
}

void add_triple_variables(const TriplePattern& triple, VariableSet& out) {
  collect_term_pattern_variables(triple.subject, out);
  if (triple.predicate.is_variable()) out.insert(triple.predicate.text());
  collect_term_pattern_variables(triple.object, out);
}

class Analysis {
 public:
  Analysis(SummaryMemo& memo, SoundnessStacks& stacks) : memo_(memo), stacks_(stacks) {}

  void run(WorkItem root) {
    work_.push_back(root);
    while (!work_.empty()) {
      const WorkItem item = work_.back();
      work_.pop_back();
      switch (item.step) {
        case Step::PatternEnter:
          enter_pattern(*static_cast<const GraphPattern*>(item.node));
          break;
        case Step::PatternExit:
          exit_pattern(*static_cast<const GraphPattern*>(item.node));
          break;
        case Step::ExpressionEnter:
          enter_expression(*static_cast<const Expression*>(item.node));
          break;
        case Step::ExpressionExit:
          stacks_.expressions.push_back(
              exit_expression(*static_cast<const Expression*>(item.node)));
          break;
      }
    }
  }

 private:
  // Children are gathered in source order and pushed last first, so the first is processed first
  // and the summaries reach the stacks in source order.
  void push_children() {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) work_.push_back(*it);
    children_.clear();
  }
  void child(const GraphPattern& p) { children_.push_back({Step::PatternEnter, &p}); }
  void child(const Expression& e) { children_.push_back({Step::ExpressionEnter, &e}); }

  void enter_pattern(const GraphPattern& pattern) {
    if (auto hit = memo_.find(reinterpret_cast<uintptr_t>(&pattern)); hit != memo_.end()) {
      stacks_.patterns.push_back(hit->second);
      return;
    }
    work_.push_back({Step::PatternExit, &pattern});
    std::visit(
        [this](const auto& p) {
          using T = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<T, GraphPattern::LeftJoin>) {
            child(*p.left);
            child(*p.right);
            if (p.expression) child(*p.expression);
          } else if constexpr (requires { p.left; }) {
            child(*p.left);
            child(*p.right);
          } else if constexpr (std::is_same_v<T, GraphPattern::Filter>) {
            child(*p.inner);
            child(p.expr);
          } else if constexpr (std::is_same_v<T, GraphPattern::Extend> ||
                               std::is_same_v<T, GraphPattern::Unfold>) {
            child(*p.inner);
            child(p.expression);
          } else if constexpr (std::is_same_v<T, GraphPattern::Union>) {
            for (const GraphPattern& arm : p.arms) child(arm);
          } else if constexpr (std::is_same_v<T, GraphPattern::OrderBy>) {
            child(*p.inner);
            for (const OrderExpression& key : p.expression) child(key.expression);
          } else if constexpr (std::is_same_v<T, GraphPattern::Group>) {
            child(*p.inner);
            for (const GroupAggregate& entry : p.aggregates) {
              for (const Expression& arg : entry.aggregate.args) child(arg);
              for (const OrderExpression& key : entry.aggregate.order_by) child(key.expression);
            }
          } else if constexpr (requires { p.inner; }) {
            child(*p.inner);  // Graph, Service, Project, Distinct, Reduced, Slice
          }
        },
        pattern.node);
    push_children();
  }

  void enter_expression(const Expression& expression) {
    work_.push_back({Step::ExpressionExit, &expression});
    std::visit(
        [this](const auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (requires { e.operands; }) {
            for (const Expression& operand : e.operands) child(operand);
          } else if constexpr (std::is_same_v<T, Expression::FunctionCall>) {
            for (const Expression& arg : e.args) child(arg);
          } else if constexpr (requires { e.left; }) {
            child(*e.left);
            child(*e.right);
          } else if constexpr (std::is_same_v<T, Expression::Arithmetic>) {
            child(*e.first);
            for (const ArithmeticStep& step : e.rest) child(step.operand);
          } else if constexpr (std::is_same_v<T, Expression::In>) {
            child(*e.operand);
            for (const Expression& candidate : e.candidates) child(candidate);
          } else if constexpr (std::is_same_v<T, Expression::If>) {
            child(*e.condition);
            child(*e.then_branch);
            child(*e.else_branch);
          } else if constexpr (std::is_same_v<T, Expression::Exists>) {
            child(*e.pattern);
          } else if constexpr (requires { e.operand; }) {
            child(*e.operand);  // UnaryPlus, UnaryMinus, Not
          }
        },
        expression.node);
    push_children();
  }

  PatternSummary pop_pattern() {
    if (stacks_.patterns.empty()) {
      base::throw_internal_failure("a pattern part is analyzed before its node is exited");
    }
    PatternSummary top = std::move(stacks_.patterns.back());
    stacks_.patterns.pop_back();
    return top;
  }
  ExpressionSummary pop_expression(const char* broken) {
    if (stacks_.expressions.empty()) base::throw_internal_failure(broken);
    ExpressionSummary top = std::move(stacks_.expressions.back());
    stacks_.expressions.pop_back();
    return top;
  }
  ExpressionSummary pop_expression() {
    return pop_expression("an expression part is analyzed before its node is exited");
  }
  // The last `n` summaries of a stack, in source order.
  template <class S>
  std::vector<S> pop_run(std::vector<S>& stack, size_t n) {
    if (n > stack.size()) base::throw_internal_failure("a run of summaries is within its stack");
    std::vector<S> run(std::make_move_iterator(stack.end() - static_cast<std::ptrdiff_t>(n)),
                       std::make_move_iterator(stack.end()));
    stack.resize(stack.size() - n);
    return run;
  }

  void exit_pattern(const GraphPattern& pattern) {
    PatternSummary out = std::visit([this](const auto& p) { return summarize(p); }, pattern.node);
    memo_.insert_or_assign(reinterpret_cast<uintptr_t>(&pattern), out);
    stacks_.patterns.push_back(std::move(out));
  }

  PatternSummary summarize(const GraphPattern::Bgp& p) {
    PatternSummary out;
    for (const TriplePattern& triple : p.patterns) add_triple_variables(triple, out.mentioned);
    out.definite = out.mentioned;
    return out;
  }
  PatternSummary summarize(const GraphPattern::Path& p) {
    PatternSummary out;
    collect_term_pattern_variables(p.subject, out.mentioned);
    collect_term_pattern_variables(p.object, out.mentioned);
    out.definite = out.mentioned;
    out.opaque = triple_term_has_variable(p.subject) || triple_term_has_variable(p.object);
    return out;
  }
  template <int K>
  PatternSummary summarize(const GraphPattern::Binary<K>& /*pattern*/) {
    PatternSummary right = pop_pattern();
    PatternSummary out = pop_pattern();
    add_all(out.mentioned, right.mentioned);
    if constexpr (K != static_cast<int>(GraphPatternKind::Minus)) {
      add_all(out.definite, right.definite);  // Join, Lateral
    }
    out.is_volatile = out.is_volatile || right.is_volatile;
    out.opaque = out.opaque || right.opaque;
    return out;
  }
  PatternSummary summarize(const GraphPattern::LeftJoin& p) {
    ExpressionSummary filter;
    if (p.expression) filter = pop_expression();
    PatternSummary right = pop_pattern();
    PatternSummary out = pop_pattern();
    add_all(out.mentioned, right.mentioned);
    add_all(out.mentioned, filter.variables);
    out.is_volatile = out.is_volatile || right.is_volatile || filter.is_volatile;
    out.opaque = out.opaque || right.opaque || filter.opaque;
    return out;
  }
  PatternSummary summarize(const GraphPattern::Filter&) {
    ExpressionSummary e = pop_expression();
    PatternSummary out = pop_pattern();
    add_all(out.mentioned, e.variables);
    out.is_volatile = out.is_volatile || e.is_volatile;
    out.opaque = out.opaque || e.opaque;
    return out;
  }
  PatternSummary summarize(const GraphPattern::Union& p) {
    std::vector<PatternSummary> arms = pop_run(stacks_.patterns, p.arms.size());
    if (arms.empty()) return PatternSummary{};
    PatternSummary out = std::move(arms[0]);
    for (size_t i = 1; i < arms.size(); ++i) {
      add_all(out.mentioned, arms[i].mentioned);
      out.definite = intersection(out.definite, arms[i].definite);
      out.is_volatile = out.is_volatile || arms[i].is_volatile;
      out.opaque = out.opaque || arms[i].opaque;
    }
    return out;
  }
  PatternSummary summarize(const GraphPattern::Graph& p) {
    PatternSummary out = pop_pattern();
    if (p.name.is_variable()) {
      out.mentioned.insert(p.name.text());
      out.definite.insert(p.name.text());
    }
    return out;
  }
  PatternSummary summarize(const GraphPattern::Extend& p) {
    ExpressionSummary e = pop_expression();
    PatternSummary out = pop_pattern();
    add_all(out.mentioned, e.variables);
    out.mentioned.insert(p.variable);
    out.definite.insert(p.variable);
    out.is_volatile = out.is_volatile || e.is_volatile;
    out.opaque = out.opaque || e.opaque;
    return out;
  }
  PatternSummary summarize(const GraphPattern::Service& p) {
    PatternSummary inner = pop_pattern();
    PatternSummary out;
    out.mentioned = std::move(inner.mentioned);
    if (p.name.is_variable()) out.mentioned.insert(p.name.text());
    out.is_volatile = true;
    out.opaque = true;
    return out;
  }
  PatternSummary summarize(const GraphPattern::Values& p) {
    PatternSummary out;
    for (size_t column = 0; column < p.variables.size(); ++column) {
      out.mentioned.insert(p.variables[column]);
      const bool always = std::all_of(
          p.bindings.begin(), p.bindings.end(),
          [column](const auto& row) { return column < row.size() && row[column].has_value(); });
      if (always) out.definite.insert(p.variables[column]);
    }
    return out;
  }
  PatternSummary summarize(const GraphPattern::OrderBy& p) {
    std::vector<ExpressionSummary> keys = pop_run(stacks_.expressions, p.expression.size());
    PatternSummary out = pop_pattern();
    for (const ExpressionSummary& key : keys) {
      add_all(out.mentioned, key.variables);
      out.is_volatile = out.is_volatile || key.is_volatile;
      out.opaque = out.opaque || key.opaque;
    }
    return out;
  }
  PatternSummary summarize(const GraphPattern::Project& p) {
    PatternSummary inner = pop_pattern();
    PatternSummary out;
    for (const SharedStr& name : p.variables) {
      if (inner.mentioned.contains(name)) out.mentioned.insert(name);
      if (inner.definite.contains(name)) out.definite.insert(name);
    }
    out.is_volatile = inner.is_volatile;
    out.opaque = inner.opaque;
    return out;
  }
  template <int K>
  PatternSummary summarize(const GraphPattern::Unary<K>&) {
    return pop_pattern();  // Distinct, Reduced
  }
  PatternSummary summarize(const GraphPattern::Slice&) { return pop_pattern(); }
  PatternSummary summarize(const GraphPattern::Group& p) {
    size_t count = 0;
    for (const GroupAggregate& entry : p.aggregates) {
      count += entry.aggregate.args.size() + entry.aggregate.order_by.size();
    }
    if (count > stacks_.expressions.size()) {
      base::throw_internal_failure("every aggregate argument and sort key is analyzed");
    }
    std::vector<ExpressionSummary> parts = pop_run(stacks_.expressions, count);
    PatternSummary inner = pop_pattern();
    PatternSummary out;
    out.mentioned = std::move(inner.mentioned);
    out.is_volatile = inner.is_volatile;
    out.opaque = inner.opaque;
    for (const SharedStr& key : p.variables) {
      out.mentioned.insert(key);
      if (inner.definite.contains(key)) out.definite.insert(key);
    }
    for (const ExpressionSummary& part : parts) {
      add_all(out.mentioned, part.variables);
      out.is_volatile = out.is_volatile || part.is_volatile;
      out.opaque = out.opaque || part.opaque;
    }
    for (const GroupAggregate& entry : p.aggregates) {
      out.mentioned.insert(entry.variable);
      out.definite.insert(entry.variable);
      if (entry.aggregate.function.kind == AggregateFunctionKind::Fold) out.opaque = true;
    }
    return out;
  }
  PatternSummary summarize(const GraphPattern::PropertyFunction& p) {
    PatternSummary out;
    for (const TermPattern& arg : p.subject_args)
      collect_term_pattern_variables(arg, out.mentioned);
    for (const TermPattern& arg : p.object_args) collect_term_pattern_variables(arg, out.mentioned);
    out.is_volatile = true;
    out.opaque = true;
    return out;
  }
  PatternSummary summarize(const GraphPattern::Unfold& p) {
    ExpressionSummary e = pop_expression();
    PatternSummary out = pop_pattern();
    add_all(out.mentioned, e.variables);
    out.mentioned.insert(p.element);
    if (p.companion) out.mentioned.insert(*p.companion);
    out.is_volatile = out.is_volatile || e.is_volatile;
    out.opaque = out.opaque || e.opaque;
    return out;
  }

  // The union of a run of child summaries and the OR of their flags.
  static ExpressionSummary fold(std::vector<ExpressionSummary> run) {
    ExpressionSummary out;
    for (ExpressionSummary& part : run) {
      add_all(out.variables, part.variables);
      out.is_volatile = out.is_volatile || part.is_volatile;
      out.opaque = out.opaque || part.opaque;
    }
    return out;
  }

  ExpressionSummary exit_expression(const Expression& expression) {
    return std::visit(
        [this](const auto& e) -> ExpressionSummary {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, NamedNode> || std::is_same_v<T, AlgebraLiteral>) {
            return {};
          } else if constexpr (std::is_same_v<T, Variable>) {
            ExpressionSummary out;
            out.variables.insert(e.name);
            return out;
          } else if constexpr (std::is_same_v<T, Expression::Bound>) {
            ExpressionSummary out;
            out.variables.insert(e.name);
            return out;
          } else if constexpr (requires { e.operands; }) {
            return fold(pop_run(stacks_.expressions, e.operands.size()));
          } else if constexpr (std::is_same_v<T, Expression::FunctionCall>) {
            ExpressionSummary out = fold(pop_run(stacks_.expressions, e.args.size()));
            const BuiltinFunctionKind kind = e.function.kind;
            const bool custom = kind == BuiltinFunctionKind::Custom;
            const bool korvan = kind == BuiltinFunctionKind::Korvan;
            out.is_volatile = out.is_volatile || custom || kind == BuiltinFunctionKind::BNode ||
                              kind == BuiltinFunctionKind::Rand ||
                              kind == BuiltinFunctionKind::Uuid ||
                              kind == BuiltinFunctionKind::StrUuid ||
                              (korvan && static_cast<int>(e.function.korvan_call().fn_kind) > 4);
            out.opaque = out.opaque || custom || korvan;
            return out;
          } else if constexpr (requires { e.left; }) {
            ExpressionSummary right = pop_expression();
            ExpressionSummary left = pop_expression();
            std::vector<ExpressionSummary> run;
            run.push_back(std::move(left));
            run.push_back(std::move(right));
            return fold(std::move(run));
          } else if constexpr (std::is_same_v<T, Expression::Arithmetic>) {
            std::vector<ExpressionSummary> rest = pop_run(stacks_.expressions, e.rest.size());
            ExpressionSummary first =
                pop_expression("an arithmetic chain's first operand is analyzed");
            rest.push_back(std::move(first));
            return fold(std::move(rest));
          } else if constexpr (std::is_same_v<T, Expression::In>) {
            std::vector<ExpressionSummary> run = pop_run(stacks_.expressions, e.candidates.size());
            run.push_back(pop_expression());
            return fold(std::move(run));
          } else if constexpr (std::is_same_v<T, Expression::If>) {
            std::vector<ExpressionSummary> run;
            for (int i = 0; i < 3; ++i) run.push_back(pop_expression());
            return fold(std::move(run));
          } else if constexpr (std::is_same_v<T, Expression::Exists>) {
            PatternSummary pattern = pop_pattern();
            return ExpressionSummary{std::move(pattern.mentioned), pattern.is_volatile,
                                     pattern.opaque};
          } else {
            return pop_expression();  // UnaryPlus, UnaryMinus, Not
          }
        },
        expression.node);
  }

  SummaryMemo& memo_;
  SoundnessStacks& stacks_;
  std::vector<WorkItem> work_;
  std::vector<WorkItem> children_;
};

}  // namespace

void analyze_soundness(const GraphPattern& root, SummaryMemo& memo, SoundnessStacks& stacks) {
  Analysis(memo, stacks).run({Step::PatternEnter, &root});
}

void analyze_soundness(const Expression& root, SummaryMemo& memo, SoundnessStacks& stacks) {
  Analysis(memo, stacks).run({Step::ExpressionEnter, &root});
}

PatternSummary pattern_soundness(const GraphPattern& root) {
  SummaryMemo memo;
  SoundnessStacks stacks;
  analyze_soundness(root, memo, stacks);
  if (stacks.patterns.empty()) {
    base::throw_internal_failure("the root pattern's analysis is the last one assembled");
  }
  return std::move(stacks.patterns.back());
}

ExpressionSummary expression_soundness(const Expression& root) {
  SummaryMemo memo;
  SoundnessStacks stacks;
  analyze_soundness(root, memo, stacks);
  if (stacks.expressions.empty()) {
    base::throw_internal_failure("the root expression's analysis is the last one assembled");
  }
  return std::move(stacks.expressions.back());
}

bool pattern_is_opaque(const GraphPattern& pattern) { return pattern_soundness(pattern).opaque; }

bool expression_is_opaque(const Expression& expression) {
  return expression_soundness(expression).opaque;
}

void collect_term_pattern_variables(const TermPattern& term, VariableSet& out) {
  std::vector<const TermPattern*> stack{&term};
  while (!stack.empty()) {
    const TermPattern* t = stack.back();
    stack.pop_back();
    if (const auto* v = t->get_if<Variable>()) out.insert(v->name);
    if (const auto* nested = t->get_if<TermPattern::Triple>()) {
      const TriplePattern& triple = **nested;
      stack.push_back(&triple.object);
      if (triple.predicate.is_variable()) out.insert(triple.predicate.text());
      stack.push_back(&triple.subject);
    }
  }
}

bool triple_term_has_variable(const TermPattern& term) {
  if (!term.is<TermPattern::Triple>()) return false;
  VariableSet found;
  collect_term_pattern_variables(term, found);
  return !found.empty();
}

}  // namespace korvan::sparql_algebra
