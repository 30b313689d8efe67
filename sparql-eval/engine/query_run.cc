#include "sparql-eval/engine/query_run.h"

#include <algorithm>

#include "base/try.h"
#include "rdf-core/terms/term_lookup.h"
#include "sparql-eval/engine/answer_cap.h"
#include "sparql-eval/engine/query_checks.h"
#include "sparql-eval/operators/eval_node.h"
#include "sparql-eval/scratch/scratch_terms.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;

std::vector<TermId> resolve_iri_ids(const std::vector<alg::SharedStr>& iris,
                                    const RdfDataset& dataset) {
  std::vector<TermId> ids;
  for (const alg::SharedStr& iri : iris) {
    const TermId id = rdf_core::rdf_dataset_find_iri(dataset.terms(), iri.view());
    if (id != rdf_core::kNoTerm) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// The projection a SELECT's rows are conformed to: the variables of the outermost `Project`
// below the solution modifiers.
const alg::GraphPattern::Project* outer_projection(const alg::GraphPattern& root) {
  const alg::GraphPattern* p = &root;
  while (true) {
    switch (p->kind()) {
      case alg::GraphPatternKind::Project:
        return &p->as<alg::GraphPattern::Project>();
      case alg::GraphPatternKind::Slice:
        p = &*p->as<alg::GraphPattern::Slice>().inner;
        break;
      case alg::GraphPatternKind::Distinct:
        p = &*p->as<alg::GraphPattern::Distinct>().inner;
        break;
      case alg::GraphPatternKind::Reduced:
        p = &*p->as<alg::GraphPattern::Reduced>().inner;
        break;
      case alg::GraphPatternKind::OrderBy:
        p = &*p->as<alg::GraphPattern::OrderBy>().inner;
        break;
      default:
        return nullptr;
    }
  }
}

}  // namespace

std::optional<ResolvedDataset> resolve_dataset_clause(const alg::QueryDataset& clause,
                                                      const RdfDataset& dataset) {
  if (clause.empty()) return std::nullopt;
  return ResolvedDataset{resolve_iri_ids(clause.default_graphs, dataset),
                         resolve_iri_ids(clause.named_graphs, dataset)};
}

[[nodiscard]] std::expected<RunOutcome, EvalError> query_run_by_form(const alg::Query& query,
                                                                     EvalCtx& ctx) {
  KORVAN_TRY(check_query_version(query));
  KORVAN_TRY(query_algebra_walk_guarded(query.pattern));
  if (std::optional<ResolvedDataset> resolved = resolve_dataset_clause(query.dataset, ctx.data())) {
    ctx.default_graph_list = std::move(resolved->default_graphs);
    ctx.named_graph_filter = std::move(resolved->named_graphs);
  } else {
    ctx.default_graph_list.reset();
    ctx.named_graph_filter.reset();
  }
  if (query.base_iri) {
    ctx.base_iri = query.base_iri->str();
  } else {
    ctx.base_iri.reset();
  }
  // A top-level SELECT under an answer-rows ceiling needs no more than one row past it. Runs
  // nested in another evaluation (user function depth above 0) charge fuel and cells to the
  // shared governor but hand their rows to their caller, not to the user: they count no answer
  // rows.
  ctx.row_window.reset();
  GovernorState* g = ctx.governor.get();
  const bool counts_answers =
      g != nullptr && g->has_limit(rdf_core::kDimAnswerRows) && ctx.user_function_depth == 0;
  if (counts_answers && query.form == alg::QueryForm::Select) {
    const uint64_t ceiling = g->limits[rdf_core::kDimAnswerRows];
    ctx.row_window = row_window_from(query.pattern, ceiling == rdf_core::kNoLimit - 1
                                                        ? rdf_core::kNoLimit
                                                        : ceiling + 1);
  }
  RunOutcome outcome;
  outcome.form = query.form;
  Solutions solutions = KORVAN_TRY(eval_node_governed(query.pattern, ctx));
  if (query.form == alg::QueryForm::Ask) {
    outcome.boolean = !solutions.rows.empty() &&
                      (!solutions.certainty ||
                       certainty_summary(solutions.certainty->tokens).klass == 0);
    outcome.solutions = std::move(solutions);
    return outcome;
  }
  if (counts_answers) solutions = select_answer_cap(std::move(solutions), *g);
  solutions = strip_scope_variables(std::move(solutions));
  if (const alg::GraphPattern::Project* projection = outer_projection(query.pattern)) {
    auto target = std::make_shared<SolutionSchema>();
    for (const alg::SharedStr& v : projection->variables) {
      rdf_core::schema_var_intern(*target, rdf_core::make_shared_text(v.view()));
    }
    solutions = solution_seq_reproject(std::move(solutions), target);
  }
  outcome.solutions = std::move(solutions);
  return outcome;
}

QueryResult query_result_from_outcome(RunOutcome outcome, EvalCtx& ctx) {
  QueryResult result;
  if (outcome.form == alg::QueryForm::Ask) {
    result.kind = QueryResult::Kind::Boolean;
    result.boolean = outcome.boolean;
    return result;
  }
  const Solutions& s = outcome.solutions;
  for (const SharedText& name : s.schema->names) result.variables.push_back(*name);
  const size_t width = result.variables.size();
  result.row_count = s.rows.size();
  result.cells.reserve(s.rows.size() * width);
  for (const Row& row : s.rows) {
    const size_t held = std::min(row.size(), width);
    result.cells.insert(result.cells.end(), row.begin(), row.begin() + static_cast<ptrdiff_t>(held));
    result.cells.resize(result.cells.size() + (width - held), Slot::unbound());
  }
  if (result.row_count == 0) {
    // Nothing to read: the answer need not keep the snapshot.
    result.dataset = empty_dataset();
    result.scratch = std::make_shared<const rdf_core::ScratchTable>();
  } else {
    result.dataset = ctx.dataset;
    result.scratch = std::make_shared<const rdf_core::ScratchTable>(std::move(ctx.scratch));
    ctx.scratch = rdf_core::ScratchTable();
  }
  return result;
}

[[nodiscard]] std::expected<std::optional<RdfTerm>, lex::RdfDiagnostic> QueryResult::term_at(
    size_t row, size_t column) const {
  const Slot slot = cell(row, column);
  if (slot.is_unbound()) return std::nullopt;
  if (slot.kind == Slot::kScratch) return rdf_core::rdf_term_clone(scratch->get(slot.id));
  auto to_diagnostic = [](const EvalError& e) { return eval_error_to_diagnostic(e, RequestKind::Query); };
  RdfTerm term = KORVAN_TRY_MAP(dataset_term_to_owned(*dataset, slot.id), to_diagnostic);
  return std::optional<RdfTerm>(std::move(term));
}

}  // namespace korvan::sparql_eval
