// The SPARQL algebra: the tree form of a SPARQL 1.2 query or update that the parser builds and
// the engine, the writers and every rewrite read.
//
// The tree is the SPARQL algebra with the syntax already desugared: group syntax becomes nested
// operator nodes, labelled blank nodes of a WHERE pattern become non-distinguished variables,
// reifying triples and annotations become triple patterns over triple terms, and the solution
// modifiers become operator nodes above the WHERE pattern.
//
// Ownership: every text is a `SharedStr` (copying shares it); every child node is owned by its
// parent alone, through a `NestedBox` or a list. Nodes are move-only: a second tree is made by
// the explicit deep copy of owned/owned_copy.h, never by accident. Releasing a tree never
// recurses (ast/release.cc), and every walk over it keeps its pending work on an explicit stack,
// so a tree of any depth is processed in bounded native stack.
//
// Each node family is a struct holding a `std::variant` named `node` whose alternatives are in
// the order of the family's kind enum; `kind()` gives that enum:
//
//   GraphPattern join = GraphPattern::Join{make_box(std::move(left)), make_box(std::move(right))};
//   if (join.kind() == GraphPatternKind::Join) {
//     const auto& j = join.as<GraphPattern::Join>();
//     const GraphPattern& l = *j.left;
//   }
//
// Leaf texts common to several families are the structs `NamedNode` (an absolute IRI),
// `BlankNode` (a label without "_:"), `Variable` (a name without "?" or "$") and
// `AlgebraLiteral`.
#ifndef KORVAN_SPARQL_ALGEBRA_AST_ALGEBRA_H_
#define KORVAN_SPARQL_ALGEBRA_AST_ALGEBRA_H_

#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "sparql-algebra/ast/functions.h"
#include "sparql-algebra/ast/nested_box.h"
#include "sparql-algebra/ast/shared_str.h"

namespace korvan::sparql_algebra {

// A family struct accepts any of its variant's alternatives.
#define KORVAN_ALGEBRA_FAMILY(Type, KindEnum)                                    \
  Type() = default;                                                              \
  template <class Alt>                                                           \
  requires(!std::same_as<std::remove_cvref_t<Alt>, Type> &&                      \
           std::constructible_from<Variant, Alt&&>) Type(Alt&& alt)              \
      : node(std::forward<Alt>(alt)) {}                                          \
  Type(Type&&) noexcept = default;                                               \
  Type& operator=(Type&&) noexcept = default;                                    \
  Type(const Type&) = delete;                                                    \
  Type& operator=(const Type&) = delete;                                         \
  KindEnum kind() const noexcept { return static_cast<KindEnum>(node.index()); } \
  template <class T>                                                             \
  bool is() const noexcept {                                                     \
    return std::holds_alternative<T>(node);                                      \
  }                                                                              \
  template <class T>                                                             \
  const T* get_if() const noexcept {                                             \
    return std::get_if<T>(&node);                                                \
  }                                                                              \
  template <class T>                                                             \
  T* get_if() noexcept {                                                         \
    return std::get_if<T>(&node);                                                \
  }                                                                              \
  template <class T>                                                             \
  const T& as() const {                                                          \
    return std::get<T>(node);                                                    \
  }                                                                              \
  template <class T>                                                             \
  T& as() {                                                                      \
    return std::get<T>(node);                                                    \
  }

// ---- Node kinds ---------------------------------------------------------------------------

// The eight kinds of node that the walks over the algebra tell apart, numbered as the copier,
// the release walk and the event walk number them.
enum class AlgebraNodeKind : uint8_t {
  Pattern = 0,
  Expression = 1,
  PropertyPath = 2,
  TriplePattern = 3,
  TermPattern = 4,
  GroundTerm = 5,
  SortCondition = 6,
  Aggregate = 7,
};

// ---- Leaf texts ---------------------------------------------------------------------------

struct NamedNode {
  SharedStr iri;
  friend bool operator==(const NamedNode&, const NamedNode&) = default;
};
struct BlankNode {
  SharedStr label;
  friend bool operator==(const BlankNode&, const BlankNode&) = default;
};
struct Variable {
  SharedStr name;
  friend bool operator==(const Variable&, const Variable&) = default;
};

enum class BaseDirection : uint8_t { Ltr, Rtl };

// A literal: lexical form, absolute datatype IRI (always present: xsd:string for a simple
// literal, rdf:langString or rdf:dirLangString for a language-tagged one), the language tag, and
// the base direction (absent unless there is a language tag).
struct AlgebraLiteral {
  SharedStr value;
  SharedStr datatype;
  std::optional<SharedStr> language;
  std::optional<BaseDirection> direction;
  friend bool operator==(const AlgebraLiteral&, const AlgebraLiteral&) = default;
};

// A non-distinguished variable stands for a blank node of a query pattern: its name begins with
// the four bytes NUL 'b' 'g' 'p', so no query text can name it.
inline constexpr std::string_view kNonDistinguishedPrefix{"\0bgp", 4};
inline bool is_non_distinguished(std::string_view name) {
  return name.starts_with(kNonDistinguishedPrefix);
}

// The parser's own hidden variables, followed by a number: the value of an aggregate and of a
// GROUP BY expression. The leading NUL keeps them apart from every name a query can write.
inline constexpr std::string_view kHiddenAggregatePrefix{"\0korvan_agg_", 12};
inline constexpr std::string_view kHiddenGroupPrefix{"\0korvan_group_", 14};

// ---- Term positions -----------------------------------------------------------------------

enum class NamedNodePatternKind : uint8_t { NamedNode, Variable };

// A position that holds an IRI or a variable: a predicate, the name of GRAPH or SERVICE, a
// DESCRIBE target, the graph of a template quad.
struct NamedNodePattern {
  using Variant = std::variant<NamedNode, Variable>;
  Variant node;
  NamedNodePattern() = default;
  template <class Alt>
  requires(!std::same_as<std::remove_cvref_t<Alt>, NamedNodePattern> &&
           std::constructible_from<Variant, Alt&&>) NamedNodePattern(Alt&& alt)
      : node(std::forward<Alt>(alt)) {}
  NamedNodePatternKind kind() const noexcept {
    return static_cast<NamedNodePatternKind>(node.index());
  }
  bool is_variable() const noexcept { return node.index() == 1; }
  // The IRI or the variable name.
  const SharedStr& text() const noexcept {
    return node.index() == 0 ? std::get<0>(node).iri : std::get<1>(node).name;
  }
  friend bool operator==(const NamedNodePattern&, const NamedNodePattern&) = default;
};

struct TriplePattern;

enum class TermPatternKind : uint8_t { NamedNode, BlankNode, Literal, Variable, Triple };

// The subject or object of a triple pattern. `Triple` is a triple term `<<( s p o )>>`; triple
// terms nest to any depth.
struct TermPattern {
  using Triple = NestedBox<TriplePattern>;
  using Variant = std::variant<NamedNode, BlankNode, AlgebraLiteral, Variable, Triple>;
  Variant node;
  KORVAN_ALGEBRA_FAMILY(TermPattern, TermPatternKind)
  ~TermPattern() = default;
};

struct TriplePattern {
  TermPattern subject;
  NamedNodePattern predicate;
  TermPattern object;
};

// One triple of a CONSTRUCT template or of update data and templates: a triple pattern and the
// graph it was written in (absent for the default graph).
struct QuadPattern {
  TriplePattern triple;
  std::optional<NamedNodePattern> graph;
};

// ---- Constant terms -----------------------------------------------------------------------

struct GroundTriple;

enum class GroundTermKind : uint8_t { NamedNode, Literal, Triple, BlankNode };

// A constant: a VALUES cell, a part of a ground triple term. `BlankNode` serves rewrites that bind
// a blank node as a constant.
struct GroundTerm {
  using Triple = NestedBox<GroundTriple>;
  using Variant = std::variant<NamedNode, AlgebraLiteral, Triple, BlankNode>;
  Variant node;
  KORVAN_ALGEBRA_FAMILY(GroundTerm, GroundTermKind)
  ~GroundTerm() = default;
};

struct GroundTriple {
  GroundTerm subject;
  SharedStr predicate;  // an IRI
  GroundTerm object;
};

// ---- Property paths -----------------------------------------------------------------------

enum class PropertyPathKind : uint8_t {
  NamedNode,
  Reverse,
  Sequence,
  Alternative,
  ZeroOrMore,
  OneOrMore,
  ZeroOrOne,
  NegatedPropertySet,
  Range,
  Wildcard,
};

struct NegatedPathElement {
  bool inverse = false;  // written with `^`
  SharedStr predicate;   // an IRI
  friend bool operator==(const NegatedPathElement&, const NegatedPathElement&) = default;
};

struct PropertyPath {
  template <int K>
  struct Unary {
    NestedBox<PropertyPath> inner;
  };
  template <int K>
  struct List {
    std::vector<PropertyPath> paths;
  };
  using Reverse = Unary<1>;     // ^p
  using Sequence = List<2>;     // p1 / p2 / ...
  using Alternative = List<3>;  // p1 | p2 | ...
  using ZeroOrMore = Unary<4>;  // p*
  using OneOrMore = Unary<5>;   // p+
  using ZeroOrOne = Unary<6>;   // p?
  struct NegatedPropertySet {   // !p, !^p, !(p1 | ^p2 | ...)
    std::vector<NegatedPathElement> elements;
  };
  struct Range {  // p{n}, p{n,m}, p{n,}
    NestedBox<PropertyPath> inner;
    uint32_t min = 0;
    std::optional<uint32_t> max;
  };
  struct Wildcard {  // any predicate, or any in one namespace
    std::optional<SharedStr> namespace_iri;
  };
  using Variant = std::variant<NamedNode, Reverse, Sequence, Alternative, ZeroOrMore, OneOrMore,
                               ZeroOrOne, NegatedPropertySet, Range, Wildcard>;
  Variant node;
  KORVAN_ALGEBRA_FAMILY(PropertyPath, PropertyPathKind)
  // Releases the children with the release walk, never by recursion.
  ~PropertyPath();
};

// ---- Functions ----------------------------------------------------------------------------

struct KorvanCall {
  KorvanFunctionKind fn_kind = KorvanFunctionKind::HeldIn;
  std::string iri;  // the function's IRI as written
  friend bool operator==(const KorvanCall&, const KorvanCall&) = default;
};

struct CdtCall {
  CdtFunctionKind fn_kind = CdtFunctionKind::ListConstructor;
  std::string iri;  // the function's IRI as written
  friend bool operator==(const CdtCall&, const CdtCall&) = default;
};

// The function of a call: a built-in without payload, or `Korvan`, `Cdt` or `Custom` with theirs.
struct BuiltinFunction {
  BuiltinFunctionKind kind = BuiltinFunctionKind::Str;
  std::variant<std::monostate, KorvanCall, CdtCall, SharedStr> payload;

  static BuiltinFunction builtin(BuiltinFunctionKind kind) { return {kind, std::monostate{}}; }
  static BuiltinFunction korvan(KorvanFunctionKind fn, std::string iri) {
    return {BuiltinFunctionKind::Korvan, KorvanCall{fn, std::move(iri)}};
  }
  static BuiltinFunction cdt(CdtFunctionKind fn, std::string iri) {
    return {BuiltinFunctionKind::Cdt, CdtCall{fn, std::move(iri)}};
  }
  static BuiltinFunction custom(SharedStr iri) {
    return {BuiltinFunctionKind::Custom, std::move(iri)};
  }

  // The payloads; each requires the matching kind.
  const KorvanCall& korvan_call() const { return std::get<KorvanCall>(payload); }
  const CdtCall& cdt_call() const { return std::get<CdtCall>(payload); }
  const SharedStr& custom_iri() const { return std::get<SharedStr>(payload); }

  friend bool operator==(const BuiltinFunction&, const BuiltinFunction&) = default;
};

struct AggregateFunction {
  AggregateFunctionKind kind = AggregateFunctionKind::Count;
  SharedStr custom_iri;  // `Custom` only

  friend bool operator==(const AggregateFunction&, const AggregateFunction&) = default;
};

// ---- Expressions --------------------------------------------------------------------------

enum class ExpressionKind : uint8_t {
  NamedNode,
  Literal,
  Variable,
  Bound,
  Or,
  And,
  Equal,
  SameTerm,
  Greater,
  GreaterOrEqual,
  Less,
  LessOrEqual,
  Arithmetic,
  UnaryPlus,
  UnaryMinus,
  Not,
  In,
  If,
  Coalesce,
  FunctionCall,
  Exists,
};

enum class ArithmeticOp : uint8_t { Add = 0, Subtract = 1, Multiply = 2, Divide = 3 };

struct GraphPattern;
struct ArithmeticStep;

// An expression. There is no variant for `!=`, NOT IN or NOT EXISTS: they are `Not` of `Equal`,
// `In` and `Exists`.
struct Expression {
  struct Bound {
    SharedStr name;  // BOUND(?name)
  };
  template <int K>
  struct Nary {
    std::vector<Expression> operands;
  };
  template <int K>
  struct Binary {
    NestedBox<Expression> left;
    NestedBox<Expression> right;
  };
  template <int K>
  struct Unary {
    NestedBox<Expression> operand;
  };
  using Or = Nary<4>;
  using And = Nary<5>;
  using Equal = Binary<6>;
  using SameTerm = Binary<7>;
  using Greater = Binary<8>;
  using GreaterOrEqual = Binary<9>;
  using Less = Binary<10>;
  using LessOrEqual = Binary<11>;
  // `first`, then each step's operator and operand, applied left to right.
  struct Arithmetic {
    NestedBox<Expression> first;
    std::vector<ArithmeticStep> rest;
  };
  using UnaryPlus = Unary<13>;
  using UnaryMinus = Unary<14>;
  using Not = Unary<15>;
  struct In {
    NestedBox<Expression> operand;
    std::vector<Expression> candidates;
  };
  struct If {
    NestedBox<Expression> condition;
    NestedBox<Expression> then_branch;
    NestedBox<Expression> else_branch;
  };
  using Coalesce = Nary<18>;
  struct FunctionCall {
    BuiltinFunction function;
    std::vector<Expression> args;
  };
  struct Exists {
    NestedBox<GraphPattern> pattern;
  };

  using Variant = std::variant<NamedNode, AlgebraLiteral, Variable, Bound, Or, And, Equal, SameTerm,
                               Greater, GreaterOrEqual, Less, LessOrEqual, Arithmetic, UnaryPlus,
                               UnaryMinus, Not, In, If, Coalesce, FunctionCall, Exists>;
  Variant node;
  KORVAN_ALGEBRA_FAMILY(Expression, ExpressionKind)
  // Releases the children with the release walk, never by recursion.
  ~Expression();
};

struct ArithmeticStep {
  ArithmeticOp op = ArithmeticOp::Add;
  Expression operand;
};

enum class OrderDirection : uint8_t { Asc = 0, Desc = 1 };

// A sort condition of ORDER BY (and of FOLD): ORDER BY ?x without ASC or DESC is `Asc`.
struct OrderExpression {
  OrderDirection direction = OrderDirection::Asc;
  Expression expression;
};

// A named literal parameter of an aggregate call (GROUP_CONCAT's SEPARATOR is "separator").
struct ScalarVal {
  std::string name;
  AlgebraLiteral value;
};

// Why `AggregateExpression::create` refused its parts, in the order the checks run.
struct AggregateBuildError {
  enum class Kind : uint8_t { Arity, Scalarval, OrderBy };
  Kind kind = Kind::Arity;
  AggregateFunction function;
  uint64_t supplied = 0;  // Arity: the number of arguments given
  std::string key;        // Scalarval: the first scalar value not admitted
};

// The Debug rendering of an aggregate function: its variant name; `Custom` followed by the
// quoted IRI in parentheses.
std::string aggregate_function_debug(const AggregateFunction& function);

// "{function} accepts {phrase}; got {n}", "{function} does not admit a scalarval named {key}" or
// "only FOLD accepts an ORDER BY clause inside the aggregate call; {function} does not".
std::string aggregate_build_error_message(const AggregateBuildError& error);

struct AggregateExpression {
  AggregateFunction function;
  std::vector<Expression> args;  // empty for COUNT(*)
  std::vector<ScalarVal> scalarvals;
  std::vector<OrderExpression> order_by;  // FOLD only
  bool distinct = false;

  // The one validating constructor: arity by function (Count 0 or 1, Sum to GroupConcat exactly
  // 1, Fold 1 or 2, Custom at least 1), then scalar values (any for Custom, only "separator" for
  // GroupConcat, none otherwise), then order (FOLD only).
  [[nodiscard]] static std::expected<AggregateExpression, AggregateBuildError> create(
      AggregateFunction function, std::vector<Expression> args, std::vector<ScalarVal> scalarvals,
      std::vector<OrderExpression> order_by, bool distinct);
};

// ---- Graph patterns -----------------------------------------------------------------------

enum class GraphPatternKind : uint8_t {
  Bgp,
  Path,
  Join,
  LeftJoin,
  Lateral,
  Filter,
  Union,
  Graph,
  Extend,
  Minus,
  Service,
  Values,
  OrderBy,
  Project,
  Distinct,
  Reduced,
  Slice,
  Group,
  PropertyFunction,
  Unfold,
};
inline constexpr int kGraphPatternKindCount = 20;

// A triple pattern whose predicate names a property function, with its argument lists.
struct PropertyFunctionCall {
  std::string iri;
  std::vector<TermPattern> subject_args;
  std::vector<TermPattern> object_args;
};

// One aggregate of a `Group`: the variable it binds and the aggregate call.
struct GroupAggregate {
  SharedStr variable;
  AggregateExpression aggregate;
};

struct GraphPattern {
  template <int K>
  struct Binary {
    NestedBox<GraphPattern> left;
    NestedBox<GraphPattern> right;
  };
  template <int K>
  struct Unary {
    NestedBox<GraphPattern> inner;
  };

  struct Bgp {
    std::vector<TriplePattern> patterns;
  };
  struct Path {
    TermPattern subject;
    PropertyPath path;
    TermPattern object;
  };
  using Join = Binary<2>;
  struct LeftJoin {  // OPTIONAL, with the filter condition of the optional side
    NestedBox<GraphPattern> left;
    NestedBox<GraphPattern> right;
    std::optional<Expression> expression;
  };
  using Lateral = Binary<4>;
  struct Filter {  // FILTER, HAVING
    Expression expr;
    NestedBox<GraphPattern> inner;
  };
  struct Union {
    std::vector<GraphPattern> arms;
  };
  struct Graph {
    NamedNodePattern name;
    NestedBox<GraphPattern> inner;
  };
  struct Extend {  // BIND, (expr AS ?v)
    NestedBox<GraphPattern> inner;
    SharedStr variable;
    Expression expression;
  };
  using Minus = Binary<9>;
  struct Service {
    NamedNodePattern name;
    NestedBox<GraphPattern> inner;
    bool silent = false;
  };
  struct Values {  // an absent cell is UNDEF
    std::vector<SharedStr> variables;
    std::vector<std::vector<std::optional<GroundTerm>>> bindings;
  };
  struct OrderBy {
    NestedBox<GraphPattern> inner;
    std::vector<OrderExpression> expression;
  };
  struct Project {
    NestedBox<GraphPattern> inner;
    std::vector<SharedStr> variables;
  };
  using Distinct = Unary<14>;
  using Reduced = Unary<15>;
  struct Slice {  // OFFSET start, LIMIT length
    NestedBox<GraphPattern> inner;
    uint64_t start = 0;
    std::optional<uint64_t> length;
  };
  struct Group {  // GROUP BY keys and the aggregates of the query level
    NestedBox<GraphPattern> inner;
    std::vector<SharedStr> variables;
    std::vector<GroupAggregate> aggregates;
  };
  using PropertyFunction = PropertyFunctionCall;
  struct Unfold {  // UNFOLD(expr AS ?element [, ?companion])
    NestedBox<GraphPattern> inner;
    Expression expression;
    SharedStr element;
    std::optional<SharedStr> companion;
  };

  using Variant = std::variant<Bgp, Path, Join, LeftJoin, Lateral, Filter, Union, Graph, Extend,
                               Minus, Service, Values, OrderBy, Project, Distinct, Reduced, Slice,
                               Group, PropertyFunction, Unfold>;
  Variant node;
  KORVAN_ALGEBRA_FAMILY(GraphPattern, GraphPatternKind)
  // Releases the children with the release walk, never by recursion.
  ~GraphPattern();
};

// The name of a pattern variant ("LeftJoin"), also the name of the engine's plan-node kinds.
std::string_view graph_pattern_kind_name(GraphPatternKind kind);
std::string_view expression_kind_name(ExpressionKind kind);
std::string_view property_path_kind_name(PropertyPathKind kind);

// ---- Any node -----------------------------------------------------------------------------

// One owned node of any of the eight kinds; the variant index is its `AlgebraNodeKind`.
struct AlgebraNode {
  using Variant = std::variant<GraphPattern, Expression, PropertyPath, TriplePattern, TermPattern,
                               GroundTerm, OrderExpression, AggregateExpression>;
  Variant node;
  KORVAN_ALGEBRA_FAMILY(AlgebraNode, AlgebraNodeKind)
  ~AlgebraNode() = default;
};

// A reference to a node of a given kind, for the walks that handle every kind.
struct AlgebraNodeRef {
  AlgebraNodeKind kind;
  const void* node;

  AlgebraNodeRef(const GraphPattern& n) : kind(AlgebraNodeKind::Pattern), node(&n) {}
  AlgebraNodeRef(const Expression& n) : kind(AlgebraNodeKind::Expression), node(&n) {}
  AlgebraNodeRef(const PropertyPath& n) : kind(AlgebraNodeKind::PropertyPath), node(&n) {}
  AlgebraNodeRef(const TriplePattern& n) : kind(AlgebraNodeKind::TriplePattern), node(&n) {}
  AlgebraNodeRef(const TermPattern& n) : kind(AlgebraNodeKind::TermPattern), node(&n) {}
  AlgebraNodeRef(const GroundTerm& n) : kind(AlgebraNodeKind::GroundTerm), node(&n) {}
  AlgebraNodeRef(const OrderExpression& n) : kind(AlgebraNodeKind::SortCondition), node(&n) {}
  AlgebraNodeRef(const AggregateExpression& n) : kind(AlgebraNodeKind::Aggregate), node(&n) {}
  // The node held by an owned node.
  explicit AlgebraNodeRef(const AlgebraNode& n);
  // A node given by its kind and address; `node` must be a node of that kind.
  static AlgebraNodeRef of(AlgebraNodeKind kind, const void* node) {
    return AlgebraNodeRef(kind, node);
  }

  template <class T>
  const T& as() const {
    return *static_cast<const T*>(node);
  }

 private:
  AlgebraNodeRef(AlgebraNodeKind k, const void* n) : kind(k), node(n) {}
};

// ---- Queries ------------------------------------------------------------------------------

// The VERSION declaration: absent, "1.2", "1.2-basic", or any other text kept as written.
struct VersionDecl {
  enum class Kind : uint8_t { Absent, V1_2, V1_2Basic, Other };
  Kind kind = Kind::Absent;
  std::string other;  // `Other` only

  // The recognised forms are named by their texts; any other text is `Other`.
  static VersionDecl from_text(std::string_view text);
  // "", "1.2", "1.2-basic" or the other text.
  std::string_view text() const;
  friend bool operator==(const VersionDecl&, const VersionDecl&) = default;
};

// FROM (default_graphs) and FROM NAMED (named_graphs) IRIs in order; both empty without a
// dataset clause.
struct QueryDataset {
  std::vector<SharedStr> default_graphs;
  std::vector<SharedStr> named_graphs;
  bool empty() const { return default_graphs.empty() && named_graphs.empty(); }
};

enum class QueryForm : uint8_t { Select, Construct, Describe, Ask };

// A query. The projection and solution modifiers of a SELECT are operator nodes inside
// `pattern`; `construct_template` is used by CONSTRUCT only and `describe_targets` by DESCRIBE
// only (empty for DESCRIBE *). `base_iri` is the base in force where the form is read.
struct Query {
  QueryForm form = QueryForm::Select;
  std::vector<QuadPattern> construct_template;
  std::vector<NamedNodePattern> describe_targets;
  QueryDataset dataset;
  GraphPattern pattern;
  std::optional<SharedStr> base_iri;
  VersionDecl version;
};

// ---- Updates ------------------------------------------------------------------------------

// The graph operand of CLEAR and DROP, and the source and destination of ADD, MOVE, COPY, LOAD.
struct GraphTarget {
  enum class Kind : uint8_t { Default, Graph, Named, All };
  Kind kind = Kind::Default;
  SharedStr iri;  // `Graph` only
  friend bool operator==(const GraphTarget&, const GraphTarget&) = default;
};

enum class UpdateOperationKind : uint8_t {
  InsertData,
  DeleteData,
  DeleteInsert,
  Load,
  Clear,
  Drop,
  Create,
  Add,
  Move,
  Copy,
};

struct UpdateOperation {
  template <int K>
  struct Data {
    std::vector<QuadPattern> data;
  };
  template <int K>
  struct GraphTransfer {
    GraphTarget from;
    GraphTarget to;
    bool silent = false;
  };
  template <int K>
  struct GraphClear {
    GraphTarget target;
    bool silent = false;
  };
  struct UsingClause {
    bool named = false;  // USING NAMED
    SharedStr iri;
  };
  using InsertData = Data<0>;
  using DeleteData = Data<1>;
  struct DeleteInsert {
    std::vector<QuadPattern> delete_template;
    std::vector<QuadPattern> insert_template;
    std::vector<UsingClause> using_clauses;
    NestedBox<GraphPattern> pattern;
    std::optional<SharedStr> with;
  };
  struct Load {
    bool silent = false;
    SharedStr source;
    GraphTarget destination;
  };
  using Clear = GraphClear<4>;
  using Drop = GraphClear<5>;
  struct Create {
    SharedStr graph;
    bool silent = false;
  };
  using Add = GraphTransfer<7>;
  using Move = GraphTransfer<8>;
  using Copy = GraphTransfer<9>;

  using Variant = std::variant<InsertData, DeleteData, DeleteInsert, Load, Clear, Drop, Create, Add,
                               Move, Copy>;
  Variant node;
  KORVAN_ALGEBRA_FAMILY(UpdateOperation, UpdateOperationKind)
  ~UpdateOperation() = default;
};

// One update request: its operations in execution order, its VERSION and its base IRI.
struct Update {
  std::vector<UpdateOperation> operations;
  VersionDecl version;
  std::optional<SharedStr> base_iri;
};

#undef KORVAN_ALGEBRA_FAMILY

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_AST_ALGEBRA_H_
