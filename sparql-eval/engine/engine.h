// The engine's entry for one query call: query text and a frozen snapshot in, a query result or
// the diagnostic of the failure out.
//
//   NativeSparqlEngine engine;               // per call; with the caller's standpoint predicates
//   auto result = engine_query(text, snapshot, engine, {});
//   if (!result) raise("query evaluation error: " + result.error().to_string());
//
// Steps: parse (a failure is "native-sparql-query-parse" with the parser's positioned message),
// check the VERSION declaration and the nesting of the algebra, refuse what the engine does not
// answer yet ("native-sparql-unsupported", naming it), build the run's context and evaluate.
// Every call parses and plans afresh: nothing survives it.
#ifndef KORVAN_SPARQL_EVAL_ENGINE_ENGINE_H_
#define KORVAN_SPARQL_EVAL_ENGINE_ENGINE_H_

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lex/diagnostic.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "sparql-eval/engine/eval_ctx.h"
#include "sparql-eval/engine/query_run.h"

namespace korvan::sparql_eval {

// What a call asks for that the engine does not answer yet (a keyword or substitutions),
// refused after the text has parsed; empty: nothing.
struct CallRefusal {
  std::optional<std::string> what;
};

[[nodiscard]] std::expected<QueryResult, lex::RdfDiagnostic> engine_query(
    std::string_view text, std::shared_ptr<const RdfDataset> snapshot,
    const NativeSparqlEngine& engine, const CallRefusal& refusal);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_ENGINE_ENGINE_H_
