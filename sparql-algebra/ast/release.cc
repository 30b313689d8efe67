// The release walk: how every algebra tree is freed without recursion.
//
// A node is released by detaching its children (moving each child node out of its box, list or
// field onto a work stack) and then freeing the node itself, which by then owns only texts. The
// stack is drained the same way, so the call depth of a release is a small constant whatever the
// depth of the tree. Leaf children (IRIs, literals, variables, leaf paths) are freed where they
// are found and never enter the stack.
//
// The destructors of the three families that own lists (patterns, expressions, paths) run the
// walk over their own children, so a node held by value anywhere (a list element, a local, the
// pattern of a query) is released the same way. A node popped from the stack has already lost its
// children, so its destructor finds nothing to detach.
#include <utility>
#include <vector>

#include "lex/walk.h"
#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_algebra {
namespace {

using ReleaseStack = lex::WalkStack<AlgebraNode, 8>;

bool is_leaf(const Expression& e) { return e.kind() <= ExpressionKind::Bound; }
bool is_leaf(const PropertyPath& p) {
  const PropertyPathKind k = p.kind();
  return k == PropertyPathKind::NamedNode || k == PropertyPathKind::NegatedPropertySet ||
         k == PropertyPathKind::Wildcard;
}
bool is_leaf(const TermPattern& t) { return t.kind() != TermPatternKind::Triple; }
bool is_leaf(const GroundTerm& g) { return g.kind() != GroundTermKind::Triple; }
bool is_leaf(const TriplePattern& t) { return is_leaf(t.subject) && is_leaf(t.object); }
bool is_leaf(const GraphPattern&) { return false; }

// Moves a node held by value onto the stack, unless it is a leaf (freed with its owner).
template <class T>
void push_value(ReleaseStack& stack, T& node) {
  if (!is_leaf(node)) stack.push(AlgebraNode(std::move(node)));
}

// Empties a box: its content goes onto the stack (a leaf is freed at once) and the box storage
// is freed.
template <class T>
void push_box(ReleaseStack& stack, NestedBox<T>& box) {
  T* node = box.take();
  if (node == nullptr) return;
  push_value(stack, *node);
  delete node;
}

// A ground triple's parts that are triple terms go onto the stack; the rest is freed with it.
void push_ground_triple(ReleaseStack& stack, GroundTerm::Triple& box) {
  GroundTriple* triple = box.take();
  if (triple == nullptr) return;
  push_value(stack, triple->subject);
  push_value(stack, triple->object);
  delete triple;
}

void detach_term(ReleaseStack& stack, TermPattern& term) {
  if (auto* triple = term.get_if<TermPattern::Triple>()) push_box(stack, *triple);
}

void detach_ground(ReleaseStack& stack, GroundTerm& term) {
  if (auto* triple = term.get_if<GroundTerm::Triple>()) push_ground_triple(stack, *triple);
}

// Swaps a list out of its owner and pushes its elements in list order.
template <class T>
void push_list(ReleaseStack& stack, std::vector<T>& list) {
  std::vector<T> taken = std::move(list);
  list = std::vector<T>();
  for (T& element : taken) push_value(stack, element);
}

void detach(ReleaseStack& stack, TriplePattern& triple) {
  detach_term(stack, triple.subject);
  detach_term(stack, triple.object);
}

void detach(ReleaseStack& stack, TermPattern& term) { detach_term(stack, term); }
void detach(ReleaseStack& stack, GroundTerm& term) { detach_ground(stack, term); }
void detach(ReleaseStack& stack, OrderExpression& order) { push_value(stack, order.expression); }

void detach(ReleaseStack& stack, AggregateExpression& aggregate) {
  push_list(stack, aggregate.args);
  for (OrderExpression& order : aggregate.order_by) push_value(stack, order.expression);
}

void detach(ReleaseStack& stack, PropertyPath& path) {
  std::visit(
      [&stack](auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (requires { p.inner; }) {
          push_box(stack, p.inner);
        } else if constexpr (requires { p.paths; }) {
          push_list(stack, p.paths);
        } else {
          static_assert(std::is_same_v<T, NamedNode> ||
                        std::is_same_v<T, PropertyPath::NegatedPropertySet> ||
                        std::is_same_v<T, PropertyPath::Wildcard>);
        }
      },
      path.node);
}

void detach(ReleaseStack& stack, Expression& expression) {
  std::visit(
      [&stack](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (requires { e.operands; }) {
          push_list(stack, e.operands);
        } else if constexpr (requires { e.left; }) {
          push_box(stack, e.left);
          push_box(stack, e.right);
        } else if constexpr (std::is_same_v<T, Expression::Arithmetic>) {
          push_box(stack, e.first);
          for (ArithmeticStep& step : e.rest) push_value(stack, step.operand);
        } else if constexpr (requires { e.operand; } && !std::is_same_v<T, Expression::In>) {
          push_box(stack, e.operand);
        } else if constexpr (std::is_same_v<T, Expression::In>) {
          push_box(stack, e.operand);
          push_list(stack, e.candidates);
        } else if constexpr (std::is_same_v<T, Expression::If>) {
          push_box(stack, e.condition);
          push_box(stack, e.then_branch);
          push_box(stack, e.else_branch);
        } else if constexpr (std::is_same_v<T, Expression::FunctionCall>) {
          push_list(stack, e.args);
        } else if constexpr (std::is_same_v<T, Expression::Exists>) {
          push_box(stack, e.pattern);
        }
      },
      expression.node);
}

void detach(ReleaseStack& stack, GraphPattern& pattern) {
  std::visit(
      [&stack](auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, GraphPattern::Bgp>) {
          for (TriplePattern& triple : p.patterns) detach(stack, triple);
        } else if constexpr (std::is_same_v<T, GraphPattern::Path>) {
          detach_term(stack, p.subject);
          push_value(stack, p.path);
          detach_term(stack, p.object);
        } else if constexpr (std::is_same_v<T, GraphPattern::LeftJoin>) {
          push_box(stack, p.left);
          push_box(stack, p.right);
          if (p.expression) {
            push_value(stack, *p.expression);
            p.expression.reset();
          }
        } else if constexpr (requires { p.left; }) {
          push_box(stack, p.left);
          push_box(stack, p.right);
        } else if constexpr (std::is_same_v<T, GraphPattern::Filter>) {
          push_value(stack, p.expr);
          push_box(stack, p.inner);
        } else if constexpr (std::is_same_v<T, GraphPattern::Union>) {
          push_list(stack, p.arms);
        } else if constexpr (std::is_same_v<T, GraphPattern::Extend> ||
                             std::is_same_v<T, GraphPattern::Unfold>) {
          push_box(stack, p.inner);
          push_value(stack, p.expression);
        } else if constexpr (std::is_same_v<T, GraphPattern::Values>) {
          for (auto& row : p.bindings) {
            for (auto& cell : row) {
              if (cell) detach_ground(stack, *cell);
            }
          }
        } else if constexpr (std::is_same_v<T, GraphPattern::OrderBy>) {
          push_box(stack, p.inner);
          for (OrderExpression& order : p.expression) push_value(stack, order.expression);
        } else if constexpr (std::is_same_v<T, GraphPattern::Group>) {
          push_box(stack, p.inner);
          for (GroupAggregate& entry : p.aggregates) detach(stack, entry.aggregate);
        } else if constexpr (std::is_same_v<T, GraphPattern::PropertyFunction>) {
          for (TermPattern& arg : p.subject_args) detach_term(stack, arg);
          for (TermPattern& arg : p.object_args) detach_term(stack, arg);
        } else {
          // Graph, Service, Project, Distinct, Reduced, Slice.
          push_box(stack, p.inner);
        }
      },
      pattern.node);
}

// Pops items until none is left, detaching each one's children; the popped item, without
// children, is freed at the end of its iteration.
void drain(ReleaseStack& stack) {
  while (std::optional<AlgebraNode> item = stack.pop()) {
    std::visit([&stack](auto& node) { detach(stack, node); }, item->node);
  }
}

template <class T>
void release_children(T& node) {
  ReleaseStack stack;
  detach(stack, node);
  drain(stack);
}

}  // namespace

GraphPattern::~GraphPattern() { release_children(*this); }
Expression::~Expression() {
  if (!is_leaf(*this)) release_children(*this);
}
PropertyPath::~PropertyPath() {
  if (!is_leaf(*this)) release_children(*this);
}

void algebra_box_drop(GraphPattern* node) noexcept { delete node; }
void algebra_box_drop(Expression* node) noexcept { delete node; }
void algebra_box_drop(PropertyPath* node) noexcept { delete node; }

void algebra_box_drop(TriplePattern* node) noexcept {
  ReleaseStack stack;
  detach(stack, *node);
  delete node;
  drain(stack);
}

void algebra_box_drop(GroundTriple* node) noexcept {
  ReleaseStack stack;
  push_value(stack, node->subject);
  push_value(stack, node->object);
  delete node;
  drain(stack);
}

}  // namespace korvan::sparql_algebra
