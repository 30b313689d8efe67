// Expressions on the parser machine: prefix and binary operators with their binding levels,
// primary expressions, IN and NOT IN, triple terms, the completion of an activation with its
// aggregate policy.
#include "base/try.h"
#include "sparql-algebra/parser/internal/parser.h"

namespace korvan::sparql_algebra::internal {

namespace {

int binding_level(BinaryOperator op) {
  switch (op) {
    case BinaryOperator::Or:
      return 1;
    case BinaryOperator::And:
      return 2;
    case BinaryOperator::Add:
    case BinaryOperator::Subtract:
      return 4;
    case BinaryOperator::Multiply:
    case BinaryOperator::Divide:
      return 5;
    default:
      return 3;  // the relational operators
  }
}

bool is_relational(BinaryOperator op) { return binding_level(op) == 3; }

template <class T>
Expression binary(Expression left, Expression right) {
  return T{make_box(std::move(left)), make_box(std::move(right))};
}

Expression apply_binary(Expression left, BinaryOperator op, Expression right) {
  switch (op) {
    case BinaryOperator::Add:
      return extend_arithmetic_chain(std::move(left), ArithmeticOp::Add, std::move(right));
    case BinaryOperator::Subtract:
      return extend_arithmetic_chain(std::move(left), ArithmeticOp::Subtract, std::move(right));
    case BinaryOperator::Multiply:
      return extend_arithmetic_chain(std::move(left), ArithmeticOp::Multiply, std::move(right));
    case BinaryOperator::Divide:
      return extend_arithmetic_chain(std::move(left), ArithmeticOp::Divide, std::move(right));
    case BinaryOperator::Or:
      return extend_or(std::move(left), std::move(right));
    case BinaryOperator::And:
      return extend_and(std::move(left), std::move(right));
    case BinaryOperator::Equal:
      return binary<Expression::Equal>(std::move(left), std::move(right));
    case BinaryOperator::NotEqual:
      return Expression::Not{
          make_box(binary<Expression::Equal>(std::move(left), std::move(right)))};
    case BinaryOperator::Less:
      return binary<Expression::Less>(std::move(left), std::move(right));
    case BinaryOperator::Greater:
      return binary<Expression::Greater>(std::move(left), std::move(right));
    case BinaryOperator::LessOrEqual:
      return binary<Expression::LessOrEqual>(std::move(left), std::move(right));
    case BinaryOperator::GreaterOrEqual:
      return binary<Expression::GreaterOrEqual>(std::move(left), std::move(right));
  }
  base::throw_internal_failure(
      "internal error: entered unreachable code: only a pending operator binds");
}

std::optional<BinaryOperator> binary_operator_of(const SparqlToken* token) {
  if (token == nullptr) return std::nullopt;
  switch (token->kind) {
    case SparqlTokenKind::Plus:
      return BinaryOperator::Add;
    case SparqlTokenKind::Minus:
      return BinaryOperator::Subtract;
    case SparqlTokenKind::Star:
      return BinaryOperator::Multiply;
    case SparqlTokenKind::Slash:
      return BinaryOperator::Divide;
    case SparqlTokenKind::Or:
      return BinaryOperator::Or;
    case SparqlTokenKind::And:
      return BinaryOperator::And;
    case SparqlTokenKind::Eq:
      return BinaryOperator::Equal;
    case SparqlTokenKind::NotEq:
      return BinaryOperator::NotEqual;
    case SparqlTokenKind::Lt:
      return BinaryOperator::Less;
    case SparqlTokenKind::Gt:
      return BinaryOperator::Greater;
    case SparqlTokenKind::LtEq:
      return BinaryOperator::LessOrEqual;
    case SparqlTokenKind::GtEq:
      return BinaryOperator::GreaterOrEqual;
    default:
      return std::nullopt;
  }
}

}  // namespace

Step Parser::open_condition_expression(bool single_primary, AggregatePolicy policy,
                                       std::string_view refusal) {
  if (policy != AggregatePolicy::Inherit) aggregate_lists_.emplace_back();
  frames_.push_back(frame::Activation{policy, refusal, single_primary});
  return Step::start();
}

[[nodiscard]] Result<Step> Parser::start_expression() {
  const frame::Activation* activation = top_frame<frame::Activation>();
  if (activation == nullptr || !activation->single_primary) {
    for (;;) {
      if (at(SparqlTokenKind::Bang)) {
        frames_.push_back(frame::PendingUnary{UnaryOperator::Not});
      } else if (at(SparqlTokenKind::Plus)) {
        frames_.push_back(frame::PendingUnary{UnaryOperator::Plus});
      } else if (at(SparqlTokenKind::Minus)) {
        frames_.push_back(frame::PendingUnary{UnaryOperator::Minus});
      } else {
        break;
      }
      advance();
    }
  }
  const SparqlToken* t = peek();
  if (t == nullptr) return std::unexpected(syntax("expected an expression, found None"));
  switch (t->kind) {
    case SparqlTokenKind::Variable:
      return Step::after(Variable{KORVAN_TRY(read_variable_token())});
    case SparqlTokenKind::Iri:
    case SparqlTokenKind::PrefixedName:
      return iri_call_or_constant();
    case SparqlTokenKind::StringLit:
    case SparqlTokenKind::LongStringLit:
    case SparqlTokenKind::Integer:
    case SparqlTokenKind::Decimal:
    case SparqlTokenKind::Double:
      return Step::after(KORVAN_TRY(read_literal()));
    case SparqlTokenKind::Word:
      if (t->text.view() == "true" || t->text.view() == "false") {
        return Step::after(KORVAN_TRY(read_literal()));
      }
      return word_dispatch();
    case SparqlTokenKind::LParen:
      advance();
      frames_.push_back(frame::Paren{});
      return open_condition_expression(false, AggregatePolicy::Inherit);
    case SparqlTokenKind::TripleOpen: {
      advance();
      if (!at(SparqlTokenKind::LParen)) {
        return std::unexpected(
            syntax("a reifying triple `<< … >>` is not valid in expression position; use a "
                   "triple term `<<( s p o )>>`"));
      }
      advance();
      if (at(SparqlTokenKind::StringLit) || at(SparqlTokenKind::LongStringLit) ||
          at(SparqlTokenKind::Integer) || at(SparqlTokenKind::Decimal) ||
          at(SparqlTokenKind::Double) || at(SparqlTokenKind::TripleOpen)) {
        return std::unexpected(
            syntax("a literal or nested triple term may not be the subject of a triple term"));
      }
      frames_.push_back(frame::TripleTerm{});
      return open_condition_expression(true, AggregatePolicy::Inherit);
    }
    default:
      return std::unexpected(syntax("expected an expression, found " + found()));
  }
}

Expression Parser::pending_operators_apply(Expression operand, int minimum_level) {
  for (;;) {
    if (auto* unary = top_frame<frame::PendingUnary>()) {
      const UnaryOperator op = unary->op;
      frames_.pop_back();
      switch (op) {
        case UnaryOperator::Not:
          operand = Expression::Not{make_box(std::move(operand))};
          break;
        case UnaryOperator::Plus:
          operand = Expression::UnaryPlus{make_box(std::move(operand))};
          break;
        case UnaryOperator::Minus:
          operand = Expression::UnaryMinus{make_box(std::move(operand))};
          break;
      }
      continue;
    }
    auto* pending = top_frame<frame::PendingBinary>();
    if (pending == nullptr || binding_level(pending->op) < minimum_level) return operand;
    Expression left = std::move(pending->left);
    const BinaryOperator op = pending->op;
    frames_.pop_back();
    operand = apply_binary(std::move(left), op, std::move(operand));
  }
}

[[nodiscard]] Result<Step> Parser::expression_activation_complete(Expression operand) {
  operand = pending_operators_apply(std::move(operand), 0);
  auto* activation = top_frame<frame::Activation>();
  if (activation == nullptr) {
    base::throw_internal_failure(
        "internal error: entered unreachable code: an expression's operators rest on its "
        "activation");
  }
  const frame::Activation done = *activation;
  frames_.pop_back();
  AggregateList aggregates;
  if (done.policy != AggregatePolicy::Inherit) {
    if (aggregate_lists_.empty()) {
      base::throw_internal_failure("an activation with its own sink pushed it");
    }
    aggregates = std::move(aggregate_lists_.back());
    aggregate_lists_.pop_back();
    if (done.policy == AggregatePolicy::Refuse) {
      if (!aggregates.empty()) {
        return std::unexpected(SparqlParseError{
            SparqlParseErrorKind::Unsupported, std::string(done.refusal), {}, 0, 0});
      }
    }
  }
  return Step::ret(ExpressionValue{std::move(operand), std::move(aggregates)});
}

[[nodiscard]] Result<Step> Parser::after_operand(Expression operand, bool relational_closed) {
  const frame::Activation* activation = top_frame<frame::Activation>();
  if ((activation != nullptr && activation->single_primary) || at_end()) {
    return expression_activation_complete(std::move(operand));
  }
  const std::optional<BinaryOperator> op = binary_operator_of(peek());
  auto push_binary = [&](BinaryOperator binary_op) {
    operand = pending_operators_apply(std::move(operand), binding_level(binary_op));
    advance();
    frames_.push_back(frame::PendingBinary{std::move(operand), binary_op});
    return Step::start();
  };
  if (op && (*op == BinaryOperator::Or || *op == BinaryOperator::And)) return push_binary(*op);
  if (relational_closed) return expression_activation_complete(std::move(operand));
  if (op && binding_level(*op) >= 4) return push_binary(*op);

  const bool in = at_keyword("IN");
  const bool not_in = at_keyword("NOT") && at_keyword("IN", 1);
  if ((op && is_relational(*op)) || in || not_in) {
    operand = pending_operators_apply(std::move(operand), 4);
    if (const auto* pending = top_frame<frame::PendingBinary>();
        pending != nullptr && is_relational(pending->op)) {
      // Relational operators do not chain: the second one is left to the caller.
      return expression_activation_complete(std::move(operand));
    }
    if (op) {
      advance();
      frames_.push_back(frame::PendingBinary{std::move(operand), *op});
      return Step::start();
    }
    advance();
    if (not_in) advance();
    KORVAN_TRY(expect_token(SparqlTokenKind::LParen));
    if (at(SparqlTokenKind::RParen)) {
      advance();
      Expression in_expression = Expression::In{make_box(std::move(operand)), {}};
      if (not_in) in_expression = Expression::Not{make_box(std::move(in_expression))};
      return Step::after(std::move(in_expression), true);
    }
    frames_.push_back(frame::InList{{}, std::move(operand), not_in});
    return open_condition_expression(false, AggregatePolicy::Inherit);
  }
  return expression_activation_complete(std::move(operand));
}

[[nodiscard]] Result<Step> Parser::resume_in_list(frame::InList frame, Expression item) {
  frame.items.push_back(std::move(item));
  if (at(SparqlTokenKind::Comma)) {
    advance();
    frames_.push_back(std::move(frame));
    return open_condition_expression(false, AggregatePolicy::Inherit);
  }
  KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
  Expression in_expression =
      Expression::In{make_box(std::move(frame.left)), std::move(frame.items)};
  if (frame.negated) in_expression = Expression::Not{make_box(std::move(in_expression))};
  return Step::after(std::move(in_expression), true);
}

[[nodiscard]] Result<Step> Parser::resume_triple_term(frame::TripleTerm frame, Expression part) {
  frame.parts.push_back(std::move(part));
  if (frame.parts.size() < 3) {
    frames_.push_back(std::move(frame));
    return open_condition_expression(true, AggregatePolicy::Inherit);
  }
  KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
  KORVAN_TRY(expect_token(SparqlTokenKind::TripleClose));
  return Step::after(Expression::FunctionCall{BuiltinFunction::builtin(BuiltinFunctionKind::Triple),
                                              std::move(frame.parts)});
}

}  // namespace korvan::sparql_algebra::internal
