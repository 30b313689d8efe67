// The operator walk: every plan node is evaluated through `eval_node_governed`, which guards the
// thread's stack, installs the row window of a LIMIT, lets the governor see the node, dispatches
// it to the operator of its kind, and charges what the node produced.
//
// The plan is the algebra tree itself: a node's kind is the variant of its `GraphPattern`. Each
// operator evaluates its own children through `eval_node_governed`, so the walk recurses once
// per nesting level of the pattern; the stack guard keeps 131072 bytes in reserve, and the
// query's nesting is checked against the thread's stack before the walk starts
// (engine/nesting_guard.h).
//
//   Solutions s = KORVAN_TRY(eval_node_governed(query.pattern, ctx));
#ifndef KORVAN_SPARQL_EVAL_OPERATORS_EVAL_NODE_H_
#define KORVAN_SPARQL_EVAL_OPERATORS_EVAL_NODE_H_

#include <expected>
#include <string_view>

#include "lex/small_vector.h"
#include "sparql-algebra/ast/algebra.h"
#include "sparql-eval/engine/eval_ctx.h"
#include "sparql-eval/error/eval_error.h"
#include "sparql-eval/solution/solutions.h"

namespace korvan::sparql_eval {

using sparql_algebra::GraphPattern;
using sparql_algebra::GraphPatternKind;

// "basic graph pattern", "property path", "group graph pattern", "OPTIONAL", ... "UNFOLD".
std::string_view plan_node_descriptive_name(GraphPatternKind kind);

// Evaluates one plan node.
[[nodiscard]] std::expected<Solutions, EvalError> eval_node_governed(const GraphPattern& node,
                                                                     EvalCtx& ctx);

// The schema of a plan subtree (`schema_derive`), derived without evaluating it.
SchemaRef schema_derive(const GraphPattern& node);

// The certainty frame of a node: one token per child position of its kind.
CertaintyFrame certainty_frame_new(const GraphPattern& node);

// The row window of a subtree whose root may hand on at most `window` rows: the root and the
// chain of Project, Extend, Graph and Slice nodes below it get their caps, down to the first
// node of another kind. None for an unbounded window.
std::shared_ptr<RowWindow> row_window_from(const GraphPattern& root, uint64_t window);

// The row cap the context's row window holds for `node`, if any.
std::optional<uint64_t> node_row_cap(const EvalCtx& ctx, const GraphPattern& node);

// ---- Operators (one per kind) ----

[[nodiscard]] std::expected<Solutions, EvalError> join_operator(const GraphPattern& node,
                                                                const GraphPattern::Join& join,
                                                                EvalCtx& ctx);
[[nodiscard]] std::expected<Solutions, EvalError> filter_operator(
    const GraphPattern& node, const GraphPattern::Filter& filter, EvalCtx& ctx);
[[nodiscard]] std::expected<Solutions, EvalError> extend_operator(
    const GraphPattern& node, const GraphPattern::Extend& extend, EvalCtx& ctx);
[[nodiscard]] std::expected<Solutions, EvalError> project_operator(
    const GraphPattern& node, const GraphPattern::Project& project, EvalCtx& ctx);
[[nodiscard]] std::expected<Solutions, EvalError> values_operator(
    const GraphPattern& node, const GraphPattern::Values& values, EvalCtx& ctx);
[[nodiscard]] std::expected<Solutions, EvalError> slice_operator(const GraphPattern& node,
                                                                 const GraphPattern::Slice& slice,
                                                                 EvalCtx& ctx);
[[nodiscard]] std::expected<Solutions, EvalError> distinct_operator(const GraphPattern& node,
                                                                    const GraphPattern& inner,
                                                                    EvalCtx& ctx);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_OPERATORS_EVAL_NODE_H_
