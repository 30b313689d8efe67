// The state and productions of one SPARQL parse.
//
// A `Parser` owns everything one parse reads and builds: the token list and cursor, the
// prologue's prefixes, base and version, the counters of invented names, the parse-wide variable
// scope, and the stacks of the parser machine. Its productions are spread over the files of
// parser/ by topic (prologue and query forms, terms, paths, triples, VALUES, the machine and its
// expression, group, SELECT, modifier and aggregate productions); none of them recurses.
//
// The machine: every production that nests without bound runs as steps of one loop
// (`run_machine`). A production pushes a frame and yields the step that reads its inner part; a
// finished production yields `Return` with its value, which the loop hands to the frame below.
#ifndef KORVAN_SPARQL_ALGEBRA_PARSER_INTERNAL_PARSER_H_
#define KORVAN_SPARQL_ALGEBRA_PARSER_INTERNAL_PARSER_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "hash/flat_hash_map.h"
#include "iri/base_scope.h"
#include "sparql-algebra/ast/algebra.h"
#include "sparql-algebra/parser/query_parser.h"
#include "sparql-algebra/sparql_parse_error.h"
#include "sparql-algebra/sparql_tokenizer.h"

namespace korvan::sparql_algebra::internal {

template <class T>
using Result = std::expected<T, SparqlParseError>;

inline constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
inline constexpr std::string_view kRdfFirst = "http://www.w3.org/1999/02/22-rdf-syntax-ns#first";
inline constexpr std::string_view kRdfRest = "http://www.w3.org/1999/02/22-rdf-syntax-ns#rest";
inline constexpr std::string_view kRdfNil = "http://www.w3.org/1999/02/22-rdf-syntax-ns#nil";
inline constexpr std::string_view kRdfReifies =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies";
inline constexpr std::string_view kRdfLangString =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";
inline constexpr std::string_view kRdfDirLangString =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#dirLangString";
inline constexpr std::string_view kXsdString = "http://www.w3.org/2001/XMLSchema#string";
inline constexpr std::string_view kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";
inline constexpr std::string_view kXsdDecimal = "http://www.w3.org/2001/XMLSchema#decimal";
inline constexpr std::string_view kXsdDouble = "http://www.w3.org/2001/XMLSchema#double";
inline constexpr std::string_view kXsdBoolean = "http://www.w3.org/2001/XMLSchema#boolean";

inline constexpr std::string_view kAggregateOutsideContext =
    "aggregate outside GROUP BY / SELECT / HAVING context";
inline constexpr std::string_view kAggregateInThisPosition = "aggregate in this position";
inline constexpr std::string_view kEmptyBrackets =
    "`[` `]` with nothing between them is not a blank-node property list (which requires at "
    "least one predicate-object pair) and not an anonymous blank node (`ANON` admits only "
    "whitespace between its brackets, and a comment is not whitespace)";

// The hidden variables the parser invents begin with a NUL byte, which no query text can write,
// so they never clash with a variable of the query (the aggregate and GROUP BY ones are in
// ast/algebra.h). The variable that stands for blank node `_:L` of a translated path: "\0bgpblank:"
// + L.
inline constexpr std::string_view kSharedBlankPrefix{"\0bgpblank:", 10};

// The pair (hidden variable, aggregate) for each aggregate call of an expression.
using AggregateList = std::vector<GroupAggregate>;

// ---- Values that finished productions return -----------------------------------------------

struct ExpressionValue {
  Expression expression;
  AggregateList aggregates;
};

struct GroupValue {
  std::vector<SharedStr> names;  // in-scope variables, first appearance first
  GraphPattern pattern;
  bool binds_values = false;  // holds a BIND, UNFOLD or VALUES (not through MINUS)
  size_t filter_count = 0;    // the FILTERs of this group, wrapped outermost around `pattern`
};

struct QueryValue {
  Query query;
  bool binds_values = false;
};

struct SolutionModifiers {
  std::optional<uint64_t> limit;
  std::optional<uint64_t> offset;
  std::vector<SharedStr> group_variables;
  std::vector<std::pair<SharedStr, Expression>> group_expressions;
  std::vector<Expression> having;
  std::vector<OrderExpression> order;
  AggregateList aggregates;

  bool any() const {
    return limit || offset || !group_variables.empty() || !group_expressions.empty() ||
           !having.empty() || !order.empty() || !aggregates.empty();
  }
};

using ParseValue = std::variant<ExpressionValue, GroupValue, QueryValue, SolutionModifiers>;

// ---- Machine steps and frames -----------------------------------------------------------

struct Step {
  enum class Kind : uint8_t { StartExpression, AfterOperand, Return, ReadGroupElements, OpenGroup };
  Kind kind = Kind::StartExpression;
  Expression operand;  // AfterOperand
  bool relational_closed = false;
  std::optional<ParseValue> value;  // Return

  static Step start() { return Step{}; }
  static Step after(Expression operand, bool relational_closed = false) {
    Step s;
    s.kind = Kind::AfterOperand;
    s.operand = std::move(operand);
    s.relational_closed = relational_closed;
    return s;
  }
  static Step ret(ParseValue value) {
    Step s;
    s.kind = Kind::Return;
    s.value = std::move(value);
    return s;
  }
  static Step read_group() {
    Step s;
    s.kind = Kind::ReadGroupElements;
    return s;
  }
  static Step open_group() {
    Step s;
    s.kind = Kind::OpenGroup;
    return s;
  }
};

enum class AggregatePolicy : uint8_t { Inherit, Refuse, Collect };
enum class UnaryOperator : uint8_t { Not, Plus, Minus };
enum class BinaryOperator : uint8_t {
  Add,
  Subtract,
  Multiply,
  Divide,
  Or,
  And,
  Equal,
  NotEqual,
  Less,
  Greater,
  LessOrEqual,
  GreaterOrEqual,
};

// A call whose arguments are being read.
struct PendingCall {
  enum class Kind : uint8_t { Cdt, Iri, If, Coalesce, SameTerm, Builtin };
  Kind kind = Kind::Builtin;
  BuiltinFunction function;
  uint64_t start = 0;  // where the call began (the offset an arity error reports)
};

enum class GroupBodiedKind : uint8_t {
  Service,
  NestedGroup,
  Optional,
  Lateral,
  Minus,
  Graph,
  Filter,
  Bind,
  Unfold,
};

namespace frame {
struct Activation {
  AggregatePolicy policy = AggregatePolicy::Inherit;
  std::string_view refusal;
  bool single_primary = false;
};
struct PendingUnary {
  UnaryOperator op;
};
struct PendingBinary {
  Expression left;
  BinaryOperator op;
};
struct Paren {};
struct CallArguments {
  PendingCall call;
  std::vector<Expression> args;
};
struct InList {
  std::vector<Expression> items;
  Expression left;
  bool negated = false;
};
struct TripleTerm {
  std::vector<Expression> parts;
};
struct AggregateCall {
  AggregateFunctionKind function;
  bool distinct = false;
  bool saved_inside_aggregate = false;
};
struct CustomAggregate {
  SharedStr iri;
  std::vector<Expression> args;
  bool distinct = false;
  bool saved_inside_aggregate = false;
};
struct Fold {
  enum class Reading : uint8_t { Argument, Plain, Asc, Desc };
  std::vector<Expression> args;
  std::vector<OrderExpression> order;
  bool distinct = false;
  bool saved_inside_aggregate = false;
  Reading reading = Reading::Argument;
};
struct ExistsGroup {
  uint64_t start = 0;
  bool negated = false;
};
struct BracketedConstraint {};
struct SubSelect {};
struct GroupBodied {
  GroupBodiedKind kind;
  NamedNodePattern name;  // Graph, Service
  bool silent = false;    // Service
  uint64_t lateral_offset = 0;
};
struct SelectClause {
  uint8_t stage = 0;  // 0 after a projection expression, 1 after WHERE, 2 after the modifiers
};
struct ModifierCondition {
  // 0 GROUP BY (…), 1 GROUP BY call, 2 HAVING (…), 3 HAVING call, 4 ASC(, 5 DESC(, 6 plain
  uint8_t sub_kind = 0;
};
}  // namespace frame

using Frame = std::variant<frame::Activation, frame::PendingUnary, frame::PendingBinary,
                           frame::Paren, frame::CallArguments, frame::InList, frame::TripleTerm,
                           frame::AggregateCall, frame::CustomAggregate, frame::Fold,
                           frame::ExistsGroup, frame::BracketedConstraint, frame::SubSelect,
                           frame::GroupBodied, frame::SelectClause, frame::ModifierCondition>;

// ---- Group, SELECT and modifier records ------------------------------------------------

struct GroupBuilder {
  std::optional<uint64_t> triples_block_number;
  std::vector<Expression> filters;
  std::vector<SharedStr> names;
  hash::FlatHashSet<std::string> name_map;
  std::optional<GroupValue> pending_union;
  GraphPattern pattern = GraphPattern::Bgp{};
  bool binds_values = false;
};

// An EXISTS inside a SELECT projection, checked once the SELECT is complete.
struct DeferredExists {
  GraphPattern pattern;
  std::vector<SharedStr> names;
  uint64_t position = 0;
  bool inside_aggregate = false;
};

struct OpenSelect {
  std::vector<SharedStr> saved_targets;
  std::vector<DeferredExists> saved_deferred;
  std::vector<SharedStr> projection_variables;
  std::vector<std::pair<SharedStr, Expression>> projection_expressions;
  AggregateList aggregates;
  QueryDataset dataset;
  std::optional<GraphPattern> pattern;
  bool group_binds_values = false;
  std::optional<SharedStr> base;
  bool sub_select = false;
  bool saved_in_projection = false;
  bool saved_inside_aggregate = false;
  bool star = false;
  uint8_t modifier = 0;  // 0 none, 1 DISTINCT, 2 REDUCED
};

// ---- Triples blocks ---------------------------------------------------------------------

// The verb of a predicate-object list.
struct Verb {
  enum class Kind : uint8_t { Variable, Predicate, PropertyFunction, Path };
  Kind kind = Kind::Predicate;
  SharedStr text;            // Variable, Predicate
  std::string function_iri;  // PropertyFunction
  PropertyPath path;         // Path

  NamedNodePattern predicate() const {
    if (kind == Kind::Variable) return Variable{text};
    return NamedNode{text};
  }
};

struct PropertyFunctionRecord {
  size_t splice = 0;  // the number of triples read before the call
  GraphPattern::PropertyFunction call;
};

struct Collector {
  std::vector<TriplePattern> triples;
  std::vector<GraphPattern> patterns;  // Path patterns and translated paths
  std::vector<PropertyFunctionRecord> functions;
  bool template_flag = false;
};

// What stands before a predicate-object list: a node, or a property-function argument list.
struct Subject {
  std::optional<TermPattern> node;
  std::vector<TermPattern> args;
};

namespace work {
struct AwaitObject {
  Verb verb;
  TermPattern subject;
};
struct AwaitAnnotationClose {
  TriplePattern triple;
  Verb verb;
  TermPattern subject;
};
struct AwaitBracketClose {
  TermPattern node;
};
struct CollectionTail {
  TermPattern head;
  TermPattern current;
};
struct TripleNodeParts {
  std::optional<TermPattern> subject;
  std::optional<NamedNodePattern> verb;
  bool is_triple_term = false;
};
}  // namespace work

using WorkItem = std::variant<work::AwaitObject, work::AwaitAnnotationClose,
                              work::AwaitBracketClose, work::CollectionTail, work::TripleNodeParts>;

// A goal of the triples machine, or its finished value.
struct TriplesStep {
  enum class Kind : uint8_t { PropertyList, Node, TripleNode, Value };
  Kind kind = Kind::Value;
  Subject subject;                   // PropertyList
  std::optional<TermPattern> value;  // Value

  static TriplesStep property_list(Subject subject) {
    TriplesStep s;
    s.kind = Kind::PropertyList;
    s.subject = std::move(subject);
    return s;
  }
  static TriplesStep goal(Kind kind) {
    TriplesStep s;
    s.kind = kind;
    return s;
  }
  static TriplesStep of(std::optional<TermPattern> value) {
    TriplesStep s;
    s.value = std::move(value);
    return s;
  }
};

// ---- The parser ---------------------------------------------------------------------------

// A namespace declared with PREFIX, and whether a local name appended to it lands in its path,
// query or fragment (then a local name of plain characters needs no check of the whole IRI).
struct PrefixNamespace {
  std::string iri;
  bool open_tail = false;
};

// Whether `namespace_iri` + `local` is an absolute IRI without parsing it again: true only for
// a namespace with an open tail and a local name of unreserved characters, sub-delimiters, ':',
// '@', '/' and complete percent-encodings, which every path, query and fragment admits.
bool plain_local_name(const PrefixNamespace& ns, std::string_view local);

class Parser {
 public:
  Parser(std::string_view text, const SparqlParseContext& context)
      : text_(text), context_(context) {}

  // Tokenizes, picks the anonymous blank-node prefix and takes the caller's base scope.
  [[nodiscard]] Result<void> init(const SparqlBaseInput& base);

  [[nodiscard]] Result<void> parse_prologue();
  [[nodiscard]] Result<Query> parse_query_form();
  [[nodiscard]] Result<void> refuse_trailing_token();

  uint64_t here() const;
  std::optional<std::pair<uint64_t, uint64_t>> dataset_clause_span() const { return dataset_span_; }

 private:
  friend class ParserTestPeer;

  // ---- Tokens (parse_state.cc) ----
  const SparqlToken* peek(size_t ahead = 0) const {
    return cursor_ + ahead < tokens_.size() ? &tokens_[cursor_ + ahead] : nullptr;
  }
  bool at_end() const { return cursor_ >= tokens_.size(); }
  bool at(SparqlTokenKind kind, size_t ahead = 0) const {
    const SparqlToken* t = peek(ahead);
    return t != nullptr && t->kind == kind;
  }
  // A `Word` equal to `keyword` ignoring ASCII case.
  bool at_keyword(std::string_view keyword, size_t ahead = 0) const;
  // A `Word` equal to `word` exactly.
  bool at_exact_word(std::string_view word, size_t ahead = 0) const;
  void advance() { ++cursor_; }
  std::string found() const;  // the token at the cursor in its optional debug form
  uint64_t offset_of(size_t index) const;

  SparqlParseError syntax(std::string message) const;
  static SparqlParseError syntax_at(std::string message, uint64_t byte);

  [[nodiscard]] Result<void> expect_keyword(std::string_view keyword);
  [[nodiscard]] Result<void> expect_token(SparqlTokenKind kind);
  [[nodiscard]] Result<SharedStr> read_iri_token();
  [[nodiscard]] Result<SharedStr> read_variable_token();
  std::optional<SharedStr> current_base_iri() const;

  // Parse-wide variable scope.
  void open_variable_scope();
  void open_exists_scope();
  void close_variable_scope();
  void scope_add_name(const SharedStr& name);
  void scope_add_names(const std::vector<SharedStr>& names);
  // The names visible at the cursor: from the innermost mark's visible start to the end.
  std::vector<SharedStr> visible_scope_names() const;

  // ---- Terms (triples/terms.cc) ----
  [[nodiscard]] Result<TermPattern> read_term();
  [[nodiscard]] Result<SharedStr> resolve_iri_reference(std::string_view text);
  // The IRI of a prefixed name, or nothing when the prefix is undeclared or the name is no IRI.
  std::optional<std::string> prefixed_name_iri(std::string_view prefix,
                                               std::string_view local) const;
  [[nodiscard]] Result<SharedStr> expand_prefixed_name(std::string_view prefix,
                                                       std::string_view local);
  [[nodiscard]] Result<SharedStr> iri_term_from_text(std::string_view text);
  [[nodiscard]] Result<AlgebraLiteral> read_literal();
  [[nodiscard]] Result<std::pair<std::string_view, std::optional<BaseDirection>>>
  check_language_tag(std::string_view text, uint64_t position);
  [[nodiscard]] Result<TermPattern> blank_node_from_label(std::string_view label,
                                                          uint64_t position);
  TermPattern fresh_anonymous_blank_node();
  [[nodiscard]] Result<NamedNodePattern> read_triple_term_verb();
  bool is_property_function_iri(std::string_view iri) const;

  // ---- Paths (triples/paths.cc) ----
  [[nodiscard]] Result<Verb> read_verb();
  [[nodiscard]] Result<NegatedPathElement> read_negated_set_element();
  [[nodiscard]] Result<std::optional<uint32_t>> read_path_range_bound();
  [[nodiscard]] Result<PropertyPath> read_path_modifier(PropertyPath element);

  // ---- Triples blocks (triples/triples_block.cc, triples/triples_machine.cc) ----
  [[nodiscard]] Result<GraphPattern> read_triples_block(bool template_flag);
  [[nodiscard]] Result<std::optional<TermPattern>> run_triples_machine(TriplesStep goal,
                                                                       Collector& collector);
  [[nodiscard]] Result<TriplesStep> triples_goal(TriplesStep goal, Collector& collector,
                                                 std::vector<WorkItem>& work);
  [[nodiscard]] Result<TriplesStep> triples_resume(WorkItem item, std::optional<TermPattern> value,
                                                   Collector& collector,
                                                   std::vector<WorkItem>& work);
  [[nodiscard]] Result<std::vector<TermPattern>> read_property_function_args();
  [[nodiscard]] Result<TermPattern> read_property_function_arg();
  [[nodiscard]] Result<TriplesStep> read_property_function_objects(Verb verb, Subject subject,
                                                                   Collector& collector,
                                                                   std::vector<WorkItem>& work);
  [[nodiscard]] Result<TriplesStep> read_reifiers_and_annotation(TriplePattern triple, Verb verb,
                                                                 TermPattern subject,
                                                                 Collector& collector,
                                                                 std::vector<WorkItem>& work);
  [[nodiscard]] Result<TriplesStep> continue_object_list(Verb verb, TermPattern subject,
                                                         Collector& collector,
                                                         std::vector<WorkItem>& work);
  [[nodiscard]] Result<TermPattern> read_reifier_id();
  static void add_reifies_triple(const TermPattern& reifier, const TriplePattern& triple,
                                 std::vector<TriplePattern>& triples);
  [[nodiscard]] Result<TriplesStep> open_reified_triple(std::vector<WorkItem>& work);
  struct Continuation {
    enum class Kind : uint8_t { SameVerb, NewVerb, End };
    Kind kind;
    Verb verb;
  };
  [[nodiscard]] Result<Continuation> read_object_list_continuation();
  bool starts_group_element() const;
  bool property_function_subject_ahead() const;
  void translate_path(const PropertyPath& path, const TermPattern& subject,
                      const TermPattern& object, Collector& collector);

  // ---- VALUES (values.cc) ----
  [[nodiscard]] Result<GraphPattern> read_values_block();
  [[nodiscard]] Result<void> join_trailing_values(GraphPattern& pattern);
  [[nodiscard]] Result<std::optional<GroundTerm>> read_values_cell();

  // ---- Query forms (query_forms.cc) ----
  [[nodiscard]] Result<QueryDataset> read_dataset_clauses();
  [[nodiscard]] Result<GraphPattern> read_group_in_scope();
  [[nodiscard]] Result<GroupValue> read_where_group();
  [[nodiscard]] Result<SolutionModifiers> read_solution_modifiers(AggregateList aggregates);
  [[nodiscard]] Result<Query> parse_construct(std::optional<SharedStr> base);
  [[nodiscard]] Result<std::vector<QuadPattern>> read_construct_template_block();
  [[nodiscard]] Result<std::vector<TriplePattern>> read_template_triples();
  [[nodiscard]] Result<void> refuse_short_form_graph() const;

  // ---- The machine (machine/machine.cc) ----
  [[nodiscard]] Result<ParseValue> run_machine(Step first);
  [[nodiscard]] Result<Step> resume(Frame frame, ParseValue value);
  template <class T>
  T* top_frame() {
    return frames_.empty() ? nullptr : std::get_if<T>(&frames_.back());
  }

  // ---- Expressions (machine/expressions.cc, machine/calls.cc) ----
  Step open_condition_expression(bool single_primary, AggregatePolicy policy,
                                 std::string_view refusal = {});
  [[nodiscard]] Result<Step> start_expression();
  [[nodiscard]] Result<Step> after_operand(Expression operand, bool relational_closed);
  Expression pending_operators_apply(Expression operand, int minimum_level);
  [[nodiscard]] Result<Step> expression_activation_complete(Expression operand);
  [[nodiscard]] Result<Step> word_dispatch();
  [[nodiscard]] Result<Step> iri_call_or_constant();
  [[nodiscard]] Result<Step> call_arguments_begin(PendingCall call);
  [[nodiscard]] Result<Step> call_complete(PendingCall call, std::vector<Expression> args);
  [[nodiscard]] Result<Step> exists_begin(bool negated);
  [[nodiscard]] Result<Step> exists_complete(frame::ExistsGroup frame, GroupValue group);
  [[nodiscard]] Result<Step> resume_call_arguments(frame::CallArguments frame, Expression arg);
  [[nodiscard]] Result<Step> resume_in_list(frame::InList frame, Expression item);
  [[nodiscard]] Result<Step> resume_triple_term(frame::TripleTerm frame, Expression part);

  // ---- Aggregates (machine/aggregates.cc) ----
  [[nodiscard]] Result<Step> aggregate_begin(std::string_view upper_name);
  [[nodiscard]] Result<Step> resume_aggregate_call(frame::AggregateCall frame, Expression arg);
  [[nodiscard]] Result<Step> resume_custom_aggregate(frame::CustomAggregate frame, Expression arg);
  [[nodiscard]] Result<Step> resume_fold(frame::Fold frame, Expression value);
  [[nodiscard]] Result<Step> fold_conditions(frame::Fold frame);
  [[nodiscard]] Result<Step> aggregate_close(AggregateExpression aggregate);

  // ---- Groups (machine/groups.cc) ----
  [[nodiscard]] Result<Step> open_group_or_subselect();
  [[nodiscard]] Result<Step> read_group_elements();
  [[nodiscard]] Result<Step> resume_group_bodied(frame::GroupBodied frame, ParseValue value);
  GroupValue close_group(GroupBuilder builder);
  void group_add_names(GroupBuilder& builder, const std::vector<SharedStr>& names);
  void group_add_name(GroupBuilder& builder, const SharedStr& name);

  // ---- SELECT (machine/select.cc) ----
  [[nodiscard]] Result<Step> begin_select_clause(std::optional<SharedStr> base, bool sub_select);
  [[nodiscard]] Result<Step> read_select_projection();
  [[nodiscard]] Result<Step> begin_select_where();
  [[nodiscard]] Result<Step> resume_select_clause(frame::SelectClause frame, ParseValue value);
  [[nodiscard]] Result<Step> finish_select(SolutionModifiers modifiers);

  // ---- Solution modifiers (machine/modifiers.cc) ----
  [[nodiscard]] Result<Step> begin_solution_modifiers(AggregateList aggregates);
  [[nodiscard]] Result<Step> read_group_by_conditions();
  [[nodiscard]] Result<Step> read_having_or_later();
  [[nodiscard]] Result<Step> begin_having_condition();
  [[nodiscard]] Result<Step> read_order_by_or_later();
  [[nodiscard]] Result<Step> read_order_condition();
  [[nodiscard]] Result<Step> read_limit_offset();
  [[nodiscard]] Result<uint64_t> read_limit_offset_integer();
  [[nodiscard]] Result<Step> resume_modifier_condition(frame::ModifierCondition frame,
                                                       ExpressionValue value);
  bool is_condition_call_start() const;
  SharedStr hidden_group_variable();

  // ---- State ----
  std::string_view text_;
  const SparqlParseContext& context_;
  std::vector<SparqlToken> tokens_;
  size_t cursor_ = 0;

  iri::BaseStack bases_;
  hash::FlatHashMap<std::string, PrefixNamespace> prefixes_;
  VersionDecl version_;
  std::optional<std::pair<uint64_t, uint64_t>> dataset_span_;

  std::string anon_prefix_;
  uint64_t anon_counter_ = 0;
  uint64_t aggregate_counter_ = 0;
  uint64_t group_counter_ = 0;
  uint64_t bgp_counter_ = 0;
  std::optional<uint64_t> current_bgp_;
  hash::FlatHashMap<std::string, uint64_t> label_bgp_;

  // The parse-wide variable scope: names in the order added, and marks (visible start, own
  // start) of the open scopes.
  std::vector<SharedStr> scope_names_;
  std::vector<std::pair<size_t, size_t>> scope_marks_;

  std::vector<Frame> frames_;
  std::vector<GroupBuilder> open_groups_;
  std::vector<AggregateList> aggregate_lists_;
  std::vector<OpenSelect> open_selects_;
  std::vector<SolutionModifiers> modifier_lists_;
  std::vector<SharedStr> expression_targets_;
  std::vector<DeferredExists> deferred_exists_;
  bool in_projection_ = false;
  bool inside_aggregate_ = false;

  std::vector<WorkItem> triples_work_;
};

// Pattern helpers shared by the group and triples readers.
GraphPattern join_patterns(GraphPattern left, GraphPattern right);
GraphPattern extend_union(GraphPattern left, GraphPattern right);
Expression extend_or(Expression left, Expression right);
Expression extend_and(Expression left, Expression right);
Expression extend_arithmetic_chain(Expression left, ArithmeticOp op, Expression right);
bool is_empty_bgp(const GraphPattern& pattern);

// The first BIND target, VALUES variable or UNFOLD target of `pattern` that is in `names` (a
// sub-SELECT narrows the set to the variables it projects; MINUS looks at its left side only),
// with the kind's name ("BIND target", "VALUES variable", "UNFOLD target").
std::optional<std::pair<std::string_view, SharedStr>> binding_conflict(
    const GraphPattern& pattern, const hash::FlatHashSet<std::string>& names);
std::string ascii_upper(std::string_view text);

}  // namespace korvan::sparql_algebra::internal

#endif  // KORVAN_SPARQL_ALGEBRA_PARSER_INTERNAL_PARSER_H_
