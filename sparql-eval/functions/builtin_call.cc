#include "sparql-eval/functions/builtin_call.h"

#include <string>

#include "sparql-eval/scratch/scratch_terms.h"

namespace korvan::sparql_eval {

std::optional<rdf_core::RdfTerm> builtin_triple_construct(std::optional<rdf_core::RdfTerm> s,
                                                          std::optional<rdf_core::RdfTerm> p,
                                                          std::optional<rdf_core::RdfTerm> o) {
  if (!s || !p || !o) return std::nullopt;
  if (!s->is_iri() && !s->is_blank()) return std::nullopt;
  if (!p->is_iri()) return std::nullopt;
  return rdf_core::RdfTerm::triple(std::move(*s), std::move(*p), std::move(*o));
}

std::string builtin_display_name(sparql_algebra::BuiltinFunctionKind kind) {
  if (std::optional<std::string_view> keyword = sparql_algebra::builtin_keyword(kind)) {
    return std::string(*keyword);
  }
  return std::string(sparql_algebra::builtin_function_kind_name(kind));
}

[[nodiscard]] std::expected<Slot, EvalError> builtin_call_eval(
    const sparql_algebra::BuiltinFunction& function,
    std::span<std::optional<rdf_core::RdfTerm>> args, EvalCtx& ctx) {
  if (function.kind == sparql_algebra::BuiltinFunctionKind::Triple) {
    if (args.size() != 3) return Slot::unbound();
    std::optional<rdf_core::RdfTerm> t =
        builtin_triple_construct(std::move(args[0]), std::move(args[1]), std::move(args[2]));
    if (!t || !rdf_core::term_check_well_formed(*t)) return Slot::unbound();
    return scratch_intern_term(ctx, std::move(*t));
  }
  return std::unexpected(EvalError::unsupported(
      "the built-in function " + builtin_display_name(function.kind) + " is not answered yet"));
}

}  // namespace korvan::sparql_eval
