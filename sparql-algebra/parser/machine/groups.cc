// Group graph patterns: the elements of a `{ … }` block and how they become algebra.
#include "base/try.h"
#include "sparql-algebra/parser/internal/parser.h"
#include "sparql-algebra/walk/pattern_variables.h"

namespace korvan::sparql_algebra::internal {

namespace {

std::vector<SharedStr> in_scope_names(const GraphPattern& pattern) {
  InScopeVariables names;
  collect_in_scope_variables(pattern, names);
  return names.take_names();
}

}  // namespace

void Parser::group_add_name(GroupBuilder& builder, const SharedStr& name) {
  if (builder.name_map.insert(name.str()).second) builder.names.push_back(name);
  if (!scope_marks_.empty()) scope_add_name(name);
}

void Parser::group_add_names(GroupBuilder& builder, const std::vector<SharedStr>& names) {
  for (const SharedStr& name : names) group_add_name(builder, name);
}

GroupValue Parser::close_group(GroupBuilder builder) {
  GroupValue value;
  value.pattern = std::move(builder.pattern);
  // Every FILTER applies to the whole group; the first written is the innermost.
  for (Expression& filter : builder.filters) {
    value.pattern = GraphPattern::Filter{std::move(filter), make_box(std::move(value.pattern))};
  }
  value.filter_count = builder.filters.size();
  value.names = std::move(builder.names);
  value.binds_values = builder.binds_values;
  return value;
}

[[nodiscard]] Result<Step> Parser::open_group_or_subselect() {
  KORVAN_TRY(expect_token(SparqlTokenKind::LBrace));
  if (at_keyword("SELECT")) {
    frames_.push_back(frame::SubSelect{});
    return begin_select_clause(std::nullopt, /*sub_select=*/true);
  }
  open_groups_.emplace_back();
  return Step::read_group();
}

[[nodiscard]] Result<Step> Parser::read_group_elements() {
  if (open_groups_.empty())
    base::throw_internal_failure("the elements read belong to an open group");
  auto group_name = [this]() -> Result<NamedNodePattern> {
    if (at(SparqlTokenKind::Variable)) return Variable{KORVAN_TRY(read_variable_token())};
    return NamedNode{KORVAN_TRY(read_iri_token())};
  };
  for (;;) {
    GroupBuilder& group = open_groups_.back();
    if (at(SparqlTokenKind::RBrace)) {
      advance();
      GroupBuilder done = std::move(group);
      open_groups_.pop_back();
      return Step::ret(close_group(std::move(done)));
    }
    if (starts_group_element() && !at_keyword("FILTER")) group.triples_block_number.reset();
    if (at(SparqlTokenKind::LBrace)) {
      frames_.push_back(frame::GroupBodied{GroupBodiedKind::NestedGroup, {}, false, 0});
      return Step::open_group();
    }
    if (at_keyword("BIND") || at_keyword("UNFOLD")) {
      const GroupBodiedKind kind =
          at_keyword("BIND") ? GroupBodiedKind::Bind : GroupBodiedKind::Unfold;
      advance();
      KORVAN_TRY(expect_token(SparqlTokenKind::LParen));
      frames_.push_back(frame::GroupBodied{kind, {}, false, 0});
      return open_condition_expression(false, AggregatePolicy::Refuse, kAggregateOutsideContext);
    }
    if (at_keyword("FILTER")) {
      advance();
      frames_.push_back(frame::GroupBodied{GroupBodiedKind::Filter, {}, false, 0});
      if (at(SparqlTokenKind::LParen)) {
        advance();
        frames_.push_back(frame::BracketedConstraint{});
        return open_condition_expression(false, AggregatePolicy::Refuse, kAggregateOutsideContext);
      }
      return open_condition_expression(true, AggregatePolicy::Refuse, kAggregateInThisPosition);
    }
    if (at_keyword("OPTIONAL") || at_keyword("MINUS") || at_keyword("LATERAL")) {
      const GroupBodiedKind kind = at_keyword("OPTIONAL") ? GroupBodiedKind::Optional
                                   : at_keyword("MINUS")  ? GroupBodiedKind::Minus
                                                          : GroupBodiedKind::Lateral;
      advance();
      if (kind == GroupBodiedKind::Minus) open_variable_scope();
      frames_.push_back(frame::GroupBodied{kind, {}, false, here()});
      return Step::open_group();
    }
    if (at_keyword("GRAPH")) {
      advance();
      NamedNodePattern name = KORVAN_TRY(group_name());
      frames_.push_back(frame::GroupBodied{GroupBodiedKind::Graph, std::move(name), false, 0});
      return Step::open_group();
    }
    if (at_keyword("SERVICE")) {
      advance();
      const bool silent = at_keyword("SILENT");
      if (silent) advance();
      NamedNodePattern endpoint = KORVAN_TRY(group_name());
      frames_.push_back(
          frame::GroupBodied{GroupBodiedKind::Service, std::move(endpoint), silent, 0});
      return Step::open_group();
    }
    if (at_keyword("VALUES")) {
      GraphPattern values = KORVAN_TRY(read_values_block());
      GroupBuilder& current = open_groups_.back();
      group_add_names(current, values.as<GraphPattern::Values>().variables);
      current.pattern = join_patterns(std::move(current.pattern), std::move(values));
      current.binds_values = true;
      continue;
    }
    if (at(SparqlTokenKind::Dot)) {
      advance();
      continue;
    }
    // A triples block; the blocks of one run (FILTERs between them included) share one basic
    // graph pattern for the scope of blank-node labels.
    if (!group.triples_block_number) group.triples_block_number = ++bgp_counter_;
    const std::optional<uint64_t> saved = current_bgp_;
    current_bgp_ = group.triples_block_number;
    Result<GraphPattern> read = read_triples_block(/*template_flag=*/false);
    current_bgp_ = saved;
    GraphPattern block = KORVAN_TRY(std::move(read));
    GroupBuilder& current = open_groups_.back();
    group_add_names(current, in_scope_names(block));
    current.pattern = join_patterns(std::move(current.pattern), std::move(block));
  }
}

[[nodiscard]] Result<Step> Parser::resume_group_bodied(frame::GroupBodied frame, ParseValue value) {
  if (open_groups_.empty()) base::throw_internal_failure("an element belongs to an open group");
  const bool wants_expression = frame.kind == GroupBodiedKind::Filter ||
                                frame.kind == GroupBodiedKind::Bind ||
                                frame.kind == GroupBodiedKind::Unfold;
  if (wants_expression != std::holds_alternative<ExpressionValue>(value) ||
      (!wants_expression && !std::holds_alternative<GroupValue>(value))) {
    base::throw_internal_failure(
        wants_expression
            ? "internal error: entered unreachable code: an expression production is resumed "
              "with an expression"
            : "internal error: entered unreachable code: a group-bodied production is resumed "
              "with a group");
  }
  GroupBuilder& group = open_groups_.back();
  if (wants_expression) {
    Expression expression = std::get<ExpressionValue>(std::move(value)).expression;
    if (frame.kind == GroupBodiedKind::Filter) {
      group.filters.push_back(std::move(expression));
      return Step::read_group();
    }
    KORVAN_TRY(expect_keyword("AS"));
    SharedStr target = KORVAN_TRY(read_variable_token());
    std::optional<SharedStr> companion;
    if (frame.kind == GroupBodiedKind::Unfold && at(SparqlTokenKind::Comma)) {
      advance();
      companion = KORVAN_TRY(read_variable_token());
    }
    KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
    GroupBuilder& current = open_groups_.back();
    const std::string_view what =
        frame.kind == GroupBodiedKind::Bind ? "BIND target ?" : "UNFOLD target ?";
    for (const SharedStr* name : {&target, companion ? &*companion : nullptr}) {
      if (name != nullptr && current.name_map.contains(name->view())) {
        return std::unexpected(syntax(std::string(what) + name->str() +
                                      " is already in scope in the group graph pattern"));
      }
    }
    if (companion && *companion == target) {
      return std::unexpected(syntax("UNFOLD binds ?" + target.str() +
                                    " twice; its two targets must be distinct variables"));
    }
    group_add_name(current, target);
    if (companion) group_add_name(current, *companion);
    if (frame.kind == GroupBodiedKind::Bind) {
      current.pattern = GraphPattern::Extend{make_box(std::move(current.pattern)),
                                             std::move(target), std::move(expression)};
    } else {
      current.pattern =
          GraphPattern::Unfold{make_box(std::move(current.pattern)), std::move(expression),
                               std::move(target), std::move(companion)};
    }
    current.binds_values = true;
    return Step::read_group();
  }

  GroupValue body = std::get<GroupValue>(std::move(value));
  switch (frame.kind) {
    case GroupBodiedKind::Optional: {
      group_add_names(group, body.names);
      // The body's own FILTERs become the condition of the optional side, all of them, in the
      // order written.
      std::vector<Expression> conditions;
      GraphPattern right = std::move(body.pattern);
      for (size_t i = 0; i < body.filter_count; ++i) {
        auto& filter = right.as<GraphPattern::Filter>();
        conditions.push_back(std::move(filter.expr));
        GraphPattern inner = std::move(*filter.inner);
        right = std::move(inner);
      }
      std::optional<Expression> condition;
      for (size_t i = conditions.size(); i-- > 0;) {
        condition = condition ? extend_and(std::move(*condition), std::move(conditions[i]))
                              : std::move(conditions[i]);
      }
      group.pattern = GraphPattern::LeftJoin{make_box(std::move(group.pattern)),
                                             make_box(std::move(right)), std::move(condition)};
      group.binds_values = group.binds_values || body.binds_values;
      break;
    }
    case GroupBodiedKind::Minus:
      close_variable_scope();
      group.pattern = GraphPattern::Minus{make_box(std::move(group.pattern)),
                                          make_box(std::move(body.pattern))};
      break;
    case GroupBodiedKind::Lateral:
      if (body.binds_values) {
        if (auto conflict = binding_conflict(body.pattern, group.name_map)) {
          return std::unexpected(syntax_at(std::string(conflict->first) + " ?" +
                                               conflict->second.str() +
                                               " inside LATERAL is already in scope on the "
                                               "LATERAL left-hand side",
                                           frame.lateral_offset));
        }
      }
      group_add_names(group, body.names);
      group.pattern = GraphPattern::Lateral{make_box(std::move(group.pattern)),
                                            make_box(std::move(body.pattern))};
      group.binds_values = group.binds_values || body.binds_values;
      break;
    case GroupBodiedKind::Graph:
      if (frame.name.is_variable()) group_add_name(group, frame.name.text());
      group_add_names(group, body.names);
      group.pattern = join_patterns(
          std::move(group.pattern),
          GraphPattern::Graph{std::move(frame.name), make_box(std::move(body.pattern))});
      group.binds_values = group.binds_values || body.binds_values;
      break;
    case GroupBodiedKind::Service: {
      const bool variable_endpoint = frame.name.is_variable();
      if (variable_endpoint) group_add_name(group, frame.name.text());
      group_add_names(group, body.names);
      GraphPattern service = GraphPattern::Service{std::move(frame.name),
                                                   make_box(std::move(body.pattern)), frame.silent};
      if (variable_endpoint) {
        group.pattern =
            GraphPattern::Lateral{make_box(std::move(group.pattern)), make_box(std::move(service))};
      } else {
        group.pattern = join_patterns(std::move(group.pattern), std::move(service));
      }
      group.binds_values = group.binds_values || body.binds_values;
      break;
    }
    case GroupBodiedKind::NestedGroup: {
      GroupValue current = std::move(body);
      if (group.pending_union) {
        GroupValue merged = std::move(*group.pending_union);
        group.pending_union.reset();
        hash::FlatHashSet<std::string> seen;
        for (const SharedStr& name : merged.names) seen.insert(name.str());
        for (const SharedStr& name : current.names) {
          if (seen.insert(name.str()).second) merged.names.push_back(name);
        }
        merged.pattern = extend_union(std::move(merged.pattern), std::move(current.pattern));
        merged.binds_values = merged.binds_values || current.binds_values;
        merged.filter_count = 0;
        current = std::move(merged);
      }
      if (at_keyword("UNION")) {
        advance();
        group.pending_union = std::move(current);
        frames_.push_back(frame::GroupBodied{GroupBodiedKind::NestedGroup, {}, false, 0});
        return Step::open_group();
      }
      group_add_names(group, current.names);
      group.pattern = join_patterns(std::move(group.pattern), std::move(current.pattern));
      group.binds_values = group.binds_values || current.binds_values;
      break;
    }
    case GroupBodiedKind::Filter:
    case GroupBodiedKind::Bind:
    case GroupBodiedKind::Unfold:
      break;
  }
  return Step::read_group();
}

}  // namespace korvan::sparql_algebra::internal
