// The pieces of the canonical term order shared by term_ops.cc, term_order.cc and the packed
// dictionary: kinds rank IRI, literal, blank node, triple term; texts compare as unsigned bytes
// with a proper prefix first; an absent language comes before any present one.
#ifndef KORVAN_RDF_CORE_TERMS_INTERNAL_TEXT_ORDER_H_
#define KORVAN_RDF_CORE_TERMS_INTERNAL_TEXT_ORDER_H_

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core::internal {

inline int kind_rank(TermKind kind) {
  switch (kind) {
    case TermKind::Iri:
      return 0;
    case TermKind::Literal:
      return 1;
    case TermKind::Blank:
      return 2;
    case TermKind::Triple:
      break;
  }
  return 3;
}

inline std::strong_ordering compare_text(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? std::strong_ordering::less
               : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

inline std::strong_ordering compare_language(const std::optional<std::string>& a,
                                             const std::optional<std::string>& b) {
  if (!a || !b) return a.has_value() <=> b.has_value();
  return compare_text(*a, *b);
}

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_TERMS_INTERNAL_TEXT_ORDER_H_
