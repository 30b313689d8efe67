#include "sparql-algebra/walk/structural_eq.h"

#include <algorithm>

#include "lex/walk.h"
#include "sparql-algebra/ast/text_form.h"

namespace korvan::sparql_algebra {

void AlgebraEventStack::reverse_top(size_t n) {
  if (n > events_.size()) base::throw_internal_failure("an occupied slot below the stack's length");
  std::reverse(events_.end() - n, events_.end());
}

namespace {

// Pushes the events of one node.
class Emitter {
 public:
  explicit Emitter(AlgebraEventStack& stack) : stack_(stack) {}

  void struct_begin(std::string_view name) { named(AlgebraEventKind::StructBegin, name); }
  void field(std::string_view name) { named(AlgebraEventKind::Field, name); }
  void struct_end() { named(AlgebraEventKind::StructEnd, {}); }
  void tuple_begin(std::string_view name) { named(AlgebraEventKind::TupleBegin, name); }
  void tuple_end() { named(AlgebraEventKind::TupleEnd, {}); }
  void unit(std::string_view name) { named(AlgebraEventKind::Unit, name); }
  void seq_begin(uint64_t count) {
    AlgebraEvent e;
    e.kind = AlgebraEventKind::SeqBegin;
    e.number = count;
    stack_.push(e);
  }
  void seq_end() { named(AlgebraEventKind::SeqEnd, {}); }

  void child(AlgebraNodeRef node) {
    AlgebraEvent e;
    e.kind = AlgebraEventKind::Child;
    e.child_kind = node.kind;
    e.ref = node.node;
    stack_.push(e);
  }
  template <class T>
  void children(const std::vector<T>& list) {
    seq_begin(list.size());
    for (const T& item : list) child(item);
    seq_end();
  }

  void leaf(AlgebraLeafKind kind, const void* ref) {
    AlgebraEvent e;
    e.kind = AlgebraEventKind::Leaf;
    e.leaf = kind;
    e.ref = ref;
    stack_.push(e);
  }
  void number(AlgebraLeafKind kind, uint64_t value, bool present = true) {
    AlgebraEvent e;
    e.kind = AlgebraEventKind::Leaf;
    e.leaf = kind;
    e.number = value;
    e.present = present;
    stack_.push(e);
  }

 private:
  void named(AlgebraEventKind kind, std::string_view name) {
    AlgebraEvent e;
    e.kind = kind;
    e.name = name;
    stack_.push(e);
  }

  AlgebraEventStack& stack_;
};

using Leaf = AlgebraLeafKind;

void binary_pattern(Emitter& out, const NestedBox<GraphPattern>& left,
                    const NestedBox<GraphPattern>& right) {
  out.field("left");
  out.child(*left);
  out.field("right");
  out.child(*right);
}

void inner_pattern(Emitter& out, const NestedBox<GraphPattern>& inner) {
  out.field("inner");
  out.child(*inner);
}

void pattern_events(Emitter& out, const GraphPattern& pattern) {
  const std::string_view name = graph_pattern_kind_name(pattern.kind());
  if (const auto* call = pattern.get_if<GraphPattern::PropertyFunction>()) {
    out.tuple_begin(name);
    out.struct_begin("PropertyFunctionCall");
    out.field("iri");
    out.leaf(Leaf::OwnedText, &call->iri);
    out.field("subject_args");
    out.children(call->subject_args);
    out.field("object_args");
    out.children(call->object_args);
    out.struct_end();
    out.tuple_end();
    return;
  }
  out.struct_begin(name);
  std::visit(
      [&out](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, GraphPattern::Bgp>) {
          out.field("patterns");
          out.children(p.patterns);
        } else if constexpr (std::is_same_v<T, GraphPattern::Path>) {
          out.field("subject");
          out.child(p.subject);
          out.field("path");
          out.child(p.path);
          out.field("object");
          out.child(p.object);
        } else if constexpr (std::is_same_v<T, GraphPattern::LeftJoin>) {
          binary_pattern(out, p.left, p.right);
          out.field("expression");
          if (p.expression) {
            out.tuple_begin("Some");
            out.child(*p.expression);
            out.tuple_end();
          } else {
            out.unit("None");
          }
        } else if constexpr (requires { p.left; }) {
          binary_pattern(out, p.left, p.right);
        } else if constexpr (std::is_same_v<T, GraphPattern::Filter>) {
          out.field("expr");
          out.child(p.expr);
          inner_pattern(out, p.inner);
        } else if constexpr (std::is_same_v<T, GraphPattern::Union>) {
          out.field("arms");
          out.children(p.arms);
        } else if constexpr (std::is_same_v<T, GraphPattern::Graph>) {
          out.field("name");
          out.leaf(Leaf::NamedNodePattern, &p.name);
          inner_pattern(out, p.inner);
        } else if constexpr (std::is_same_v<T, GraphPattern::Extend>) {
          inner_pattern(out, p.inner);
          out.field("variable");
          out.leaf(Leaf::Variable, &p.variable);
          out.field("expression");
          out.child(p.expression);
        } else if constexpr (std::is_same_v<T, GraphPattern::Service>) {
          out.field("name");
          out.leaf(Leaf::NamedNodePattern, &p.name);
          inner_pattern(out, p.inner);
          out.field("silent");
          out.number(Leaf::Bool, p.silent);
        } else if constexpr (std::is_same_v<T, GraphPattern::Values>) {
          out.field("variables");
          out.leaf(Leaf::VariableList, &p.variables);
          out.field("bindings");
          out.seq_begin(p.bindings.size());
          for (const auto& row : p.bindings) {
            out.seq_begin(row.size());
            for (const auto& cell : row) {
              if (cell) {
                out.tuple_begin("Some");
                out.child(*cell);
                out.tuple_end();
              } else {
                out.unit("None");
              }
            }
            out.seq_end();
          }
          out.seq_end();
        } else if constexpr (std::is_same_v<T, GraphPattern::OrderBy>) {
          inner_pattern(out, p.inner);
          out.field("expression");
          out.children(p.expression);
        } else if constexpr (std::is_same_v<T, GraphPattern::Project>) {
          inner_pattern(out, p.inner);
          out.field("variables");
          out.leaf(Leaf::VariableList, &p.variables);
        } else if constexpr (std::is_same_v<T, GraphPattern::Slice>) {
          inner_pattern(out, p.inner);
          out.field("start");
          out.number(Leaf::U64, p.start);
          out.field("length");
          out.number(Leaf::OptionalU64, p.length.value_or(0), p.length.has_value());
        } else if constexpr (std::is_same_v<T, GraphPattern::Group>) {
          inner_pattern(out, p.inner);
          out.field("variables");
          out.leaf(Leaf::VariableList, &p.variables);
          out.field("aggregates");
          out.seq_begin(p.aggregates.size());
          for (const GroupAggregate& entry : p.aggregates) {
            out.tuple_begin("");
            out.leaf(Leaf::Variable, &entry.variable);
            out.child(entry.aggregate);
            out.tuple_end();
          }
          out.seq_end();
        } else if constexpr (std::is_same_v<T, GraphPattern::Unfold>) {
          inner_pattern(out, p.inner);
          out.field("expression");
          out.child(p.expression);
          out.field("element");
          out.leaf(Leaf::Variable, &p.element);
          out.field("companion");
          out.leaf(Leaf::OptionalVariable, &p.companion);
        } else if constexpr (std::is_same_v<T, GraphPattern::PropertyFunction>) {
          // Written above, as a tuple.
        } else {
          // Distinct, Reduced.
          inner_pattern(out, p.inner);
        }
      },
      pattern.node);
  out.struct_end();
}

void expression_events(Emitter& out, const Expression& expression) {
  out.tuple_begin(expression_kind_name(expression.kind()));
  std::visit(
      [&out](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NamedNode>) {
          out.leaf(Leaf::Iri, &e.iri);
        } else if constexpr (std::is_same_v<T, AlgebraLiteral>) {
          out.leaf(Leaf::Literal, &e);
        } else if constexpr (std::is_same_v<T, Variable>) {
          out.leaf(Leaf::Variable, &e.name);
        } else if constexpr (std::is_same_v<T, Expression::Bound>) {
          out.leaf(Leaf::Variable, &e.name);
        } else if constexpr (requires { e.operands; }) {
          out.children(e.operands);
        } else if constexpr (requires { e.left; }) {
          out.child(*e.left);
          out.child(*e.right);
        } else if constexpr (std::is_same_v<T, Expression::Arithmetic>) {
          out.child(*e.first);
          out.seq_begin(e.rest.size());
          for (const ArithmeticStep& step : e.rest) {
            out.tuple_begin("");
            out.number(Leaf::Byte, static_cast<uint8_t>(step.op));
            out.child(step.operand);
            out.tuple_end();
          }
          out.seq_end();
        } else if constexpr (std::is_same_v<T, Expression::In>) {
          out.child(*e.operand);
          out.children(e.candidates);
        } else if constexpr (requires { e.operand; }) {
          out.child(*e.operand);
        } else if constexpr (std::is_same_v<T, Expression::If>) {
          out.child(*e.condition);
          out.child(*e.then_branch);
          out.child(*e.else_branch);
        } else if constexpr (std::is_same_v<T, Expression::FunctionCall>) {
          out.leaf(Leaf::BuiltinFunction, &e.function);
          out.children(e.args);
        } else if constexpr (std::is_same_v<T, Expression::Exists>) {
          out.child(*e.pattern);
        }
      },
      expression.node);
  out.tuple_end();
}

void path_events(Emitter& out, const PropertyPath& path) {
  const std::string_view name = property_path_kind_name(path.kind());
  std::visit(
      [&out, name](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, PropertyPath::Range>) {
          out.struct_begin(name);
          out.field("inner");
          out.child(*p.inner);
          out.field("min");
          out.number(Leaf::U32, p.min);
          out.field("max");
          out.number(Leaf::OptionalU32, p.max.value_or(0), p.max.has_value());
          out.struct_end();
        } else if constexpr (std::is_same_v<T, PropertyPath::Wildcard>) {
          out.struct_begin(name);
          out.field("namespace");
          out.leaf(Leaf::OptionalIri, &p.namespace_iri);
          out.struct_end();
        } else {
          out.tuple_begin(name);
          if constexpr (std::is_same_v<T, NamedNode>) {
            out.leaf(Leaf::Iri, &p.iri);
          } else if constexpr (std::is_same_v<T, PropertyPath::NegatedPropertySet>) {
            out.leaf(Leaf::NegatedElements, &p.elements);
          } else if constexpr (requires { p.paths; }) {
            out.children(p.paths);
          } else {
            out.child(*p.inner);
          }
          out.tuple_end();
        }
      },
      path.node);
}

void triple_events(Emitter& out, const TriplePattern& triple) {
  out.struct_begin("TriplePattern");
  out.field("subject");
  out.child(triple.subject);
  out.field("predicate");
  out.leaf(Leaf::NamedNodePattern, &triple.predicate);
  out.field("object");
  out.child(triple.object);
  out.struct_end();
}

void term_events(Emitter& out, const TermPattern& term) {
  static constexpr std::string_view kNames[] = {"NamedNode", "BlankNode", "Literal", "Variable",
                                                "Triple"};
  out.tuple_begin(kNames[static_cast<size_t>(term.kind())]);
  std::visit(
      [&out](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, NamedNode>) {
          out.leaf(Leaf::Iri, &t.iri);
        } else if constexpr (std::is_same_v<T, BlankNode>) {
          out.leaf(Leaf::BlankLabel, &t.label);
        } else if constexpr (std::is_same_v<T, AlgebraLiteral>) {
          out.leaf(Leaf::Literal, &t);
        } else if constexpr (std::is_same_v<T, Variable>) {
          out.leaf(Leaf::Variable, &t.name);
        } else {
          out.child(*t);
        }
      },
      term.node);
  out.tuple_end();
}

void ground_events(Emitter& out, const GroundTerm& term) {
  static constexpr std::string_view kNames[] = {"NamedNode", "Literal", "Triple", "BlankNode"};
  out.tuple_begin(kNames[static_cast<size_t>(term.kind())]);
  std::visit(
      [&out](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, NamedNode>) {
          out.leaf(Leaf::Iri, &t.iri);
        } else if constexpr (std::is_same_v<T, AlgebraLiteral>) {
          out.leaf(Leaf::Literal, &t);
        } else if constexpr (std::is_same_v<T, BlankNode>) {
          out.leaf(Leaf::BlankLabel, &t.label);
        } else {
          const GroundTriple& triple = *t;
          out.struct_begin("GroundTriple");
          out.field("subject");
          out.child(triple.subject);
          out.field("predicate");
          out.leaf(Leaf::Iri, &triple.predicate);
          out.field("object");
          out.child(triple.object);
          out.struct_end();
        }
      },
      term.node);
  out.tuple_end();
}

void sort_events(Emitter& out, const OrderExpression& order) {
  out.tuple_begin(order.direction == OrderDirection::Asc ? "Asc" : "Desc");
  out.child(order.expression);
  out.tuple_end();
}

void aggregate_events(Emitter& out, const AggregateExpression& aggregate) {
  out.struct_begin("AggregateExpression");
  out.field("function");
  out.leaf(Leaf::AggregateFunction, &aggregate.function);
  out.field("args");
  out.children(aggregate.args);
  out.field("scalarvals");
  out.leaf(Leaf::ScalarVals, &aggregate.scalarvals);
  out.field("order_by");
  out.children(aggregate.order_by);
  out.field("distinct");
  out.number(Leaf::Bool, aggregate.distinct);
  out.struct_end();
}

template <class T>
const T& ref(const AlgebraEvent& e) {
  return *static_cast<const T*>(e.ref);
}

bool scalarvals_equal(const std::vector<ScalarVal>& a, const std::vector<ScalarVal>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || !(a[i].value == b[i].value)) return false;
  }
  return true;
}

bool leaves_equal(const AlgebraEvent& a, const AlgebraEvent& b) {
  if (a.leaf != b.leaf) return false;
  switch (a.leaf) {
    case Leaf::Variable:
    case Leaf::Iri:
    case Leaf::BlankLabel:
      return ref<SharedStr>(a) == ref<SharedStr>(b);
    case Leaf::VariableList:
      return ref<std::vector<SharedStr>>(a) == ref<std::vector<SharedStr>>(b);
    case Leaf::OptionalVariable:
    case Leaf::OptionalIri:
      return ref<std::optional<SharedStr>>(a) == ref<std::optional<SharedStr>>(b);
    case Leaf::Literal:
      return ref<AlgebraLiteral>(a) == ref<AlgebraLiteral>(b);
    case Leaf::NamedNodePattern:
      return ref<NamedNodePattern>(a) == ref<NamedNodePattern>(b);
    case Leaf::BuiltinFunction:
      return ref<BuiltinFunction>(a) == ref<BuiltinFunction>(b);
    case Leaf::AggregateFunction:
      return ref<AggregateFunction>(a) == ref<AggregateFunction>(b);
    case Leaf::Byte:
    case Leaf::Bool:
    case Leaf::U64:
    case Leaf::U32:
      return a.number == b.number;
    case Leaf::OptionalU64:
    case Leaf::OptionalU32:
      return a.present == b.present && (!a.present || a.number == b.number);
    case Leaf::OwnedText:
      return ref<std::string>(a) == ref<std::string>(b);
    case Leaf::NegatedElements:
      return ref<std::vector<NegatedPathElement>>(a) == ref<std::vector<NegatedPathElement>>(b);
    case Leaf::ScalarVals:
      return scalarvals_equal(ref<std::vector<ScalarVal>>(a), ref<std::vector<ScalarVal>>(b));
  }
  return false;
}

bool events_equal(const AlgebraEvent& a, const AlgebraEvent& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case AlgebraEventKind::StructBegin:
    case AlgebraEventKind::Field:
    case AlgebraEventKind::TupleBegin:
    case AlgebraEventKind::Unit:
      return a.name == b.name;
    case AlgebraEventKind::SeqBegin:
      return a.number == b.number;
    case AlgebraEventKind::StructEnd:
    case AlgebraEventKind::TupleEnd:
    case AlgebraEventKind::SeqEnd:
      return true;
    case AlgebraEventKind::Child:
      return false;  // two children are expanded, never compared
    case AlgebraEventKind::Leaf:
      return leaves_equal(a, b);
  }
  return false;
}

// Pushes the events of a child so that they are taken in schema order.
void expand(AlgebraEventStack& stack, const AlgebraEvent& child) {
  const size_t before = stack.size();
  algebra_event_walk_step(stack, AlgebraNodeRef::of(child.child_kind, child.ref));
  stack.reverse_top(stack.size() - before);
}

AlgebraEvent child_event(AlgebraNodeRef node) {
  AlgebraEvent e;
  e.kind = AlgebraEventKind::Child;
  e.child_kind = node.kind;
  e.ref = node.node;
  return e;
}

// ---- Debug rendering --------------------------------------------------------------------

void write_iri(lex::DebugWalkWriter& out, std::string_view iri) {
  out.write_str("<");
  out.write_str(iri);
  out.write_str(">");
}

void write_optional_text(lex::DebugWalkWriter& out, const std::optional<SharedStr>& value,
                         bool iri) {
  if (!value) {
    out.write_str("None");
    return;
  }
  out.write_str("Some(");
  if (iri) {
    write_iri(out, value->view());
  } else {
    out.write_str(variable_text(value->view()));
  }
  out.write_str(")");
}

void write_leaf(const lex::DebugEvent& debug, lex::DebugWalkWriter& out) {
  const AlgebraEvent& e = *static_cast<const AlgebraEvent*>(debug.node);
  switch (e.leaf) {
    case Leaf::Variable:
      out.write_str(variable_text(ref<SharedStr>(e).view()));
      return;
    case Leaf::VariableList: {
      out.write_str("[");
      bool first = true;
      for (const SharedStr& name : ref<std::vector<SharedStr>>(e)) {
        if (!first) out.write_str(", ");
        first = false;
        out.write_str(variable_text(name.view()));
      }
      out.write_str("]");
      return;
    }
    case Leaf::OptionalVariable:
      write_optional_text(out, ref<std::optional<SharedStr>>(e), false);
      return;
    case Leaf::Iri:
      write_iri(out, ref<SharedStr>(e).view());
      return;
    case Leaf::OptionalIri:
      write_optional_text(out, ref<std::optional<SharedStr>>(e), true);
      return;
    case Leaf::Literal:
      out.write_str(literal_text(ref<AlgebraLiteral>(e)));
      return;
    case Leaf::BlankLabel:
      out.write_str("_:");
      out.write_str(ref<SharedStr>(e).view());
      return;
    case Leaf::NamedNodePattern: {
      const auto& name = ref<NamedNodePattern>(e);
      if (name.is_variable()) {
        out.write_str(variable_text(name.text().view()));
      } else {
        write_iri(out, name.text().view());
      }
      return;
    }
    case Leaf::BuiltinFunction: {
      const auto& fn = ref<BuiltinFunction>(e);
      out.write_str(builtin_function_kind_name(fn.kind));
      if (fn.kind == BuiltinFunctionKind::Korvan) {
        out.write_str("(");
        out.write_str(korvan_function_kind_name(fn.korvan_call().fn_kind));
        out.write_str(", ");
        write_iri(out, fn.korvan_call().iri);
        out.write_str(")");
      } else if (fn.kind == BuiltinFunctionKind::Cdt) {
        out.write_str("(");
        out.write_str(cdt_function_kind_name(fn.cdt_call().fn_kind));
        out.write_str(", ");
        write_iri(out, fn.cdt_call().iri);
        out.write_str(")");
      } else if (fn.kind == BuiltinFunctionKind::Custom) {
        out.write_str("(");
        write_iri(out, fn.custom_iri().view());
        out.write_str(")");
      }
      return;
    }
    case Leaf::AggregateFunction: {
      const auto& fn = ref<AggregateFunction>(e);
      out.write_str(aggregate_function_kind_name(fn.kind));
      if (fn.kind == AggregateFunctionKind::Custom) {
        out.write_str("(");
        write_iri(out, fn.custom_iri.view());
        out.write_str(")");
      }
      return;
    }
    case Leaf::Byte: {
      static constexpr std::string_view kOps[] = {"Add", "Subtract", "Multiply", "Divide"};
      out.write_str(e.number < 4 ? kOps[e.number] : std::string_view("?"));
      return;
    }
    case Leaf::Bool:
      out.write_str(e.number != 0 ? "true" : "false");
      return;
    case Leaf::U64:
    case Leaf::U32:
      out.write_str(std::to_string(e.number));
      return;
    case Leaf::OptionalU64:
    case Leaf::OptionalU32:
      if (e.present) {
        out.write_str("Some(" + std::to_string(e.number) + ")");
      } else {
        out.write_str("None");
      }
      return;
    case Leaf::OwnedText:
      write_iri(out, ref<std::string>(e));
      return;
    case Leaf::NegatedElements: {
      out.write_str("[");
      bool first = true;
      for (const NegatedPathElement& element : ref<std::vector<NegatedPathElement>>(e)) {
        if (!first) out.write_str(", ");
        first = false;
        if (element.inverse) out.write_str("^");
        write_iri(out, element.predicate.view());
      }
      out.write_str("]");
      return;
    }
    case Leaf::ScalarVals: {
      out.write_str("[");
      bool first = true;
      for (const ScalarVal& scalar : ref<std::vector<ScalarVal>>(e)) {
        if (!first) out.write_str(", ");
        first = false;
        out.write_str(scalar.name);
        out.write_str(" = ");
        out.write_str(literal_text(scalar.value));
      }
      out.write_str("]");
      return;
    }
  }
}

}  // namespace

void pattern_event_walk_step(AlgebraEventStack& stack, const GraphPattern& pattern) {
  Emitter out(stack);
  pattern_events(out, pattern);
}

void algebra_event_walk_step(AlgebraEventStack& stack, AlgebraNodeRef node) {
  Emitter out(stack);
  switch (node.kind) {
    case AlgebraNodeKind::Pattern:
      return pattern_event_walk_step(stack, node.as<GraphPattern>());
    case AlgebraNodeKind::Expression:
      return expression_events(out, node.as<Expression>());
    case AlgebraNodeKind::PropertyPath:
      return path_events(out, node.as<PropertyPath>());
    case AlgebraNodeKind::TriplePattern:
      return triple_events(out, node.as<TriplePattern>());
    case AlgebraNodeKind::TermPattern:
      return term_events(out, node.as<TermPattern>());
    case AlgebraNodeKind::GroundTerm:
      return ground_events(out, node.as<GroundTerm>());
    case AlgebraNodeKind::SortCondition:
      return sort_events(out, node.as<OrderExpression>());
    case AlgebraNodeKind::Aggregate:
      return aggregate_events(out, node.as<AggregateExpression>());
  }
}

bool algebra_structural_eq(AlgebraNodeRef a, AlgebraNodeRef b) {
  AlgebraEventStack left;
  AlgebraEventStack right;
  left.push(child_event(a));
  right.push(child_event(b));
  for (;;) {
    std::optional<AlgebraEvent> x = left.pop();
    std::optional<AlgebraEvent> y = right.pop();
    if (!x || !y) return !x && !y;
    if (x->kind == AlgebraEventKind::Child && y->kind == AlgebraEventKind::Child) {
      // A node compared with itself is settled without reading it.
      if (x->ref == y->ref && x->child_kind == y->child_kind) continue;
      expand(left, *x);
      expand(right, *y);
      continue;
    }
    if (!events_equal(*x, *y)) return false;
  }
}

std::string algebra_debug_fmt(AlgebraNodeRef node, bool alternate) {
  std::string text;
  lex::DebugWalkWriter writer(text, alternate);
  AlgebraEventStack pending;
  pending.push(child_event(node));
  while (std::optional<AlgebraEvent> e = pending.pop()) {
    switch (e->kind) {
      case AlgebraEventKind::Child:
        expand(pending, *e);
        break;
      case AlgebraEventKind::StructBegin:
        writer.apply(lex::DebugEvent::open_struct(e->name));
        break;
      case AlgebraEventKind::Field:
        writer.apply(lex::DebugEvent::field(e->name));
        break;
      case AlgebraEventKind::StructEnd:
        writer.apply(lex::DebugEvent::close_struct());
        break;
      case AlgebraEventKind::TupleBegin:
        writer.apply(lex::DebugEvent::open_tuple(e->name));
        break;
      case AlgebraEventKind::TupleEnd:
        writer.apply(lex::DebugEvent::close_tuple());
        break;
      case AlgebraEventKind::Unit:
        writer.apply(lex::DebugEvent::raw(e->name));
        break;
      case AlgebraEventKind::SeqBegin:
        writer.apply(lex::DebugEvent::open_list());
        break;
      case AlgebraEventKind::SeqEnd:
        writer.apply(lex::DebugEvent::close_list());
        break;
      case AlgebraEventKind::Leaf:
        writer.apply(lex::DebugEvent::leaf(&write_leaf, &*e));
        break;
    }
  }
  return text;
}

}  // namespace korvan::sparql_algebra
