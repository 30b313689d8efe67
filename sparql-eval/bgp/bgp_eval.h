// Basic graph patterns: compiling triple patterns against the evaluated dataset and matching
// them row by row (an index nested-loop join).
//
// Every position of a triple pattern compiles into a row column (a variable, or the hidden key
// "\0bnode:" + label of a blank node, shared by all patterns of the BGP), a constant term of the
// dataset, or a compiled nested triple term. A constant the dataset does not hold makes the
// pattern, and the whole BGP, match nothing before any scan. Matching each pattern in turn
// extends every current row by each stored statement that fits it: the quads of the graph
// scope, and, as rdf:reifies statements and annotation statements, the dataset's reifier and
// annotation rows.
//
//   Solutions s = KORVAN_TRY(bgp_evaluate(patterns, ctx, /*row_cap=*/std::nullopt));
//
// Until join-order planning arrives, patterns are matched in the order they are written. More
// than 1024 current rows are matched in parallel chunks (unless the context stays sequential);
// chunks are concatenated in order, so the result does not depend on scheduling.
#ifndef KORVAN_SPARQL_EVAL_BGP_BGP_EVAL_H_
#define KORVAN_SPARQL_EVAL_BGP_BGP_EVAL_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sparql-algebra/ast/algebra.h"
#include "sparql-eval/engine/eval_ctx.h"
#include "sparql-eval/error/eval_error.h"
#include "sparql-eval/solution/solutions.h"

namespace korvan::sparql_eval {

// Patterns nested deeper than this never match: the dataset holds no deeper triple term.
inline constexpr size_t kMaxTripleNesting = 16;

// The hidden row key of a blank node of a pattern: 0x00, "bnode:", the label.
std::string blank_node_key(std::string_view label);

// Evaluates a BGP over the context's graph scope. `row_cap`, when given, caps the rows the last
// pattern produces (a LIMIT pushed down). Hidden blank-node columns are left out of the answer.
[[nodiscard]] std::expected<Solutions, EvalError> bgp_evaluate(
    std::span<const sparql_algebra::TriplePattern> patterns, EvalCtx& ctx,
    std::optional<uint64_t> row_cap);

// What a BGP is planned in: the variables already in scope, the names bound when it runs, and
// the rows it starts from.
struct BgpIncoming {
  SchemaRef schema;                // null: none
  std::vector<std::string> bound;  // names bound when the BGP runs
  uint64_t rows = 1;
};

// A BGP planned without evaluating it (`BgpLeafPlan`).
struct BgpLeafPlan {
  SchemaRef output_schema;   // incoming columns, then the BGP's keys, hidden blank-node keys left out
  uint64_t estimated_rows = 0;
  uint64_t row_bound = 0;    // the largest intermediate row count along the join order
  size_t width = 0;          // columns of the full schema, hidden ones included
  std::vector<uint32_t> join_order;
};

// Plans a BGP over the context's dataset and graph scope (`bgp_plan_leaf`): compiles the
// patterns and estimates its rows from the stored-quad counts of the patterns' constants
// (`bgp_estimate_cardinality`): each pattern multiplies the rows by its count and divides by
// the dataset's term count once per position that holds an already-bound variable. Until
// join-order planning arrives the join order is the written order. A constant the dataset lacks
// gives estimate 0, row bound 0 and the written order.
[[nodiscard]] std::expected<BgpLeafPlan, EvalError> bgp_plan_leaf(
    std::span<const sparql_algebra::TriplePattern> patterns, const EvalCtx& ctx,
    const BgpIncoming& incoming);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_BGP_BGP_EVAL_H_
