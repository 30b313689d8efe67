#include "sparql-algebra/rewrite/rewrite_patterns.h"

#include <variant>
#include <vector>

#include "base/internal_failure.h"

namespace korvan::sparql_algebra {

namespace {

struct EnterPattern {
  GraphPattern pattern;
  bool flag = false;
};
struct EnterExpression {
  Expression expression;
};
// A node whose pieces are away: the shell with placeholders, and how many value slots its
// pieces will fill (for a `Group`, the cut aggregates' pieces follow the inner pattern's).
struct ExitPattern {
  GraphPattern shell;
  size_t pieces = 0;
  std::vector<AggregateCut> cuts;
};
struct ExitExpression {
  Expression shell;
  size_t pieces = 0;
};
using WorkItem = std::variant<EnterPattern, EnterExpression, ExitPattern, ExitExpression>;

// A rewritten piece; `monostate` once an exit step has taken it.
using ValueSlot = std::variant<std::monostate, GraphPattern, Expression>;

GraphPattern pattern_placeholder() { return GraphPattern::Bgp{}; }
Expression expression_placeholder() { return Expression::Coalesce{}; }

// Calls `f` on every piece of a pattern, in processing order (a `Group`'s aggregates aside).
template <class F>
void for_each_pattern_piece(GraphPattern& pattern, F&& f) {
  std::visit(
      [&f](auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, GraphPattern::LeftJoin>) {
          f(*p.left);
          f(*p.right);
          if (p.expression) f(*p.expression);
        } else if constexpr (std::is_same_v<T, GraphPattern::Join> ||
                             std::is_same_v<T, GraphPattern::Lateral> ||
                             std::is_same_v<T, GraphPattern::Minus>) {
          f(*p.left);
          f(*p.right);
        } else if constexpr (std::is_same_v<T, GraphPattern::Filter>) {
          f(p.expr);
          f(*p.inner);
        } else if constexpr (std::is_same_v<T, GraphPattern::Union>) {
          for (GraphPattern& arm : p.arms) f(arm);
        } else if constexpr (std::is_same_v<T, GraphPattern::Extend> ||
                             std::is_same_v<T, GraphPattern::Unfold>) {
          f(p.expression);
          f(*p.inner);
        } else if constexpr (std::is_same_v<T, GraphPattern::OrderBy>) {
          f(*p.inner);
          for (OrderExpression& key : p.expression) f(key.expression);
        } else if constexpr (std::is_same_v<T, GraphPattern::Graph> ||
                             std::is_same_v<T, GraphPattern::Project> ||
                             std::is_same_v<T, GraphPattern::Distinct> ||
                             std::is_same_v<T, GraphPattern::Reduced> ||
                             std::is_same_v<T, GraphPattern::Slice> ||
                             std::is_same_v<T, GraphPattern::Group>) {
          f(*p.inner);
        }
        // Bgp, Path, Service, Values, PropertyFunction: no pieces.
      },
      pattern.node);
}

// Calls `f` on every piece of an expression, in processing order.
template <class F>
void for_each_expression_piece(Expression& expression, F&& f) {
  std::visit(
      [&f](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, Expression::Or> || std::is_same_v<T, Expression::And> ||
                      std::is_same_v<T, Expression::Coalesce>) {
          for (Expression& operand : e.operands) f(operand);
        } else if constexpr (std::is_same_v<T, Expression::FunctionCall>) {
          for (Expression& arg : e.args) f(arg);
        } else if constexpr (requires { e.left; }) {
          f(*e.left);
          f(*e.right);
        } else if constexpr (std::is_same_v<T, Expression::Arithmetic>) {
          f(*e.first);
          for (ArithmeticStep& step : e.rest) f(step.operand);
        } else if constexpr (requires { e.operand; } && !std::is_same_v<T, Expression::In>) {
          f(*e.operand);
        } else if constexpr (std::is_same_v<T, Expression::In>) {
          f(*e.operand);
          for (Expression& candidate : e.candidates) f(candidate);
        } else if constexpr (std::is_same_v<T, Expression::If>) {
          f(*e.condition);
          f(*e.then_branch);
          f(*e.else_branch);
        } else if constexpr (std::is_same_v<T, Expression::Exists>) {
          f(*e.pattern);
        }
        // NamedNode, Literal, Variable, Bound: no pieces.
      },
      expression.node);
}

class Walk {
 public:
  explicit Walk(PatternRewriter& rewriter) : rewriter_(rewriter) {}

  GraphPattern run(GraphPattern root) {
    work_.push_back(EnterPattern{std::move(root), false});
    while (!work_.empty()) {
      WorkItem item = std::move(work_.back());
      work_.pop_back();
      std::visit([this](auto& step) { handle(step); }, item);
    }
    if (values_.size() != 1 || !std::holds_alternative<GraphPattern>(values_.back())) {
      base::throw_internal_failure("the root's rewrite is the last value assembled");
    }
    return std::get<GraphPattern>(std::move(values_.back()));
  }

 private:
  // Detaches the pieces into `pieces` (in processing order), leaving placeholders.
  struct Detached {
    std::vector<ValueSlot> pieces;
    bool sub_flag = false;
    void operator()(GraphPattern& slot) {
      pieces.emplace_back(std::exchange(slot, pattern_placeholder()));
    }
    void operator()(Expression& slot) {
      pieces.emplace_back(std::exchange(slot, expression_placeholder()));
    }
  };

  // Pushes the detached pieces so that the first is processed first; patterns enter with `flag`.
  void push_pieces(std::vector<ValueSlot>& pieces, bool flag) {
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
      if (auto* p = std::get_if<GraphPattern>(&*it)) {
        work_.push_back(EnterPattern{std::move(*p), flag});
      } else {
        work_.push_back(EnterExpression{std::get<Expression>(std::move(*it))});
      }
    }
  }

  void handle(EnterPattern& step) {
    const bool flag = rewriter_.enter(step.pattern, step.flag);
    Detached detached;
    for_each_pattern_piece(step.pattern, detached);
    std::vector<AggregateCut> cuts;
    std::vector<Expression> aggregate_pieces;
    const ExpressionTest test = rewriter_.aggregate_test();
    group_aggregate_cut(step.pattern, cuts, aggregate_pieces, test == nullptr, test);
    for (Expression& piece : aggregate_pieces) detached.pieces.emplace_back(std::move(piece));
    const size_t count = detached.pieces.size();
    work_.push_back(ExitPattern{std::move(step.pattern), count, std::move(cuts)});
    push_pieces(detached.pieces, flag);
  }

  void handle(EnterExpression& step) {
    Detached detached;
    for_each_expression_piece(step.expression, detached);
    const size_t count = detached.pieces.size();
    work_.push_back(ExitExpression{std::move(step.expression), count});
    // The body of an EXISTS enters with the flag false.
    push_pieces(detached.pieces, false);
  }

  // The first of the last `count` value slots.
  size_t first_piece(size_t count) const {
    if (count > values_.size()) {
      base::throw_internal_failure("every child comes back as the kind it was taken as");
    }
    return values_.size() - count;
  }

  template <class T>
  T take(size_t at) {
    T* value = std::get_if<T>(&values_[at]);
    if (value == nullptr) {
      base::throw_internal_failure("every child comes back as the kind it was taken as");
    }
    T taken = std::move(*value);
    values_[at] = std::monostate{};
    return taken;
  }

  // Puts the values from `at` back into the node's pieces; returns the next value's index.
  template <class Node, class ForEach>
  size_t reattach(Node& node, size_t at, ForEach for_each) {
    for_each(node, [this, &at](auto& slot) { slot = take<std::decay_t<decltype(slot)>>(at++); });
    return at;
  }

  void handle(ExitPattern& step) {
    const size_t first = first_piece(step.pieces);
    size_t at = reattach(step.shell, first,
                         [](GraphPattern& node, auto&& f) { for_each_pattern_piece(node, f); });
    for (AggregateCut& cut : step.cuts) {
      std::vector<Expression> pieces;
      for (size_t i = 0; i < cut.piece_count(); ++i) {
        if (at >= values_.size() || !std::holds_alternative<Expression>(values_[at])) {
          base::throw_internal_failure("an aggregate's expressions come back as expressions");
        }
        pieces.push_back(take<Expression>(at++));
      }
      aggregate_reassemble(step.shell, std::move(cut), pieces);
    }
    values_.resize(first);
    values_.emplace_back(std::move(step.shell));
  }

  void handle(ExitExpression& step) {
    const size_t first = first_piece(step.pieces);
    reattach(step.shell, first,
             [](Expression& node, auto&& f) { for_each_expression_piece(node, f); });
    values_.resize(first);
    values_.emplace_back(std::move(step.shell));
  }

  PatternRewriter& rewriter_;
  std::vector<WorkItem> work_;
  std::vector<ValueSlot> values_;
};

}  // namespace

GraphPattern rewrite_patterns(GraphPattern root, PatternRewriter& rewriter) {
  return Walk(rewriter).run(std::move(root));
}

}  // namespace korvan::sparql_algebra
