// Running one parsed query over a frozen snapshot and turning its outcome into a query result.
//
//   EvalCtx ctx = eval_ctx_new(engine, snapshot);
//   RunOutcome outcome = KORVAN_TRY(query_run_by_form(query, ctx));
//   QueryResult result = query_result_from_outcome(std::move(outcome), ctx);
//
// A SELECT answers its projected rows (hidden pattern variables removed, columns in projection
// order); an ASK answers true when the pattern has at least one solution of certain standing.
// The result keeps the snapshot and the run's scratch terms; it refers to nothing else of the
// context.
#ifndef KORVAN_SPARQL_EVAL_ENGINE_QUERY_RUN_H_
#define KORVAN_SPARQL_EVAL_ENGINE_QUERY_RUN_H_

#include <expected>
#include <memory>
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

// What leaves the engine. The rows of a SELECT are kept as the run made them, one slot per cell
// (row-major, `variables.size()` cells a row); a term is exported only when a caller reads its
// cell, so an answer of many rows costs no term copies until its terms are asked for. The result
// keeps the snapshot its dataset slots name and the run's scratch terms alive for that.
struct QueryResult {
  enum class Kind : uint8_t { Solutions, Boolean };

  Kind kind = Kind::Solutions;
  std::vector<std::string> variables;
  std::shared_ptr<const RdfDataset> dataset;
  std::shared_ptr<const rdf_core::ScratchTable> scratch;
  std::vector<Slot> cells;
  size_t row_count = 0;
  bool boolean = false;

  Slot cell(size_t row, size_t column) const { return cells[row * variables.size() + column]; }
  // The term of row `row`, variable `column` (none when unbound); a dataset term that cannot be
  // exported gives the "native-sparql-source-read" diagnostic.
  [[nodiscard]] std::expected<std::optional<rdf_core::RdfTerm>, lex::RdfDiagnostic> term_at(
      size_t row, size_t column) const;
};

// Turns an outcome into a query result (`query_result_from_outcome`), taking the run's scratch
// terms out of the context.
[[nodiscard]] QueryResult query_result_from_outcome(RunOutcome outcome, EvalCtx& ctx);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_ENGINE_QUERY_RUN_H_
