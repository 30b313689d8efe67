#include "sparql-eval/engine/engine.h"

#include <utility>

#include "sparql-algebra/parser/query_parser.h"
#include "sparql-eval/engine/query_checks.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;

lex::RdfDiagnostic query_diagnostic(const EvalError& error) {
  return eval_error_to_diagnostic(error, RequestKind::Query);
}

}  // namespace

[[nodiscard]] std::expected<QueryResult, lex::RdfDiagnostic> engine_query(
    std::string_view text, std::shared_ptr<const RdfDataset> snapshot,
    const NativeSparqlEngine& engine, const CallRefusal& refusal) {
  std::expected<alg::Query, alg::SparqlParseError> parsed =
      alg::parse_sparql_query_fresh(text, alg::sparql_base_scope(std::nullopt));
  if (!parsed) {
    return std::unexpected(
        stage_diagnostic(kCodeQueryParse, alg::sparql_parse_error_fmt(parsed.error())));
  }
  const alg::Query& query = *parsed;
  if (refusal.what) {
    return std::unexpected(query_diagnostic(EvalError::unsupported(*refusal.what)));
  }
  if (auto checked = check_query_version(query); !checked) {
    return std::unexpected(query_diagnostic(checked.error()));
  }
  if (auto checked = query_algebra_walk_guarded(query.pattern); !checked) {
    return std::unexpected(query_diagnostic(checked.error()));
  }
  if (auto checked = check_supported(query); !checked) {
    return std::unexpected(query_diagnostic(checked.error()));
  }
  EvalCtx ctx = eval_ctx_new(engine, std::move(snapshot));
  std::expected<RunOutcome, EvalError> outcome = query_run_by_form(query, ctx);
  if (!outcome) return std::unexpected(query_diagnostic(outcome.error()));
  return query_result_from_outcome(std::move(*outcome), ctx);
}

}  // namespace korvan::sparql_eval
