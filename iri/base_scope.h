// Base scopes of a document: the stack of base IRIs a parser keeps, and resolution against it.
//
// A document parser owns one `BaseStack`. Its first entry comes from `iri_scope_set_base` on an
// empty stack (the caller-supplied base or the first base directive) and is always absolute;
// later directives replace the innermost entry with the resolved new base. Syntaxes with nested
// scopes push and pop entries around their scopes themselves.
//
//   BaseStack bases;
//   iri_scope_set_base(bases, "http://e/a/", BaseSource::caller_supplied());
//   iri_scope_set_base(bases, "b/", BaseSource::directive(3, 1));      // now http://e/a/b/
//   iri_resolve_against_innermost_base(bases, "c");                  // http://e/a/b/c
#ifndef KORVAN_IRI_BASE_SCOPE_H_
#define KORVAN_IRI_BASE_SCOPE_H_

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "iri/iri_error.h"
#include "iri/parsed_iri.h"

namespace korvan::iri {

// One entry of a base stack: an absolute IRI and where it came from.
struct ScopedBase {
  ParsedIri iri;
  BaseSource source;
};

// The base stack of one document; the last entry is the innermost base.
using BaseStack = std::vector<ScopedBase>;

// Resolves `reference` against the innermost base. An absolute reference is returned exactly as
// parsed (no dot-segment removal); a relative or empty one with an empty stack gives
// RelativeNoBase; an empty one otherwise gives the innermost base without its fragment.
[[nodiscard]] std::expected<ParsedIri, IriError> iri_resolve_against_innermost_base(
    const BaseStack& bases, std::string_view reference);

// Why `text` is not an absolute IRI, or nothing when it is one: the error resolving it against an
// empty stack reports, found from the component layout alone, without copying the text.
std::optional<IriError> iri_absolute_error(std::string_view text);

// For syntaxes that admit only absolute IRIs: the parsed reference when it is absolute, else
// NotAbsoluteByGrammar naming the base of entry depth-1 (none when depth is 0). Never resolves.
// A depth beyond the stack names the innermost entry.
[[nodiscard]] std::expected<ParsedIri, IriError> iri_require_absolute_in_scope(
    const BaseStack& bases, size_t depth, std::string_view reference);

// The effect of a base directive. On an empty stack the reference must be an absolute IRI
// (NonAbsoluteBase otherwise) and becomes the only entry; otherwise it is resolved against the
// innermost entry, which the result replaces, with `source`. On error the stack is unchanged.
[[nodiscard]] std::expected<void, IriError> iri_scope_set_base(BaseStack& bases,
                                                               std::string_view reference,
                                                               BaseSource source);

}  // namespace korvan::iri

#endif  // KORVAN_IRI_BASE_SCOPE_H_
