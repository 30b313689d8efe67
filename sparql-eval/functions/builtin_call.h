// Built-in function calls of the expression machine (`builtin_call_eval`).
//
// The machine's own operations (logic, comparison, arithmetic, IN, IF, COALESCE, BOUND,
// sameTerm, REGEX, CONTAINS, STRSTARTS, STRENDS, LANGMATCHES, TRIPLE chains) run inside the
// machine. This is where every other built-in arrives: TRIPLE is answered here; the rest of the
// library is not built yet and is refused with an `Unsupported` error naming the function
// (queries that call them are refused before they run, see engine/query_checks.h).
#ifndef KORVAN_SPARQL_EVAL_FUNCTIONS_BUILTIN_CALL_H_
#define KORVAN_SPARQL_EVAL_FUNCTIONS_BUILTIN_CALL_H_

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "rdf-core/terms/rdf_term.h"
#include "sparql-algebra/ast/algebra.h"
#include "sparql-eval/engine/eval_ctx.h"
#include "sparql-eval/error/eval_error.h"

namespace korvan::sparql_eval {

// How refusals name a built-in: its SPARQL keyword ("DATATYPE", "isIRI"), or the kind's name
// for functions called by IRI.
std::string builtin_display_name(sparql_algebra::BuiltinFunctionKind kind);

// The triple term of (subject, predicate, object), or none when a part is absent, the subject is
// not an IRI or blank node, or the predicate is not an IRI.
std::optional<rdf_core::RdfTerm> builtin_triple_construct(std::optional<rdf_core::RdfTerm> s,
                                                          std::optional<rdf_core::RdfTerm> p,
                                                          std::optional<rdf_core::RdfTerm> o);

// One built-in call on evaluated arguments (absent = unbound); answers the result's slot.
[[nodiscard]] std::expected<Slot, EvalError> builtin_call_eval(
    const sparql_algebra::BuiltinFunction& function,
    std::span<std::optional<rdf_core::RdfTerm>> args, EvalCtx& ctx);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_FUNCTIONS_BUILTIN_CALL_H_
