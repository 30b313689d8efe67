// Base scopes of a document; see base_scope.h.
#include "iri/base_scope.h"

#include <algorithm>

#include "base/try.h"
#include "iri/resolve.h"

namespace korvan::iri {

[[nodiscard]] std::expected<ParsedIri, IriError> iri_resolve_against_innermost_base(
    const BaseStack& bases, std::string_view reference) {
  if (reference.empty()) {
    if (bases.empty()) return std::unexpected(IriError::relative_no_base(reference));
    return iri_resolve_against_base(bases.back().iri, reference);
  }
  auto parsed = iri_parse(reference);
  if (!parsed || parsed->is_absolute()) return parsed;
  if (bases.empty()) return std::unexpected(IriError::relative_no_base(reference));
  return iri_resolve_parsed_against_base(bases.back().iri, *parsed);
}

std::optional<IriError> iri_absolute_error(std::string_view text) {
  if (text.empty()) return IriError::relative_no_base(text);
  auto positions = iri_parse_components(text);
  if (!positions) return std::move(positions.error());
  if (!positions->scheme) return IriError::relative_no_base(text);
  return std::nullopt;
}

[[nodiscard]] std::expected<ParsedIri, IriError> iri_require_absolute_in_scope(
    const BaseStack& bases, size_t depth, std::string_view reference) {
  if (!reference.empty()) {
    auto parsed = iri_parse(reference);
    if (!parsed || parsed->is_absolute()) return parsed;
  }
  depth = std::min(depth, bases.size());
  std::optional<BaseContext> context;
  if (depth > 0) {
    const ScopedBase& entry = bases[depth - 1];
    context = BaseContext{entry.iri.text(), entry.source};
  }
  return std::unexpected(IriError::not_absolute_by_grammar(reference, std::move(context)));
}

[[nodiscard]] std::expected<void, IriError> iri_scope_set_base(BaseStack& bases,
                                                               std::string_view reference,
                                                               BaseSource source) {
  if (bases.empty()) {
    auto parsed = KORVAN_TRY(iri_parse(reference));
    if (!parsed.is_absolute()) return std::unexpected(IriError::non_absolute_base(reference));
    bases.push_back(ScopedBase{std::move(parsed), source});
    return {};
  }
  auto resolved = KORVAN_TRY(iri_resolve_against_innermost_base(bases, reference));
  auto absolute = KORVAN_TRY(iri_require_absolute_base(std::move(resolved)));
  bases.back() = ScopedBase{std::move(absolute), source};
  return {};
}

}  // namespace korvan::iri
