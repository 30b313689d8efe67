#include "sparql-algebra/owned/owned_copy.h"

#include <utility>

#include "lex/walk.h"
#include "sparql-algebra/walk/pattern_variables.h"

namespace korvan::sparql_algebra {
namespace {

// The copy runs top-down: a task names a source node and the destination node that stands for it
// in the copy. Filling a destination writes its own fields and, for every child that owns nodes
// in turn, makes the child's destination (a new box or a list slot) and pushes a task for it.
// Destinations never move once made: boxes live on the heap and lists are sized before their
// slots are handed out.
class Copier {
 public:
  template <class T>
  void run(const T& source, T& destination) {
    push(source, destination);
    while (std::optional<Task> task = tasks_.pop()) fill(*task);
  }

 private:
  struct Task {
    AlgebraNodeKind kind;
    const void* source;
    void* destination;
  };

  void push(const GraphPattern& s, GraphPattern& d) {
    tasks_.push({AlgebraNodeKind::Pattern, &s, &d});
  }
  void push(const Expression& s, Expression& d) {
    if (s.kind() <= ExpressionKind::Bound) {
      d = owned_expr_copy_leaf(s);
      return;
    }
    tasks_.push({AlgebraNodeKind::Expression, &s, &d});
  }
  void push(const PropertyPath& s, PropertyPath& d) {
    tasks_.push({AlgebraNodeKind::PropertyPath, &s, &d});
  }
  void push(const TriplePattern& s, TriplePattern& d) {
    tasks_.push({AlgebraNodeKind::TriplePattern, &s, &d});
  }
  void push(const TermPattern& s, TermPattern& d) {
    if (s.kind() != TermPatternKind::Triple) {
      d = owned_term_copy_leaf(s);
      return;
    }
    const TriplePattern& inner = *s.as<TermPattern::Triple>();
    TermPattern::Triple& box = d.node.emplace<TermPattern::Triple>(make_box(TriplePattern{}));
    push(inner, *box);
  }
  void push(const GroundTerm& s, GroundTerm& d) {
    if (s.kind() != GroundTermKind::Triple) {
      d = owned_term_pattern_copy_leaf(s);
      return;
    }
    tasks_.push({AlgebraNodeKind::GroundTerm, &s, &d});
  }
  void push(const OrderExpression& s, OrderExpression& d) {
    d.direction = s.direction;
    push(s.expression, d.expression);
  }
  void push(const AggregateExpression& s, AggregateExpression& d) {
    tasks_.push({AlgebraNodeKind::Aggregate, &s, &d});
  }

  template <class T>
  void push_box(const NestedBox<T>& s, NestedBox<T>& d) {
    d = make_box(T{});
    push(*s, *d);
  }
  template <class T>
  void push_list(const std::vector<T>& s, std::vector<T>& d) {
    d.clear();
    d.resize(s.size());
    for (size_t i = 0; i < s.size(); ++i) push(s[i], d[i]);
  }

  void fill(const Task& task) {
    switch (task.kind) {
      case AlgebraNodeKind::Pattern:
        return fill(*static_cast<const GraphPattern*>(task.source),
                    *static_cast<GraphPattern*>(task.destination));
      case AlgebraNodeKind::Expression:
        return fill(*static_cast<const Expression*>(task.source),
                    *static_cast<Expression*>(task.destination));
      case AlgebraNodeKind::PropertyPath:
        return fill(*static_cast<const PropertyPath*>(task.source),
                    *static_cast<PropertyPath*>(task.destination));
      case AlgebraNodeKind::TriplePattern:
        return fill(*static_cast<const TriplePattern*>(task.source),
                    *static_cast<TriplePattern*>(task.destination));
      case AlgebraNodeKind::GroundTerm:
        return fill(*static_cast<const GroundTerm*>(task.source),
                    *static_cast<GroundTerm*>(task.destination));
      case AlgebraNodeKind::Aggregate:
        return fill(*static_cast<const AggregateExpression*>(task.source),
                    *static_cast<AggregateExpression*>(task.destination));
      case AlgebraNodeKind::TermPattern:
      case AlgebraNodeKind::SortCondition:
        break;  // handled when pushed
    }
    base::throw_internal_failure(kCopyKindSentence);
  }

  void fill(const TriplePattern& s, TriplePattern& d) {
    push(s.subject, d.subject);
    d.predicate = s.predicate;
    push(s.object, d.object);
  }

  void fill(const GroundTerm& s, GroundTerm& d) {
    const GroundTriple& triple = *s.as<GroundTerm::Triple>();
    GroundTerm::Triple& box = d.node.emplace<GroundTerm::Triple>(make_box(GroundTriple{}));
    push(triple.subject, box->subject);
    box->predicate = triple.predicate;
    push(triple.object, box->object);
  }

  void fill(const AggregateExpression& s, AggregateExpression& d) {
    d.function = s.function;
    push_list(s.args, d.args);
    d.scalarvals = s.scalarvals;
    push_list(s.order_by, d.order_by);
    d.distinct = s.distinct;
  }

  void fill(const PropertyPath& source, PropertyPath& d) {
    std::visit(
        [this, &d](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          T& out = d.node.emplace<T>();
          if constexpr (std::is_same_v<T, PropertyPath::Range>) {
            out.min = s.min;
            out.max = s.max;
            push_box(s.inner, out.inner);
          } else if constexpr (requires { s.inner; }) {
            push_box(s.inner, out.inner);
          } else if constexpr (requires { s.paths; }) {
            push_list(s.paths, out.paths);
          } else {
            out = s;  // NamedNode, NegatedPropertySet, Wildcard: strings only
          }
        },
        source.node);
  }

  void fill(const Expression& source, Expression& d) {
    std::visit(
        [this, &d](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, NamedNode> || std::is_same_v<T, AlgebraLiteral> ||
                        std::is_same_v<T, Variable> || std::is_same_v<T, Expression::Bound>) {
            d.node.emplace<T>(s);
          } else {
            T& out = d.node.emplace<T>();
            if constexpr (requires { s.operands; }) {
              push_list(s.operands, out.operands);
            } else if constexpr (requires { s.left; }) {
              push_box(s.left, out.left);
              push_box(s.right, out.right);
            } else if constexpr (std::is_same_v<T, Expression::Arithmetic>) {
              push_box(s.first, out.first);
              out.rest.resize(s.rest.size());
              for (size_t i = 0; i < s.rest.size(); ++i) {
                out.rest[i].op = s.rest[i].op;
                push(s.rest[i].operand, out.rest[i].operand);
              }
            } else if constexpr (std::is_same_v<T, Expression::In>) {
              push_box(s.operand, out.operand);
              push_list(s.candidates, out.candidates);
            } else if constexpr (requires { s.operand; }) {
              push_box(s.operand, out.operand);
            } else if constexpr (std::is_same_v<T, Expression::If>) {
              push_box(s.condition, out.condition);
              push_box(s.then_branch, out.then_branch);
              push_box(s.else_branch, out.else_branch);
            } else if constexpr (std::is_same_v<T, Expression::FunctionCall>) {
              out.function = s.function;
              push_list(s.args, out.args);
            } else if constexpr (std::is_same_v<T, Expression::Exists>) {
              push_box(s.pattern, out.pattern);
            }
          }
        },
        source.node);
  }

  void fill(const GraphPattern& source, GraphPattern& d) {
    std::visit(
        [this, &d](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          T& out = d.node.emplace<T>();
          if constexpr (std::is_same_v<T, GraphPattern::Bgp>) {
            push_list(s.patterns, out.patterns);
          } else if constexpr (std::is_same_v<T, GraphPattern::Path>) {
            push(s.subject, out.subject);
            push(s.path, out.path);
            push(s.object, out.object);
          } else if constexpr (std::is_same_v<T, GraphPattern::LeftJoin>) {
            push_box(s.left, out.left);
            push_box(s.right, out.right);
            if (s.expression) push(*s.expression, out.expression.emplace());
          } else if constexpr (requires { s.left; }) {
            push_box(s.left, out.left);
            push_box(s.right, out.right);
          } else if constexpr (std::is_same_v<T, GraphPattern::Filter>) {
            push(s.expr, out.expr);
            push_box(s.inner, out.inner);
          } else if constexpr (std::is_same_v<T, GraphPattern::Union>) {
            push_list(s.arms, out.arms);
          } else if constexpr (std::is_same_v<T, GraphPattern::Graph> ||
                               std::is_same_v<T, GraphPattern::Service>) {
            out.name = s.name;
            push_box(s.inner, out.inner);
            if constexpr (std::is_same_v<T, GraphPattern::Service>) out.silent = s.silent;
          } else if constexpr (std::is_same_v<T, GraphPattern::Extend>) {
            push_box(s.inner, out.inner);
            out.variable = s.variable;
            push(s.expression, out.expression);
          } else if constexpr (std::is_same_v<T, GraphPattern::Values>) {
            out.variables = s.variables;
            out.bindings.resize(s.bindings.size());
            for (size_t r = 0; r < s.bindings.size(); ++r) {
              const auto& row = s.bindings[r];
              auto& out_row = out.bindings[r];
              out_row.resize(row.size());
              for (size_t c = 0; c < row.size(); ++c) {
                if (row[c]) push(*row[c], out_row[c].emplace());
              }
            }
          } else if constexpr (std::is_same_v<T, GraphPattern::OrderBy>) {
            push_box(s.inner, out.inner);
            push_list(s.expression, out.expression);
          } else if constexpr (std::is_same_v<T, GraphPattern::Project>) {
            push_box(s.inner, out.inner);
            out.variables = s.variables;
          } else if constexpr (std::is_same_v<T, GraphPattern::Slice>) {
            push_box(s.inner, out.inner);
            out.start = s.start;
            out.length = s.length;
          } else if constexpr (std::is_same_v<T, GraphPattern::Group>) {
            push_box(s.inner, out.inner);
            out.variables = s.variables;
            out.aggregates.resize(s.aggregates.size());
            for (size_t i = 0; i < s.aggregates.size(); ++i) {
              out.aggregates[i].variable = s.aggregates[i].variable;
              push(s.aggregates[i].aggregate, out.aggregates[i].aggregate);
            }
          } else if constexpr (std::is_same_v<T, GraphPattern::PropertyFunction>) {
            out.iri = s.iri;
            push_list(s.subject_args, out.subject_args);
            push_list(s.object_args, out.object_args);
          } else if constexpr (std::is_same_v<T, GraphPattern::Unfold>) {
            push_box(s.inner, out.inner);
            push(s.expression, out.expression);
            out.element = s.element;
            out.companion = s.companion;
          } else {
            // Distinct, Reduced.
            push_box(s.inner, out.inner);
          }
        },
        source.node);
  }

  lex::WalkStack<Task, 32> tasks_;
};

template <class T>
T copy_of(const T& source) {
  T destination{};
  Copier copier;
  copier.run(source, destination);
  return destination;
}

}  // namespace

GraphPattern copy_graph_pattern(const GraphPattern& pattern) { return copy_of(pattern); }
Expression copy_expression(const Expression& expression) { return copy_of(expression); }
PropertyPath copy_property_path(const PropertyPath& path) { return copy_of(path); }
TriplePattern copy_triple_pattern(const TriplePattern& triple) { return copy_of(triple); }
TermPattern copy_term_pattern(const TermPattern& term) { return copy_of(term); }
GroundTerm copy_ground_term(const GroundTerm& term) { return copy_of(term); }
OrderExpression copy_order_expression(const OrderExpression& order) { return copy_of(order); }
AggregateExpression copy_aggregate_expression(const AggregateExpression& aggregate) {
  return copy_of(aggregate);
}

QuadPattern copy_quad_pattern(const QuadPattern& quad) {
  return QuadPattern{copy_triple_pattern(quad.triple), quad.graph};
}

AlgebraNode owned_expression_copy(AlgebraNodeRef node) {
  switch (node.kind) {
    case AlgebraNodeKind::Pattern:
      return copy_graph_pattern(node.as<GraphPattern>());
    case AlgebraNodeKind::Expression:
      return copy_expression(node.as<Expression>());
    case AlgebraNodeKind::PropertyPath:
      return copy_property_path(node.as<PropertyPath>());
    case AlgebraNodeKind::TriplePattern:
      return copy_triple_pattern(node.as<TriplePattern>());
    case AlgebraNodeKind::TermPattern:
      return copy_term_pattern(node.as<TermPattern>());
    case AlgebraNodeKind::GroundTerm:
      return copy_ground_term(node.as<GroundTerm>());
    case AlgebraNodeKind::SortCondition:
      return copy_order_expression(node.as<OrderExpression>());
    case AlgebraNodeKind::Aggregate:
      return copy_aggregate_expression(node.as<AggregateExpression>());
  }
  base::throw_internal_failure(kCopyKindSentence);
}

uint32_t owned_copy_tag(const AlgebraNode& copy) {
  if (copy.kind() == AlgebraNodeKind::Pattern) {
    return static_cast<uint32_t>(copy.as<GraphPattern>().kind());
  }
  return 29 + static_cast<uint32_t>(copy.kind());
}

Expression owned_expr_copy_leaf(const Expression& expression) {
  return std::visit(
      [](const auto& e) -> Expression {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NamedNode> || std::is_same_v<T, AlgebraLiteral> ||
                      std::is_same_v<T, Variable> || std::is_same_v<T, Expression::Bound>) {
          return Expression(T(e));
        } else {
          base::throw_internal_failure("only a leaf expression is copied shallowly");
        }
      },
      expression.node);
}

TermPattern owned_term_copy_leaf(const TermPattern& term) {
  return std::visit(
      [](const auto& t) -> TermPattern {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, TermPattern::Triple>) {
          base::throw_internal_failure("only a leaf term is copied shallowly");
        } else {
          return TermPattern(T(t));
        }
      },
      term.node);
}

GroundTerm owned_term_pattern_copy_leaf(const GroundTerm& term) {
  return std::visit(
      [](const auto& t) -> GroundTerm {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, GroundTerm::Triple>) {
          base::throw_internal_failure("only a leaf term is copied shallowly");
        } else {
          return GroundTerm(T(t));
        }
      },
      term.node);
}

Query query_deep_copy(const Query& query) {
  Query copy;
  copy.form = query.form;
  copy.construct_template.reserve(query.construct_template.size());
  for (const QuadPattern& quad : query.construct_template) {
    copy.construct_template.push_back(copy_quad_pattern(quad));
  }
  copy.describe_targets = query.describe_targets;
  copy.dataset = query.dataset;
  copy.pattern = copy_graph_pattern(query.pattern);
  copy.base_iri = query.base_iri;
  copy.version = query.version;
  return copy;
}

void triple_pattern_variable_names(const TriplePattern& triple, std::set<std::string>& names) {
  term_pattern_variable_names(triple.subject, names);
  if (triple.predicate.is_variable()) names.insert(triple.predicate.text().str());
  term_pattern_variable_names(triple.object, names);
}

}  // namespace korvan::sparql_algebra
