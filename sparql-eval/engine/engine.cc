#include "sparql-eval/engine/engine.h"

#include <utility>

#include "base/try.h"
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
  KORVAN_TRY_MAP(check_query_version(query), query_diagnostic);
  KORVAN_TRY_MAP(query_algebra_walk_guarded(query.pattern), query_diagnostic);
  KORVAN_TRY_MAP(check_supported(query), query_diagnostic);
  EvalCtx ctx = eval_ctx_new(engine, std::move(snapshot));
  RunOutcome outcome = KORVAN_TRY_MAP(query_run_by_form(query, ctx), query_diagnostic);
  return query_result_from_outcome(std::move(outcome), ctx);
}

}  // namespace korvan::sparql_eval
