// The parser machine: the step loop and the hand-over of finished values to waiting frames.
#include "base/try.h"
#include "sparql-algebra/parser/internal/parser.h"
#include "sparql-algebra/walk/pattern_variables.h"

namespace korvan::sparql_algebra::internal {

namespace {

constexpr std::string_view kUnreachable = "internal error: entered unreachable code: ";

[[noreturn]] void unreachable(std::string_view sentence) {
  base::throw_internal_failure(std::string(kUnreachable) + std::string(sentence));
}

ExpressionValue expression_of(ParseValue value) {
  auto* e = std::get_if<ExpressionValue>(&value);
  if (e == nullptr) unreachable("an expression production is resumed with an expression");
  return std::move(*e);
}

}  // namespace

[[nodiscard]] Result<ParseValue> Parser::run_machine(Step first) {
  Step step = std::move(first);
  for (;;) {
    Result<Step> next;
    switch (step.kind) {
      case Step::Kind::Return: {
        if (frames_.empty()) return std::move(*step.value);
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        next = resume(std::move(frame), std::move(*step.value));
        break;
      }
      case Step::Kind::StartExpression:
        next = start_expression();
        break;
      case Step::Kind::AfterOperand:
        next = after_operand(std::move(step.operand), step.relational_closed);
        break;
      case Step::Kind::ReadGroupElements:
        next = read_group_elements();
        break;
      case Step::Kind::OpenGroup:
        next = open_group_or_subselect();
        break;
    }
    step = KORVAN_TRY(std::move(next));
  }
}

[[nodiscard]] Result<Step> Parser::resume(Frame frame, ParseValue value) {
  switch (frame.index()) {
    case 0:  // Activation
    case 1:  // PendingUnary
    case 2:  // PendingBinary
      unreachable("an operator is completed by an operand, never by a returned value");
    case 3: {  // Paren: the aggregates inside already went to the enclosing sink
      Expression inner = expression_of(std::move(value)).expression;
      KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
      return Step::after(std::move(inner));
    }
    case 4:
      return resume_call_arguments(std::get<frame::CallArguments>(std::move(frame)),
                                   expression_of(std::move(value)).expression);
    case 5:
      return resume_in_list(std::get<frame::InList>(std::move(frame)),
                            expression_of(std::move(value)).expression);
    case 6:
      return resume_triple_term(std::get<frame::TripleTerm>(std::move(frame)),
                                expression_of(std::move(value)).expression);
    case 7:
      return resume_aggregate_call(std::get<frame::AggregateCall>(std::move(frame)),
                                   expression_of(std::move(value)).expression);
    case 8:
      return resume_custom_aggregate(std::get<frame::CustomAggregate>(std::move(frame)),
                                     expression_of(std::move(value)).expression);
    case 9:
      return resume_fold(std::get<frame::Fold>(std::move(frame)),
                         expression_of(std::move(value)).expression);
    case 10: {
      auto* group = std::get_if<GroupValue>(&value);
      if (group == nullptr) unreachable("a group-bodied production is resumed with a group");
      return exists_complete(std::get<frame::ExistsGroup>(frame), std::move(*group));
    }
    case 11: {  // BracketedConstraint
      ExpressionValue constraint = expression_of(std::move(value));
      KORVAN_TRY(expect_token(SparqlTokenKind::RParen));
      return Step::ret(std::move(constraint));
    }
    case 12: {  // SubSelect
      auto* query = std::get_if<QueryValue>(&value);
      if (query == nullptr) unreachable("a sub-SELECT returns a query");
      KORVAN_TRY(expect_token(SparqlTokenKind::RBrace));
      if (query->query.form != QueryForm::Select) unreachable("a sub-SELECT is a Query::Select");
      GroupValue group;
      InScopeVariables names;
      collect_in_scope_variables(query->query.pattern, names);
      group.names = names.take_names();
      group.pattern = std::move(query->query.pattern);
      group.binds_values = query->binds_values;
      return Step::ret(std::move(group));
    }
    case 13:
      return resume_group_bodied(std::get<frame::GroupBodied>(std::move(frame)), std::move(value));
    case 14:
      return resume_select_clause(std::get<frame::SelectClause>(frame), std::move(value));
    case 15:
      return resume_modifier_condition(std::get<frame::ModifierCondition>(frame),
                                       expression_of(std::move(value)));
  }
  unreachable("a frame is one of the machine's kinds");
}

}  // namespace korvan::sparql_algebra::internal
