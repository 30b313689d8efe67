// Solution modifiers: GROUP BY, HAVING, ORDER BY, LIMIT and OFFSET.
#include <charconv>

#include "base/try.h"
#include "sparql-algebra/parser/internal/parser.h"

namespace korvan::sparql_algebra::internal {

SharedStr Parser::hidden_group_variable() {
  std::string name(kHiddenGroupPrefix);
  name += std::to_string(group_counter_++);
  return SharedStr(name);
}

bool Parser::is_condition_call_start() const {
  if (at(SparqlTokenKind::Iri) || at(SparqlTokenKind::PrefixedName)) return true;
  if (!at(SparqlTokenKind::Word)) return false;
  static constexpr std::string_view kClauseWords[] = {"HAVING", "ORDER",    "LIMIT", "OFFSET",
                                                      "VALUES", "BINDINGS", "TRUE",  "FALSE"};
  for (std::string_view word : kClauseWords) {
    if (at_keyword(word)) return false;
  }
  return true;
}

[[nodiscard]] Result<Step> Parser::begin_solution_modifiers(AggregateList aggregates) {
  SolutionModifiers list;
  list.aggregates = std::move(aggregates);
  modifier_lists_.push_back(std::move(list));
  if (at_keyword("GROUP")) {
    advance();
    KORVAN_TRY(expect_keyword("BY"));
    return read_group_by_conditions();
  }
  return read_having_or_later();
}

[[nodiscard]] Result<Step> Parser::read_group_by_conditions() {
  SolutionModifiers& list = modifier_lists_.back();
  while (at(SparqlTokenKind::Variable)) {
    list.group_variables.push_back(KORVAN_TRY(read_variable_token()));
  }
  if (at(SparqlTokenKind::LParen)) {
    advance();
    frames_.push_back(frame::ModifierCondition{0});
    return open_condition_expression(false, AggregatePolicy::Refuse, kAggregateOutsideContext);
  }
  if (is_condition_call_start()) {
    frames_.push_back(frame::ModifierCondition{1});
    return open_condition_expression(false, AggregatePolicy::Refuse, kAggregateOutsideContext);
  }
  // The grammar asks for at least one condition after GROUP BY.
  if (list.group_variables.empty()) {
    return std::unexpected(syntax("GROUP BY needs at least one condition, found " + found()));
  }
  return read_having_or_later();
}

[[nodiscard]] Result<Step> Parser::read_having_or_later() {
  if (at_keyword("HAVING")) {
    advance();
    return begin_having_condition();
  }
  return read_order_by_or_later();
}

[[nodiscard]] Result<Step> Parser::begin_having_condition() {
  if (at(SparqlTokenKind::LParen)) {
    advance();
    frames_.push_back(frame::ModifierCondition{2});
    return open_condition_expression(false, AggregatePolicy::Collect);
  }
  frames_.push_back(frame::ModifierCondition{3});
  return open_condition_expression(true, AggregatePolicy::Collect);
}

[[nodiscard]] Result<Step> Parser::read_order_by_or_later() {
  if (at_keyword("ORDER")) {
    advance();
    KORVAN_TRY(expect_keyword("BY"));
    return read_order_condition();
  }
  return read_limit_offset();
}

[[nodiscard]] Result<Step> Parser::read_order_condition() {
  if (at_keyword("ASC") || at_keyword("DESC")) {
    const uint8_t sub_kind = at_keyword("ASC") ? 4 : 5;
    advance();
    KORVAN_TRY(expect_token(SparqlTokenKind::LParen));
    frames_.push_back(frame::ModifierCondition{sub_kind});
    return open_condition_expression(false, AggregatePolicy::Collect);
  }
  if (at(SparqlTokenKind::Variable) || at(SparqlTokenKind::LParen) || is_condition_call_start()) {
    frames_.push_back(frame::ModifierCondition{6});
    return open_condition_expression(true, AggregatePolicy::Collect);
  }
  // The grammar asks for at least one condition after ORDER BY.
  if (modifier_lists_.back().order.empty()) {
    return std::unexpected(syntax("ORDER BY needs at least one condition, found " + found()));
  }
  return read_limit_offset();
}

[[nodiscard]] Result<Step> Parser::resume_modifier_condition(frame::ModifierCondition frame,
                                                             ExpressionValue value) {
  SolutionModifiers& list = modifier_lists_.back();
  for (GroupAggregate& entry : value.aggregates) list.aggregates.push_back(std::move(entry));
  switch (frame.sub_kind) {
    case 0:
    case 1: {
      SharedStr variable;
      if (frame.sub_kind == 0 && at_keyword("AS")) {
        advance();
        variable = KORVAN_TRY(read_variable_token());
      } else {
        variable = hidden_group_variable();
      }
      if (frame.sub_kind == 0) KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
      SolutionModifiers& current = modifier_lists_.back();
      current.group_variables.push_back(variable);
      current.group_expressions.emplace_back(std::move(variable), std::move(value.expression));
      return read_group_by_conditions();
    }
    case 2:
    case 3:
      if (frame.sub_kind == 2) KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
      modifier_lists_.back().having.push_back(std::move(value.expression));
      if (at(SparqlTokenKind::LParen) || is_condition_call_start()) return begin_having_condition();
      return read_order_by_or_later();
    default:
      if (frame.sub_kind != 6) KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
      modifier_lists_.back().order.push_back(
          OrderExpression{frame.sub_kind == 5 ? OrderDirection::Desc : OrderDirection::Asc,
                          std::move(value.expression)});
      return read_order_condition();
  }
}

[[nodiscard]] Result<uint64_t> Parser::read_limit_offset_integer() {
  const SparqlToken* t = peek();
  if (t != nullptr) advance();
  if (t == nullptr || t->kind != SparqlTokenKind::Integer) {
    return std::unexpected(
        syntax("expected an integer, found " + sparql_token_debug_fmt_optional(t)));
  }
  std::string_view digits = t->text.view();
  if (digits.starts_with('+')) digits.remove_prefix(1);
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return std::unexpected(syntax("bad integer " + std::string(t->text.view())));
  }
  return value;
}

[[nodiscard]] Result<Step> Parser::read_limit_offset() {
  SolutionModifiers list = std::move(modifier_lists_.back());
  modifier_lists_.pop_back();
  for (;;) {
    const bool limit = at_keyword("LIMIT");
    if (!limit && !at_keyword("OFFSET")) break;
    const uint64_t start = here();
    advance();
    std::optional<uint64_t>& slot = limit ? list.limit : list.offset;
    if (slot) {
      return std::unexpected(syntax_at(
          std::string("repeated ") + (limit ? "LIMIT" : "OFFSET") +
              " clause: LimitOffsetClauses allows at most one LIMIT and at most one OFFSET, in "
              "either order",
          start));
    }
    slot = KORVAN_TRY(read_limit_offset_integer());
  }
  return Step::ret(std::move(list));
}

}  // namespace korvan::sparql_algebra::internal
