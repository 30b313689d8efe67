// SELECT queries and sub-SELECTs: the projection, the WHERE group, the scope checks and the
// assembly of the SELECT algebra.
#include "base/try.h"
#include "sparql-algebra/owned/owned_copy.h"
#include "sparql-algebra/parser/internal/parser.h"
#include "sparql-algebra/walk/pattern_variables.h"

namespace korvan::sparql_algebra::internal {

namespace {

hash::FlatHashSet<std::string> name_set(const GraphPattern& pattern) {
  InScopeVariables names;
  collect_in_scope_variables(pattern, names);
  hash::FlatHashSet<std::string> set;
  for (const SharedStr& name : names.names()) set.insert(name.str());
  return set;
}

}  // namespace

[[nodiscard]] Result<Step> Parser::begin_select_clause(std::optional<SharedStr> base,
                                                       bool sub_select) {
  KORVAN_TRY(expect_keyword("SELECT"));
  uint8_t modifier = 0;
  if (at_keyword("DISTINCT")) {
    advance();
    modifier = 1;
  } else if (at_keyword("REDUCED")) {
    advance();
    modifier = 2;
  }
  open_variable_scope();
  OpenSelect select;
  select.saved_targets = std::move(expression_targets_);
  select.saved_deferred = std::move(deferred_exists_);
  expression_targets_.clear();
  deferred_exists_.clear();
  select.base = std::move(base);
  select.sub_select = sub_select;
  select.saved_in_projection = in_projection_;
  select.saved_inside_aggregate = inside_aggregate_;
  select.modifier = modifier;
  in_projection_ = true;
  inside_aggregate_ = false;
  open_selects_.push_back(std::move(select));
  if (at(SparqlTokenKind::Star)) {
    advance();
    open_selects_.back().star = true;
    return begin_select_where();
  }
  return read_select_projection();
}

[[nodiscard]] Result<Step> Parser::read_select_projection() {
  OpenSelect& select = open_selects_.back();
  while (at(SparqlTokenKind::Variable)) {
    select.projection_variables.push_back(KORVAN_TRY(read_variable_token()));
  }
  if (at(SparqlTokenKind::LParen)) {
    advance();
    frames_.push_back(frame::SelectClause{0});
    return open_condition_expression(false, AggregatePolicy::Collect);
  }
  if (select.projection_variables.empty()) {
    return std::unexpected(syntax("empty SELECT projection"));
  }
  return begin_select_where();
}

[[nodiscard]] Result<Step> Parser::begin_select_where() {
  in_projection_ = false;
  const uint64_t start = here();
  QueryDataset dataset = KORVAN_TRY(read_dataset_clauses());
  OpenSelect& select = open_selects_.back();
  if (select.sub_select && !dataset.empty()) {
    return std::unexpected(syntax_at(
        "a sub-SELECT carries no dataset clause: FROM and FROM NAMED are written on a whole "
        "query, which is the scope they apply to",
        start));
  }
  select.dataset = std::move(dataset);
  if (at_keyword("WHERE")) advance();
  frames_.push_back(frame::SelectClause{1});
  return Step::open_group();
}

[[nodiscard]] Result<Step> Parser::resume_select_clause(frame::SelectClause frame,
                                                        ParseValue value) {
  if (open_selects_.empty())
    base::throw_internal_failure("a SELECT clause belongs to an open SELECT");
  OpenSelect& select = open_selects_.back();
  switch (frame.stage) {
    case 0: {
      auto* expression = std::get_if<ExpressionValue>(&value);
      if (expression == nullptr) {
        base::throw_internal_failure(
            "internal error: entered unreachable code: an expression production is resumed with "
            "an expression");
      }
      for (GroupAggregate& entry : expression->aggregates) {
        select.aggregates.push_back(std::move(entry));
      }
      KORVAN_TRY(expect_keyword("AS"));
      SharedStr target = KORVAN_TRY(read_variable_token());
      KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
      expression_targets_.push_back(target);
      select.projection_variables.push_back(target);
      select.projection_expressions.emplace_back(target, std::move(expression->expression));
      return read_select_projection();
    }
    case 1: {
      auto* group = std::get_if<GroupValue>(&value);
      if (group == nullptr) {
        base::throw_internal_failure(
            "internal error: entered unreachable code: a group-bodied production is resumed with "
            "a group");
      }
      for (const SharedStr& name : group->names) scope_add_name(name);
      select.pattern = std::move(group->pattern);
      select.group_binds_values = group->binds_values;
      AggregateList aggregates = std::move(select.aggregates);
      select.aggregates.clear();
      frames_.push_back(frame::SelectClause{2});
      return begin_solution_modifiers(std::move(aggregates));
    }
    default: {
      auto* modifiers = std::get_if<SolutionModifiers>(&value);
      if (modifiers == nullptr)
        base::throw_internal_failure("a SELECT's modifiers follow its WHERE");
      return finish_select(std::move(*modifiers));
    }
  }
}

[[nodiscard]] Result<Step> Parser::finish_select(SolutionModifiers m) {
  OpenSelect select = std::move(open_selects_.back());
  open_selects_.pop_back();
  if (!select.pattern) base::throw_internal_failure("a SELECT has its WHERE pattern at the end");
  GraphPattern pattern = std::move(*select.pattern);
  const bool grouped = !m.group_variables.empty() || !m.aggregates.empty();

  // GROUP BY targets must be new.
  hash::FlatHashSet<std::string> where_names = name_set(pattern);
  {
    hash::FlatHashSet<std::string> seen = where_names;
    for (const auto& [variable, expression] : m.group_expressions) {
      if (!seen.insert(variable.str()).second) {
        return std::unexpected(syntax("GROUP BY target ?" + variable.str() +
                                      " is already in scope in the WHERE clause or an earlier "
                                      "GROUP BY condition"));
      }
    }
  }

  if (!select.projection_expressions.empty()) {
    hash::FlatHashSet<std::string> bound;
    if (grouped) {
      for (const SharedStr& name : m.group_variables) bound.insert(name.str());
    } else {
      bound = where_names;
    }
    for (const DeferredExists& deferred : deferred_exists_) {
      hash::FlatHashSet<std::string> rows;
      for (const SharedStr& name : deferred.names) rows.insert(name.str());
      if (deferred.inside_aggregate && grouped) {
        for (const std::string& name : where_names) rows.insert(name);
        for (const auto& entry : m.group_expressions) rows.insert(entry.first.str());
      } else {
        for (const std::string& name : bound) rows.insert(name);
      }
      if (auto conflict = binding_conflict(deferred.pattern, rows)) {
        return std::unexpected(syntax_at(std::string(conflict->first) + " ?" +
                                             conflict->second.str() +
                                             " inside EXISTS is already in scope on the row being "
                                             "filtered",
                                         deferred.position));
      }
    }
    for (const auto& [variable, expression] : select.projection_expressions) {
      if (!bound.insert(variable.str()).second) {
        return std::unexpected(
            syntax("SELECT expression target ?" + variable.str() + " is already in scope"));
      }
    }
  }

  if (!select.star && grouped) {
    hash::FlatHashSet<std::string> allowed;
    for (const SharedStr& name : m.group_variables) allowed.insert(name.str());
    for (const auto& entry : select.projection_expressions) allowed.insert(entry.first.str());
    for (const SharedStr& name : select.projection_variables) {
      if (!allowed.contains(name.view())) {
        return std::unexpected(syntax("SELECT projects ?" + name.str() +
                                      ", which is neither a GROUP BY key nor confined to an "
                                      "aggregate"));
      }
    }
  }
  if (select.star &&
      (!m.group_variables.empty() || !m.group_expressions.empty() || !m.aggregates.empty())) {
    return std::unexpected(
        syntax("SELECT * is not allowed in an aggregate query (GROUP BY or aggregation)"));
  }

  std::optional<GraphPattern> values;
  if (at_keyword("VALUES")) values = KORVAN_TRY(read_values_block());

  for (auto& [variable, expression] : m.group_expressions) {
    pattern = GraphPattern::Extend{make_box(std::move(pattern)), variable, std::move(expression)};
  }
  if (grouped) {
    pattern = GraphPattern::Group{make_box(std::move(pattern)), std::move(m.group_variables),
                                  std::move(m.aggregates)};
  }
  for (Expression& having : m.having) {
    pattern = GraphPattern::Filter{std::move(having), make_box(std::move(pattern))};
  }
  // A trailing VALUES block joins the grouped and filtered solutions, before the projection.
  if (values) pattern = join_patterns(std::move(pattern), std::move(*values));
  for (auto& [variable, expression] : select.projection_expressions) {
    pattern = GraphPattern::Extend{make_box(std::move(pattern)), variable, std::move(expression)};
  }
  if (!m.order.empty()) {
    pattern = GraphPattern::OrderBy{make_box(std::move(pattern)), std::move(m.order)};
  }
  std::vector<SharedStr> projected;
  if (select.star) {
    InScopeVariables names;
    collect_in_scope_variables(pattern, names);
    projected = names.take_names();
  } else {
    projected = std::move(select.projection_variables);
  }
  pattern = GraphPattern::Project{make_box(std::move(pattern)), std::move(projected)};
  if (select.modifier == 1) pattern = GraphPattern::Distinct{make_box(std::move(pattern))};
  if (select.modifier == 2) pattern = GraphPattern::Reduced{make_box(std::move(pattern))};
  if (m.limit || m.offset) {
    pattern = GraphPattern::Slice{make_box(std::move(pattern)), m.offset.value_or(0), m.limit};
  }

  close_variable_scope();
  in_projection_ = select.saved_in_projection;
  inside_aggregate_ = select.saved_inside_aggregate;
  expression_targets_ = std::move(select.saved_targets);
  deferred_exists_ = std::move(select.saved_deferred);

  const bool binds_values = grouped || !select.projection_expressions.empty() ||
                            values.has_value() || select.group_binds_values;
  Query query;
  query.form = QueryForm::Select;
  query.dataset = std::move(select.dataset);
  query.pattern = std::move(pattern);
  query.base_iri = std::move(select.base);
  query.version = version_;
  return Step::ret(QueryValue{std::move(query), binds_values});
}

}  // namespace korvan::sparql_algebra::internal
