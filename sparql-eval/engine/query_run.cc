#include "sparql-eval/engine/query_run.h"

#include <algorithm>

#include "base/narrow.h"
#include "base/try.h"
#include "hash/flat_hash_map.h"
#include "rdf-core/terms/term_lookup.h"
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
  ctx.row_window.reset();
  RunOutcome outcome;
  outcome.form = query.form;
  Solutions solutions = KORVAN_TRY(eval_node_governed(query.pattern, ctx));
  if (query.form == alg::QueryForm::Ask) {
    outcome.boolean = !solutions.rows.empty() &&
                      (!solutions.certainty ||
                       certainty_fold(solutions.certainty->tokens) == Certainty::Certain);
    outcome.solutions = std::move(solutions);
    return outcome;
  }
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

[[nodiscard]] std::expected<QueryResult, lex::RdfDiagnostic> query_result_from_outcome(
    RunOutcome outcome, const EvalCtx& ctx) {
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
  // Slot (kind and id) -> position in `terms`.
  hash::FlatHashMap<uint64_t, uint32_t> positions;
  for (const Row& row : s.rows) {
    for (size_t c = 0; c < width; ++c) {
      const Slot slot = c < row.size() ? row[c] : Slot::unbound();
      if (slot.is_unbound()) {
        result.cells.push_back(QueryResult::kUnbound);
        continue;
      }
      const uint64_t key = (uint64_t{slot.kind} << 32) | slot.id;
      std::expected<uint32_t, base::NarrowError> next =
          base::to_u32(result.terms.size(), "distinct answer terms");
      if (!next || *next == QueryResult::kUnbound) {
        return std::unexpected(stage_diagnostic(
            kCodeQueryEval, "an answer cannot name more than 4294967294 distinct terms"));
      }
      auto [it, fresh] = positions.try_emplace(key, *next);
      if (fresh) {
        if (slot.kind == Slot::kScratch) {
          result.terms.push_back(rdf_core::rdf_term_clone(scratch_term(ctx, slot.id)));
        } else {
          std::expected<rdf_core::RdfTerm, EvalError> term =
              dataset_term_to_owned(*ctx.dataset, slot.id);
          if (!term) {
            return std::unexpected(eval_error_to_diagnostic(term.error(), RequestKind::Query));
          }
          result.terms.push_back(std::move(*term));
        }
      }
      result.cells.push_back(it->second);
    }
  }
  return result;
}

}  // namespace korvan::sparql_eval
