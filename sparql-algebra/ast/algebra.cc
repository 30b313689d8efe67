#include "sparql-algebra/ast/algebra.h"

#include <array>

#include "lex/escape/quote.h"

namespace korvan::sparql_algebra {
namespace {

constexpr std::array<std::string_view, kGraphPatternKindCount> kPatternNames = {
    "Bgp",      "Path",    "Join",  "LeftJoin", "Lateral",          "Filter",  "Union",
    "Graph",    "Extend",  "Minus", "Service",  "Values",           "OrderBy", "Project",
    "Distinct", "Reduced", "Slice", "Group",    "PropertyFunction", "Unfold",
};

constexpr std::array<std::string_view, 21> kExpressionNames = {
    "NamedNode", "Literal",     "Variable",   "Bound",     "Or",
    "And",       "Equal",       "SameTerm",   "Greater",   "GreaterOrEqual",
    "Less",      "LessOrEqual", "Arithmetic", "UnaryPlus", "UnaryMinus",
    "Not",       "In",          "If",         "Coalesce",  "FunctionCall",
    "Exists",
};

constexpr std::array<std::string_view, 10> kPathNames = {
    "NamedNode", "Reverse",   "Sequence",           "Alternative", "ZeroOrMore",
    "OneOrMore", "ZeroOrOne", "NegatedPropertySet", "Range",       "Wildcard",
};

// The variant indexes are the kind numbers the walks and the engine rely on.
static_assert(std::variant_size_v<GraphPattern::Variant> == kGraphPatternKindCount);
static_assert(std::variant_size_v<Expression::Variant> == kExpressionNames.size());
static_assert(std::variant_size_v<PropertyPath::Variant> == kPathNames.size());
static_assert(std::variant_size_v<AlgebraNode::Variant> == 8);

}  // namespace

std::string_view graph_pattern_kind_name(GraphPatternKind kind) {
  return kPatternNames[static_cast<size_t>(kind)];
}
std::string_view expression_kind_name(ExpressionKind kind) {
  return kExpressionNames[static_cast<size_t>(kind)];
}
std::string_view property_path_kind_name(PropertyPathKind kind) {
  return kPathNames[static_cast<size_t>(kind)];
}

AlgebraNodeRef::AlgebraNodeRef(const AlgebraNode& n)
    : kind(n.kind()),
      node(std::visit([](const auto& held) -> const void* { return &held; }, n.node)) {}

VersionDecl VersionDecl::from_text(std::string_view text) {
  if (text == "1.2") return {Kind::V1_2, {}};
  if (text == "1.2-basic") return {Kind::V1_2Basic, {}};
  return {Kind::Other, std::string(text)};
}

std::string_view VersionDecl::text() const {
  switch (kind) {
    case Kind::Absent:
      return {};
    case Kind::V1_2:
      return "1.2";
    case Kind::V1_2Basic:
      return "1.2-basic";
    case Kind::Other:
      break;
  }
  return other;
}

std::string aggregate_function_debug(const AggregateFunction& function) {
  std::string out(aggregate_function_kind_name(function.kind));
  if (function.kind == AggregateFunctionKind::Custom) {
    out += '(';
    lex::append_quoted_text(out, function.custom_iri.view());
    out += ')';
  }
  return out;
}

std::string aggregate_build_error_message(const AggregateBuildError& error) {
  const std::string function = aggregate_function_debug(error.function);
  switch (error.kind) {
    case AggregateBuildError::Kind::Arity: {
      std::string_view phrase;
      switch (error.function.kind) {
        case AggregateFunctionKind::Count:
          phrase = "an empty exprlist ('*') or exactly one argument";
          break;
        case AggregateFunctionKind::Fold:
          phrase = "one argument (the cdt:List form) or two (the cdt:Map form)";
          break;
        case AggregateFunctionKind::Custom:
          phrase = "at least one argument";
          break;
        default:
          phrase = "exactly one argument";
          break;
      }
      return function + " accepts " + std::string(phrase) + "; got " +
             std::to_string(error.supplied);
    }
    case AggregateBuildError::Kind::Scalarval:
      return function + " does not admit a scalarval named " + error.key;
    case AggregateBuildError::Kind::OrderBy:
      break;
  }
  return "only FOLD accepts an ORDER BY clause inside the aggregate call; " + function +
         " does not";
}

[[nodiscard]] std::expected<AggregateExpression, AggregateBuildError> AggregateExpression::create(
    AggregateFunction function, std::vector<Expression> args, std::vector<ScalarVal> scalarvals,
    std::vector<OrderExpression> order_by, bool distinct) {
  using Kind = AggregateFunctionKind;
  const size_t n = args.size();
  bool arity_ok = false;
  switch (function.kind) {
    case Kind::Count:
      arity_ok = n <= 1;
      break;
    case Kind::Sum:
    case Kind::Avg:
    case Kind::Min:
    case Kind::Max:
    case Kind::Sample:
    case Kind::GroupConcat:
      arity_ok = n == 1;
      break;
    case Kind::Fold:
      arity_ok = n == 1 || n == 2;
      break;
    case Kind::Custom:
      arity_ok = n >= 1;
      break;
  }
  if (!arity_ok) {
    return std::unexpected(
        AggregateBuildError{AggregateBuildError::Kind::Arity, std::move(function), n, {}});
  }
  if (function.kind != Kind::Custom) {
    for (const ScalarVal& scalar : scalarvals) {
      if (function.kind == Kind::GroupConcat && scalar.name == "separator") continue;
      return std::unexpected(AggregateBuildError{AggregateBuildError::Kind::Scalarval,
                                                 std::move(function), 0, scalar.name});
    }
  }
  if (!order_by.empty() && function.kind != Kind::Fold) {
    return std::unexpected(
        AggregateBuildError{AggregateBuildError::Kind::OrderBy, std::move(function), 0, {}});
  }
  AggregateExpression aggregate;
  aggregate.function = std::move(function);
  aggregate.args = std::move(args);
  aggregate.scalarvals = std::move(scalarvals);
  aggregate.order_by = std::move(order_by);
  aggregate.distinct = distinct;
  return aggregate;
}

}  // namespace korvan::sparql_algebra
