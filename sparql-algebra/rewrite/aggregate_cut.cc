#include "sparql-algebra/rewrite/aggregate_cut.h"

#include "base/internal_failure.h"

namespace korvan::sparql_algebra {

namespace {

AggregateExpression count_star() {
  auto made = AggregateExpression::create(AggregateFunction{}, {}, {}, {}, false);
  if (!made)
    base::throw_internal_failure("COUNT(*) is the one aggregate with an empty argument list");
  return std::move(*made);
}

bool needs_cut(const AggregateExpression& aggregate, ExpressionTest needs_rewrite) {
  for (const Expression& arg : aggregate.args) {
    if (needs_rewrite(arg)) return true;
  }
  for (const OrderExpression& key : aggregate.order_by) {
    if (needs_rewrite(key.expression)) return true;
  }
  return false;
}

}  // namespace

void group_aggregate_cut(GraphPattern& node, std::vector<AggregateCut>& cuts,
                         std::vector<Expression>& pieces, bool take_all,
                         ExpressionTest needs_rewrite) {
  auto* group = node.get_if<GraphPattern::Group>();
  if (group == nullptr) return;
  for (size_t position = 0; position < group->aggregates.size(); ++position) {
    AggregateExpression& aggregate = group->aggregates[position].aggregate;
    if (!take_all && !needs_cut(aggregate, needs_rewrite)) continue;
    AggregateExpression taken = std::exchange(aggregate, count_star());
    AggregateCut cut;
    cut.function = std::move(taken.function);
    cut.scalarvals = std::move(taken.scalarvals);
    cut.position = position;
    cut.argument_count = taken.args.size();
    cut.distinct = taken.distinct;
    for (Expression& arg : taken.args) pieces.push_back(std::move(arg));
    for (OrderExpression& key : taken.order_by) {
      cut.directions.push_back(key.direction);
      pieces.push_back(std::move(key.expression));
    }
    cuts.push_back(std::move(cut));
  }
}

void aggregate_reassemble(GraphPattern& group, AggregateCut cut, std::span<Expression> pieces) {
  auto* node = group.get_if<GraphPattern::Group>();
  if (node == nullptr || cut.position >= node->aggregates.size() ||
      pieces.size() != cut.piece_count()) {
    base::throw_internal_failure("every sort key taken from an aggregate comes back");
  }
  std::vector<Expression> args;
  args.reserve(cut.argument_count);
  for (size_t i = 0; i < cut.argument_count; ++i) args.push_back(std::move(pieces[i]));
  std::vector<OrderExpression> order_by;
  order_by.reserve(cut.directions.size());
  for (size_t i = 0; i < cut.directions.size(); ++i) {
    order_by.push_back(
        OrderExpression{cut.directions[i], std::move(pieces[cut.argument_count + i])});
  }
  auto rebuilt =
      AggregateExpression::create(std::move(cut.function), std::move(args),
                                  std::move(cut.scalarvals), std::move(order_by), cut.distinct);
  if (!rebuilt) {
    base::throw_internal_failure("rewriting an argument's patterns keeps the argument count");
  }
  node->aggregates[cut.position].aggregate = std::move(*rebuilt);
}

}  // namespace korvan::sparql_algebra
