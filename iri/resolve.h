// Resolution of IRI references against a base, and the inverse used by writers.
//
// Resolution follows RFC 3986 section 5.2 in its strict form (a reference with a scheme is
// never taken as relative, even when the schemes match), with dot-segment removal as in section
// 5.2.4; the recomposed text is parsed again, so a resolved IRI is again a `ParsedIri`.
// `iri_relativize` gives the reference a writer emits against a base: one that resolves back to
// the target byte for byte, or none.
//
//   auto base = iri_parse("http://a/b/c/d;p?q");
//   iri_resolve_against_base(*base, "../g");  // "http://a/b/g"
#ifndef KORVAN_IRI_RESOLVE_H_
#define KORVAN_IRI_RESOLVE_H_

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "iri/iri_error.h"
#include "iri/parsed_iri.h"

namespace korvan::iri {

// `iri` itself when it has a scheme, else NonAbsoluteBase carrying its text. Also the general
// check that an IRI is absolute.
[[nodiscard]] std::expected<ParsedIri, IriError> iri_require_absolute_base(ParsedIri iri);

// Resolves `reference` against `base`. A base without a scheme gives NonAbsoluteBase; an empty
// reference gives the base without its fragment; otherwise the reference is parsed (its errors
// are returned unchanged) and transformed; an absolute reference too, so its dot segments go.
[[nodiscard]] std::expected<ParsedIri, IriError> iri_resolve_against_base(
    const ParsedIri& base, std::string_view reference);

// As iri_resolve_against_base for a reference that is already parsed.
[[nodiscard]] std::expected<ParsedIri, IriError> iri_resolve_parsed_against_base(
    const ParsedIri& base, const ParsedIri& reference);

// The path with its "." and ".." segments removed (RFC 3986 section 5.2.4).
std::string remove_dot_segments(std::string_view path);

// The shortest relative reference that a writer emits for `target` against `base`, or none when
// the scheme or authority differ or no reference resolves back to exactly `target`.
std::optional<std::string> iri_relativize(const ParsedIri& target, const ParsedIri& base);

}  // namespace korvan::iri

#endif  // KORVAN_IRI_RESOLVE_H_
