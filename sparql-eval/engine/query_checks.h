// The checks a query passes before it runs: its VERSION declaration (and the 1.2-basic
// profile), the nesting of its algebra against the thread's stack, and the constructs this
// engine does not answer yet.
//
//   KORVAN_TRY(check_query_version(query));
//   KORVAN_TRY(query_algebra_walk_guarded(query.pattern));
//   KORVAN_TRY(check_supported(query));
//
// Each refusal is an `EvalError`: the version and feature refusals of kind `Unsupported` (code
// "native-sparql-unsupported"), the nesting refusal of kind `StackExhausted` naming
// "query algebra". Every walk keeps its pending work on an explicit stack.
#ifndef KORVAN_SPARQL_EVAL_ENGINE_QUERY_CHECKS_H_
#define KORVAN_SPARQL_EVAL_ENGINE_QUERY_CHECKS_H_

#include <cstddef>
#include <expected>
#include <optional>

#include "sparql-algebra/ast/algebra.h"
#include "sparql-eval/error/eval_error.h"

namespace korvan::sparql_eval {

// VERSION: none or "1.2" passes; "1.2-basic" refuses every RDF 1.2 triple-term construct; any
// other label is refused (`check_query_version`).
[[nodiscard]] std::expected<void, EvalError> check_query_version(
    const sparql_algebra::Query& query);

// The profile check of "1.2-basic" over a pattern (`basic_profile_check`).
[[nodiscard]] std::expected<void, EvalError> basic_profile_check(
    const sparql_algebra::GraphPattern& pattern);

// Stack each nesting level of the algebra is budgeted (`query_algebra_walk_guarded`).
inline constexpr size_t kBytesPerNestingLevel = 512;
// The stack assumed to remain when the thread's stack limit cannot be read: small enough to be
// safe on any thread the engine runs on.
inline constexpr size_t kAssumedStackWhenUnknown = 262144;

// Refuses a pattern nested deeper than the thread's remaining stack allows: depth x 512 must fit
// in the stack remaining above the 131072-byte reserve.
[[nodiscard]] std::expected<void, EvalError> query_algebra_walk_guarded(
    const sparql_algebra::GraphPattern& pattern);

// The same with the remaining stack given (tests).
[[nodiscard]] std::expected<void, EvalError> query_algebra_walk_guarded_with(
    const sparql_algebra::GraphPattern& pattern, std::optional<size_t> remaining_stack);

// Refuses the first construct this engine does not answer yet, naming it.
[[nodiscard]] std::expected<void, EvalError> check_supported(const sparql_algebra::Query& query);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_ENGINE_QUERY_CHECKS_H_
