// Structural equality of algebra nodes, and the event walk behind it.
//
// Each node is flattened into a stream of events: variant and field names, leaf values, list
// boundaries and references to children still to be expanded. Two nodes are equal exactly when
// their streams are equal; the comparison expands children only when it reaches them, so it stops
// at the first difference, and it keeps its pending events on explicit stacks, so trees of any
// depth compare in bounded native stack. Order matters everywhere (`Join(a, b)` differs from
// `Join(b, a)`); strings compare by bytes.
//
//   algebra_structural_eq(query_a.pattern, query_b.pattern);
//   algebra_debug_fmt(pattern);  // "Join { left: Bgp { patterns: [] }, right: ... }"
//
// The same events drive `algebra_debug_fmt`, a text rendering for diagnostics and tests: variant
// and field names as written in the algebra types, IRIs in angle brackets, variables and
// literals in their text forms (ast/text_form.h).
#ifndef KORVAN_SPARQL_ALGEBRA_WALK_STRUCTURAL_EQ_H_
#define KORVAN_SPARQL_ALGEBRA_WALK_STRUCTURAL_EQ_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lex/small_vector.h"
#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_algebra {

enum class AlgebraEventKind : uint8_t {
  StructBegin,  // name
  Field,        // name
  StructEnd,
  TupleBegin,  // name, possibly empty
  TupleEnd,
  Unit,      // name ("None")
  SeqBegin,  // number: the item count
  SeqEnd,
  Child,  // child_kind and ref: a node still to be expanded
  Leaf,   // leaf and its value (ref, or number and present)
};

enum class AlgebraLeafKind : uint8_t {
  Variable,           // ref: SharedStr
  VariableList,       // ref: std::vector<SharedStr>
  OptionalVariable,   // ref: std::optional<SharedStr>
  Iri,                // ref: SharedStr
  OptionalIri,        // ref: std::optional<SharedStr>
  Literal,            // ref: AlgebraLiteral
  BlankLabel,         // ref: SharedStr
  NamedNodePattern,   // ref: NamedNodePattern
  BuiltinFunction,    // ref: BuiltinFunction
  AggregateFunction,  // ref: AggregateFunction
  Byte,               // number (an ArithmeticOp)
  Bool,               // number
  U64,                // number
  OptionalU64,        // number, present
  U32,                // number
  OptionalU32,        // number, present
  OwnedText,          // ref: std::string
  NegatedElements,    // ref: std::vector<NegatedPathElement>
  ScalarVals,         // ref: std::vector<ScalarVal>
};

struct AlgebraEvent {
  AlgebraEventKind kind = AlgebraEventKind::StructEnd;
  AlgebraLeafKind leaf = AlgebraLeafKind::Bool;
  AlgebraNodeKind child_kind = AlgebraNodeKind::Pattern;
  bool present = false;
  std::string_view name;
  const void* ref = nullptr;
  uint64_t number = 0;
};

// The pending events of one walk: 48 inline, the rest on the heap.
class AlgebraEventStack {
 public:
  void push(const AlgebraEvent& event) { events_.push_back(event); }
  std::optional<AlgebraEvent> pop() {
    if (events_.empty()) return std::nullopt;
    AlgebraEvent top = events_.back();
    events_.pop_back();
    return top;
  }
  size_t size() const { return events_.size(); }
  // Reverses the order of the last `n` events pushed.
  void reverse_top(size_t n);

 private:
  lex::SmallVector<AlgebraEvent, 48> events_;
};

// Pushes the events of one node in schema order; its children are pushed as `Child` events.
void algebra_event_walk_step(AlgebraEventStack& stack, AlgebraNodeRef node);
void pattern_event_walk_step(AlgebraEventStack& stack, const GraphPattern& pattern);

// True when the two nodes, of any kinds, have equal event streams.
bool algebra_structural_eq(AlgebraNodeRef a, AlgebraNodeRef b);

// The rendering of `node`: compact, or one field per line with `alternate`.
std::string algebra_debug_fmt(AlgebraNodeRef node, bool alternate = false);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_WALK_STRUCTURAL_EQ_H_
