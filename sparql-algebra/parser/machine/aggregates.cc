// Aggregate calls: COUNT, SUM, AVG, MIN, MAX, SAMPLE, GROUP_CONCAT, FOLD and AGG. Each call
// becomes a hidden variable in its expression and an entry (variable, aggregate) of the innermost
// aggregate list.
#include "base/try.h"
#include "sparql-algebra/parser/internal/parser.h"

namespace korvan::sparql_algebra::internal {

namespace {

AggregateFunctionKind aggregate_kind(std::string_view upper) {
  if (upper == "COUNT") return AggregateFunctionKind::Count;
  if (upper == "SUM") return AggregateFunctionKind::Sum;
  if (upper == "AVG") return AggregateFunctionKind::Avg;
  if (upper == "MIN") return AggregateFunctionKind::Min;
  if (upper == "MAX") return AggregateFunctionKind::Max;
  if (upper == "SAMPLE") return AggregateFunctionKind::Sample;
  if (upper == "GROUP_CONCAT") return AggregateFunctionKind::GroupConcat;
  return AggregateFunctionKind::Fold;
}

AggregateExpression built(std::expected<AggregateExpression, AggregateBuildError> aggregate,
                          const char* invariant) {
  if (!aggregate) base::throw_internal_failure(invariant);
  return std::move(*aggregate);
}

}  // namespace

[[nodiscard]] Result<Step> Parser::aggregate_begin(std::string_view upper) {
  KORVAN_TRY(expect_token(SparqlTokenKind::LParen));
  if (upper == "AGG") {
    SharedStr iri = KORVAN_TRY(read_iri_token());
    KORVAN_TRY(expect_token(SparqlTokenKind::Comma));
    const bool distinct = at_keyword("DISTINCT");
    if (distinct) advance();
    frames_.push_back(frame::CustomAggregate{std::move(iri), {}, distinct, inside_aggregate_});
    inside_aggregate_ = true;
    return open_condition_expression(false, AggregatePolicy::Refuse, kAggregateOutsideContext);
  }
  const bool distinct = at_keyword("DISTINCT");
  if (distinct) advance();
  if (at(SparqlTokenKind::Star)) {
    advance();
    if (upper != "COUNT") {
      return std::unexpected(syntax("`*` is only valid inside COUNT(...); " + std::string(upper) +
                                    " does not accept an empty exprlist"));
    }
    return aggregate_close(
        built(AggregateExpression::create(AggregateFunction{AggregateFunctionKind::Count, {}}, {},
                                          {}, {}, distinct),
              "COUNT accepts an empty exprlist"));
  }
  const AggregateFunctionKind kind = aggregate_kind(upper);
  if (kind == AggregateFunctionKind::Fold) {
    frame::Fold fold;
    fold.distinct = distinct;
    fold.saved_inside_aggregate = inside_aggregate_;
    frames_.push_back(std::move(fold));
  } else {
    frames_.push_back(frame::AggregateCall{kind, distinct, inside_aggregate_});
  }
  inside_aggregate_ = true;
  return open_condition_expression(false, AggregatePolicy::Refuse, kAggregateOutsideContext);
}

[[nodiscard]] Result<Step> Parser::resume_aggregate_call(frame::AggregateCall frame,
                                                         Expression arg) {
  std::vector<ScalarVal> scalarvals;
  if (frame.function == AggregateFunctionKind::GroupConcat && at(SparqlTokenKind::Semicolon)) {
    advance();
    KORVAN_TRY(expect_keyword("SEPARATOR"));
    KORVAN_TRY(expect_token(SparqlTokenKind::Eq));
    if (!at(SparqlTokenKind::StringLit) && !at(SparqlTokenKind::LongStringLit)) {
      return std::unexpected(syntax("expected SEPARATOR string, found " + found()));
    }
    scalarvals.push_back(
        ScalarVal{"separator", AlgebraLiteral{SharedStr(peek()->text.view()), SharedStr(kXsdString),
                                              std::nullopt, std::nullopt}});
    advance();
  }
  inside_aggregate_ = frame.saved_inside_aggregate;
  std::vector<Expression> args;
  args.push_back(std::move(arg));
  return aggregate_close(
      built(AggregateExpression::create(AggregateFunction{frame.function, {}}, std::move(args),
                                        std::move(scalarvals), {}, frame.distinct),
            "a one-element args list is always a valid AggregateExpression"));
}

[[nodiscard]] Result<Step> Parser::resume_custom_aggregate(frame::CustomAggregate frame,
                                                           Expression arg) {
  frame.args.push_back(std::move(arg));
  if (at(SparqlTokenKind::Comma)) {
    advance();
    frames_.push_back(std::move(frame));
    return open_condition_expression(false, AggregatePolicy::Refuse, kAggregateOutsideContext);
  }
  inside_aggregate_ = frame.saved_inside_aggregate;
  std::vector<ScalarVal> scalarvals;
  while (at(SparqlTokenKind::Semicolon)) {
    advance();
    if (!at(SparqlTokenKind::Word)) KORVAN_TRY(expect_token(SparqlTokenKind::Word));
    std::string key = ascii_upper(peek()->text.view());
    advance();
    KORVAN_TRY(expect_token(SparqlTokenKind::Eq));
    scalarvals.push_back(ScalarVal{std::move(key), KORVAN_TRY(read_literal())});
  }
  return aggregate_close(
      built(AggregateExpression::create(
                AggregateFunction{AggregateFunctionKind::Custom, std::move(frame.iri)},
                std::move(frame.args), std::move(scalarvals), {}, frame.distinct),
            "a custom aggregate call holds at least one argument"));
}

[[nodiscard]] Result<Step> Parser::resume_fold(frame::Fold frame, Expression value) {
  using Reading = frame::Fold::Reading;
  if (frame.reading == Reading::Argument) {
    frame.args.push_back(std::move(value));
    if (at(SparqlTokenKind::Comma)) {
      advance();
      frames_.push_back(std::move(frame));
      return open_condition_expression(false, AggregatePolicy::Refuse, kAggregateOutsideContext);
    }
    if (at_keyword("ORDER")) {
      advance();
      KORVAN_TRY(expect_keyword("BY"));
      return fold_conditions(std::move(frame));
    }
  } else {
    if (frame.reading != Reading::Plain) KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
    frame.order.push_back(
        OrderExpression{frame.reading == Reading::Desc ? OrderDirection::Desc : OrderDirection::Asc,
                        std::move(value)});
    return fold_conditions(std::move(frame));
  }
  inside_aggregate_ = frame.saved_inside_aggregate;
  return aggregate_close(KORVAN_TRY_MAP(
      AggregateExpression::create(AggregateFunction{AggregateFunctionKind::Fold, {}},
                                  std::move(frame.args), {}, {}, frame.distinct),
      [this](const AggregateBuildError& e) { return syntax(aggregate_build_error_message(e)); }));
}

[[nodiscard]] Result<Step> Parser::fold_conditions(frame::Fold frame) {
  using Reading = frame::Fold::Reading;
  if (at_keyword("ASC") || at_keyword("DESC")) {
    frame.reading = at_keyword("ASC") ? Reading::Asc : Reading::Desc;
    advance();
    KORVAN_TRY(expect_token(SparqlTokenKind::LParen));
    frames_.push_back(std::move(frame));
    return open_condition_expression(false, AggregatePolicy::Refuse, kAggregateOutsideContext);
  }
  if (at(SparqlTokenKind::Variable) || at(SparqlTokenKind::LParen) || is_condition_call_start()) {
    frame.reading = Reading::Plain;
    frames_.push_back(std::move(frame));
    return open_condition_expression(true, AggregatePolicy::Refuse, kAggregateInThisPosition);
  }
  if (frame.order.empty()) {
    return std::unexpected(syntax("FOLD's ORDER BY requires at least one sort condition"));
  }
  inside_aggregate_ = frame.saved_inside_aggregate;
  return aggregate_close(KORVAN_TRY_MAP(
      AggregateExpression::create(AggregateFunction{AggregateFunctionKind::Fold, {}},
                                  std::move(frame.args), {}, std::move(frame.order),
                                  frame.distinct),
      [this](const AggregateBuildError& e) { return syntax(aggregate_build_error_message(e)); }));
}

[[nodiscard]] Result<Step> Parser::aggregate_close(AggregateExpression aggregate) {
  KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
  if (aggregate_lists_.empty()) {
    base::throw_internal_failure(
        "an aggregate is read inside an expression that owns an aggregate list");
  }
  std::string name(kHiddenAggregatePrefix);
  name += std::to_string(aggregate_counter_++);
  SharedStr variable(name);
  aggregate_lists_.back().push_back(GroupAggregate{variable, std::move(aggregate)});
  return Step::after(Variable{std::move(variable)});
}

}  // namespace korvan::sparql_algebra::internal
