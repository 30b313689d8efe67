// Orders that outputs are sorted by, beside the canonical term order of term_ops.h (the quad
// orders live with the quad indexes, quad_index.h):
//
//  - the structural term order of the projection writers (`projection_term_cmp`): variants in
//    declaration order (IRI, blank node, literal, triple term); IRIs by text; blank nodes by
//    label then scope; literals by lexical form, datatype, language (absent first), direction
//    (absent, Ltr, Rtl); triple terms by subject, predicate, object. It differs from
//    `rdf_term_cmp`, which ranks literals before blank nodes and compares a literal's datatype
//    and language before its lexical form; the two must not be mixed.
//  - the order of canonicalization hash results (`rdfc_hash_path_cmp`): by their lower-case
//    hexadecimal text, byte by byte, a prefix first. Sort with std::stable_sort so that equal
//    hashes keep the order in which they were produced.
//
//   std::sort(terms.begin(), terms.end(), [](const RdfTerm& a, const RdfTerm& b) {
//     return projection_term_cmp(a, b) < 0;
//   });
#ifndef KORVAN_RDF_CORE_TERMS_TERM_ORDER_H_
#define KORVAN_RDF_CORE_TERMS_TERM_ORDER_H_

#include <array>
#include <compare>
#include <cstdint>
#include <string_view>

#include "rdf-core/terms/rdf_term.h"

namespace korvan::rdf_core {

// The structural order of terms, without recursion; stops at the first difference.
std::strong_ordering projection_term_cmp(const RdfTerm& a, const RdfTerm& b);

// The equality matching `projection_term_cmp` (the same as RdfTerm equality).
bool projection_term_eq(const RdfTerm& a, const RdfTerm& b);

// The hash of one canonicalization result as lower-case hexadecimal text, held inline: 64
// characters for SHA-256, 96 for SHA-384.
struct RdfcHashText {
  static constexpr std::size_t kRoom = 96;
  std::array<char, kRoom> bytes{};
  std::uint8_t len = 0;

  static RdfcHashText from(std::string_view hex);
  // The text; a recorded length beyond the room is a broken invariant (InternalFailure).
  std::string_view view() const;
};

// The order of hash results: by text, byte by byte, a proper prefix first.
std::strong_ordering rdfc_hash_path_cmp(const RdfcHashText& a, const RdfcHashText& b);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_TERM_ORDER_H_
