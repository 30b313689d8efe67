// Running one parsed query over a frozen snapshot and turning its outcome into a query result.
//
//   EvalCtx ctx = eval_ctx_new(engine, snapshot);
//   RunOutcome outcome = KORVAN_TRY(query_run_by_form(query, ctx));
//   std::expected<QueryResult, lex::RdfDiagnostic> result =
//       query_result_from_outcome(std::move(outcome), ctx);
//
// A SELECT answers its projected rows (hidden pattern variables removed, columns in projection
// order); an ASK answers true when the pattern has at least one solution of certain standing.
// The result owns its terms: nothing in it refers to the snapshot or the context.
#ifndef KORVAN_SPARQL_EVAL_ENGINE_QUERY_RUN_H_
#define KORVAN_SPARQL_EVAL_ENGINE_QUERY_RUN_H_

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "lex/diagnostic.h"
#include "sparql-algebra/ast/algebra.h"
#include "sparql-eval/engine/eval_ctx.h"
#include "sparql-eval/error/eval_error.h"
#include "sparql-eval/solution/solutions.h"

namespace korvan::sparql_eval {

// The FROM and FROM NAMED clauses as term ids of the snapshot: the default graphs ascending and
// without repeats, IRIs the snapshot does not hold left out.
struct ResolvedDataset {
  std::vector<TermId> default_graphs;
  std::vector<TermId> named_graphs;
};
std::optional<ResolvedDataset> resolve_dataset_clause(const sparql_algebra::QueryDataset& clause,
                                                      const RdfDataset& dataset);

// The raw outcome of a run: the solutions of a SELECT, or the answer of an ASK.
struct RunOutcome {
  sparql_algebra::QueryForm form = sparql_algebra::QueryForm::Select;
  Solutions solutions;
  bool boolean = false;
};

// Runs a query (`query_run_by_form`): VERSION check, nesting guard, dataset clause and base IRI
// installed in the context, then the pattern evaluated by form.
[[nodiscard]] std::expected<RunOutcome, EvalError> query_run_by_form(
    const sparql_algebra::Query& query, EvalCtx& ctx);

// What leaves the engine. The rows of a SELECT name their terms by position in `terms`, where
// each distinct term of the answer is held once: a term repeated over many rows is exported and
// handed to Python once.
struct QueryResult {
  enum class Kind : uint8_t { Solutions, Boolean };
  static constexpr uint32_t kUnbound = 0xFFFFFFFFu;

  Kind kind = Kind::Solutions;
  std::vector<std::string> variables;
  std::vector<rdf_core::RdfTerm> terms;
  // Row-major, `variables.size()` cells per row: an index into `terms`, or kUnbound.
  std::vector<uint32_t> cells;
  size_t row_count = 0;
  bool boolean = false;

  // The term of row `row`, variable `column`, or nullptr when it is unbound.
  const rdf_core::RdfTerm* term_at(size_t row, size_t column) const {
    const uint32_t cell = cells[row * variables.size() + column];
    return cell == kUnbound ? nullptr : &terms[cell];
  }
};

// Materialises an outcome (`query_result_from_outcome`); a dataset term that cannot be exported
// gives the "native-sparql-source-read" diagnostic.
[[nodiscard]] std::expected<QueryResult, lex::RdfDiagnostic> query_result_from_outcome(
    RunOutcome outcome, const EvalCtx& ctx);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_ENGINE_QUERY_RUN_H_
