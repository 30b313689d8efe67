// The release walk: how every algebra tree is freed without recursion.
//
// A node is released by detaching its children and then freeing the node itself, which by then
// owns only texts. The pending children wait on a work stack, so the call depth of a release is a
// small constant whatever the depth of the tree. Leaf children (IRIs, literals, variables, leaf
// paths) are freed where they are found and never enter the stack.
//
// A child in a box is taken out of the box and pushed as an owned heap node, freed once its own
// children are detached. A child held by value (a list element, the expression of a FILTER) is
// pushed by address; its parent, when it is itself a heap node, is freed only after such children
// are done, by a deletion entry pushed beneath them.
//
// The destructors of the three families that own lists (patterns, expressions, paths) run the
// walk over their own children, so a node held by value anywhere (a list element, a local, the
// pattern of a query) is released the same way. A node whose children were detached finds
// nothing to do when its destructor runs.
#include <utility>
#include <vector>

#include "lex/small_vector.h"
#include "lex/walk.h"
#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_algebra {
namespace {

// One pending entry: a node to take apart (owned: a heap node to free afterwards; borrowed: a
// node inside a parent that frees it), or a node whose children held by value are done (finish:
// its lists of nodes are emptied and, when owned, the node is freed).
struct ReleaseItem {
  enum class Mode : uint8_t { Borrowed, Owned, FinishBorrowed, FinishOwned };
  AlgebraNodeKind kind;
  Mode mode;
  void* node;
};

using ReleaseStack = lex::WalkStack<ReleaseItem, 8>;
// The children held by value of the node being taken apart.
using ValueChildren = lex::SmallVector<ReleaseItem, 8>;

bool is_leaf(const Expression& e) { return e.kind() <= ExpressionKind::Bound; }
bool is_leaf(const PropertyPath& p) {
  const PropertyPathKind k = p.kind();
  return k == PropertyPathKind::NamedNode || k == PropertyPathKind::NegatedPropertySet ||
         k == PropertyPathKind::Wildcard;
}
bool is_leaf(const TermPattern& t) { return t.kind() != TermPatternKind::Triple; }
bool is_leaf(const TriplePattern& t) { return is_leaf(t.subject) && is_leaf(t.object); }
bool is_leaf(const GroundTerm& g) { return g.kind() != GroundTermKind::Triple; }
bool is_leaf(const GroundTriple& t) { return is_leaf(t.subject) && is_leaf(t.object); }
bool is_leaf(const GraphPattern&) { return false; }

AlgebraNodeKind kind_of(const GraphPattern*) { return AlgebraNodeKind::Pattern; }
AlgebraNodeKind kind_of(const Expression*) { return AlgebraNodeKind::Expression; }
AlgebraNodeKind kind_of(const PropertyPath*) { return AlgebraNodeKind::PropertyPath; }
AlgebraNodeKind kind_of(const TriplePattern*) { return AlgebraNodeKind::TriplePattern; }
// A ground triple travels under the ground-term kind with its own deletion.
constexpr AlgebraNodeKind kGroundTripleKind = AlgebraNodeKind::GroundTerm;

void delete_node(AlgebraNodeKind kind, void* node) {
  switch (kind) {
    case AlgebraNodeKind::Pattern:
      delete static_cast<GraphPattern*>(node);
      return;
    case AlgebraNodeKind::Expression:
      delete static_cast<Expression*>(node);
      return;
    case AlgebraNodeKind::PropertyPath:
      delete static_cast<PropertyPath*>(node);
      return;
    case AlgebraNodeKind::TriplePattern:
      delete static_cast<TriplePattern*>(node);
      return;
    case kGroundTripleKind:
      delete static_cast<GroundTriple*>(node);
      return;
    default:
      base::throw_internal_failure("only a boxed node is freed by the release walk");
  }
}

class Detacher {
 public:
  Detacher(ReleaseStack& stack, ValueChildren& values) : stack_(stack), values_(values) {}

  // Empties a box: a leaf is freed at once, any other node waits on the stack.
  template <class T>
  void box(NestedBox<T>& box) {
    T* node = box.take();
    if (node == nullptr) return;
    if (is_leaf(*node)) {
      delete node;
    } else {
      stack_.push({kind_of(node), ReleaseItem::Mode::Owned, node});
    }
  }
  void ground_box(GroundTerm::Triple& box) {
    GroundTriple* triple = box.take();
    if (triple == nullptr) return;
    if (is_leaf(*triple)) {
      delete triple;
    } else {
      stack_.push({kGroundTripleKind, ReleaseItem::Mode::Owned, triple});
    }
  }
  void term(TermPattern& term) {
    if (auto* triple = term.get_if<TermPattern::Triple>()) box(*triple);
  }
  void ground(GroundTerm& term) {
    if (auto* triple = term.get_if<GroundTerm::Triple>()) ground_box(*triple);
  }
  // A child held by value; it is taken apart in place, before its parent is freed.
  template <class T>
  void value(T& node) {
    if (!is_leaf(node)) values_.push_back({kind_of(&node), ReleaseItem::Mode::Borrowed, &node});
  }
  template <class T>
  void values(std::vector<T>& list) {
    for (T& node : list) value(node);
  }

  void detach(TriplePattern& triple) {
    term(triple.subject);
    term(triple.object);
  }

  void detach(GroundTriple& triple) {
    ground(triple.subject);
    ground(triple.object);
  }

  void detach(PropertyPath& path) {
    std::visit(
        [this](auto& p) {
          if constexpr (requires { p.inner; }) {
            box(p.inner);
          } else if constexpr (requires { p.paths; }) {
            values(p.paths);
          }
        },
        path.node);
  }

  void detach(Expression& expression) {
    std::visit(
        [this](auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (requires { e.operands; }) {
            values(e.operands);
          } else if constexpr (requires { e.left; }) {
            box(e.left);
            box(e.right);
          } else if constexpr (std::is_same_v<T, Expression::Arithmetic>) {
            box(e.first);
            for (ArithmeticStep& step : e.rest) value(step.operand);
          } else if constexpr (std::is_same_v<T, Expression::In>) {
            box(e.operand);
            values(e.candidates);
          } else if constexpr (requires { e.operand; }) {
            box(e.operand);
          } else if constexpr (std::is_same_v<T, Expression::If>) {
            box(e.condition);
            box(e.then_branch);
            box(e.else_branch);
          } else if constexpr (std::is_same_v<T, Expression::FunctionCall>) {
            values(e.args);
          } else if constexpr (std::is_same_v<T, Expression::Exists>) {
            box(e.pattern);
          }
        },
        expression.node);
  }

  void detach(GraphPattern& pattern) {
    std::visit(
        [this](auto& p) {
          using T = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<T, GraphPattern::Bgp>) {
            for (TriplePattern& triple : p.patterns) detach(triple);
          } else if constexpr (std::is_same_v<T, GraphPattern::Path>) {
            term(p.subject);
            value(p.path);
            term(p.object);
          } else if constexpr (std::is_same_v<T, GraphPattern::LeftJoin>) {
            box(p.left);
            box(p.right);
            if (p.expression) value(*p.expression);
          } else if constexpr (requires { p.left; }) {
            box(p.left);
            box(p.right);
          } else if constexpr (std::is_same_v<T, GraphPattern::Filter>) {
            value(p.expr);
            box(p.inner);
          } else if constexpr (std::is_same_v<T, GraphPattern::Union>) {
            values(p.arms);
          } else if constexpr (std::is_same_v<T, GraphPattern::Extend> ||
                               std::is_same_v<T, GraphPattern::Unfold>) {
            box(p.inner);
            value(p.expression);
          } else if constexpr (std::is_same_v<T, GraphPattern::Values>) {
            for (auto& row : p.bindings) {
              for (auto& cell : row) {
                if (cell) ground(*cell);
              }
            }
          } else if constexpr (std::is_same_v<T, GraphPattern::OrderBy>) {
            box(p.inner);
            for (OrderExpression& order : p.expression) value(order.expression);
          } else if constexpr (std::is_same_v<T, GraphPattern::Group>) {
            box(p.inner);
            for (GroupAggregate& entry : p.aggregates) {
              values(entry.aggregate.args);
              for (OrderExpression& order : entry.aggregate.order_by) value(order.expression);
            }
          } else if constexpr (std::is_same_v<T, GraphPattern::PropertyFunction>) {
            for (TermPattern& arg : p.subject_args) term(arg);
            for (TermPattern& arg : p.object_args) term(arg);
          } else {
            // Graph, Service, Project, Distinct, Reduced, Slice.
            box(p.inner);
          }
        },
        pattern.node);
  }

  void detach(const ReleaseItem& item) {
    switch (item.kind) {
      case AlgebraNodeKind::Pattern:
        return detach(*static_cast<GraphPattern*>(item.node));
      case AlgebraNodeKind::Expression:
        return detach(*static_cast<Expression*>(item.node));
      case AlgebraNodeKind::PropertyPath:
        return detach(*static_cast<PropertyPath*>(item.node));
      case AlgebraNodeKind::TriplePattern:
        return detach(*static_cast<TriplePattern*>(item.node));
      case kGroundTripleKind:
        return detach(*static_cast<GroundTriple*>(item.node));
      default:
        base::throw_internal_failure("only a boxed node is freed by the release walk");
    }
  }

 private:
  ReleaseStack& stack_;
  ValueChildren& values_;
};

// Empties the lists of nodes of a node whose elements have been taken apart, so that no later
// destructor walks them again.
void clear_lists(AlgebraNodeKind kind, void* node) {
  switch (kind) {
    case AlgebraNodeKind::Pattern:
      std::visit(
          [](auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, GraphPattern::Union>) {
              p.arms.clear();
            } else if constexpr (std::is_same_v<T, GraphPattern::OrderBy>) {
              p.expression.clear();
            } else if constexpr (std::is_same_v<T, GraphPattern::Group>) {
              for (GroupAggregate& entry : p.aggregates) {
                entry.aggregate.args.clear();
                entry.aggregate.order_by.clear();
              }
            }
          },
          static_cast<GraphPattern*>(node)->node);
      return;
    case AlgebraNodeKind::Expression:
      std::visit(
          [](auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (requires { e.operands; }) {
              e.operands.clear();
            } else if constexpr (std::is_same_v<T, Expression::Arithmetic>) {
              e.rest.clear();
            } else if constexpr (std::is_same_v<T, Expression::In>) {
              e.candidates.clear();
            } else if constexpr (std::is_same_v<T, Expression::FunctionCall>) {
              e.args.clear();
            }
          },
          static_cast<Expression*>(node)->node);
      return;
    case AlgebraNodeKind::PropertyPath:
      std::visit(
          [](auto& p) {
            if constexpr (requires { p.paths; }) p.paths.clear();
          },
          static_cast<PropertyPath*>(node)->node);
      return;
    default:
      return;
  }
}

// Takes `item` apart: its boxed children go onto the stack; its children held by value follow,
// above the finishing entry of `item`, so that they are done first.
void take_apart(ReleaseStack& stack, const ReleaseItem& item) {
  ValueChildren values;
  Detacher(stack, values).detach(item);
  const bool owned = item.mode == ReleaseItem::Mode::Owned;
  if (values.empty()) {
    if (owned) delete_node(item.kind, item.node);
    return;
  }
  stack.push({item.kind, owned ? ReleaseItem::Mode::FinishOwned : ReleaseItem::Mode::FinishBorrowed,
              item.node});
  for (const ReleaseItem& child : values) stack.push(child);
}

void drain(ReleaseStack& stack) {
  while (std::optional<ReleaseItem> item = stack.pop()) {
    switch (item->mode) {
      case ReleaseItem::Mode::Borrowed:
      case ReleaseItem::Mode::Owned:
        take_apart(stack, *item);
        break;
      case ReleaseItem::Mode::FinishBorrowed:
        clear_lists(item->kind, item->node);
        break;
      case ReleaseItem::Mode::FinishOwned:
        clear_lists(item->kind, item->node);
        delete_node(item->kind, item->node);
        break;
    }
  }
}

template <class T>
void release(T* node, ReleaseItem::Mode mode) {
  ReleaseStack stack;
  take_apart(stack, {kind_of(node), mode, node});
  drain(stack);
}

}  // namespace

GraphPattern::~GraphPattern() { release(this, ReleaseItem::Mode::Borrowed); }
Expression::~Expression() {
  if (!is_leaf(*this)) release(this, ReleaseItem::Mode::Borrowed);
}
PropertyPath::~PropertyPath() {
  if (!is_leaf(*this)) release(this, ReleaseItem::Mode::Borrowed);
}

void algebra_box_drop(GraphPattern* node) noexcept { delete node; }
void algebra_box_drop(Expression* node) noexcept { delete node; }
void algebra_box_drop(PropertyPath* node) noexcept { delete node; }
void algebra_box_drop(TriplePattern* node) noexcept { release(node, ReleaseItem::Mode::Owned); }

void algebra_box_drop(GroundTriple* node) noexcept {
  ReleaseStack stack;
  take_apart(stack, {kGroundTripleKind, ReleaseItem::Mode::Owned, node});
  drain(stack);
}

}  // namespace korvan::sparql_algebra
