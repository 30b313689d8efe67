// Whole-term operations on owned RdfTerms, none of which recurses on the term's depth:
// equality, the canonical total order, hashing through the fixed-key hasher, the injective
// byte key, the absolute-IRI check and the structural debug text. Each walks an explicit stack
// (16 inline entries, then the heap), so a triple term nested a hundred thousand levels deep
// costs heap space, never call-stack space.
//
//   bool same = rdf_term_eq_nonrecursive(a, b);    // also a == b
//   std::strong_ordering o = rdf_term_cmp(a, b);   // also a <=> b
//   hash::FlatHashMap<RdfTerm, TermId> ids;       // hashes through fixed_hash_append below
//   std::string key = rdf_term_binary_key(a);      // equal keys exactly for equal terms
//
// The order ranks IRIs first, then literals, then blank nodes, then triple terms; IRIs by
// text, blank nodes by label then scope, literals by datatype, language (absent first),
// lexical form, direction (absent, Ltr, Rtl); triple terms by subject, predicate, object.
// Texts compare bytewise, a proper prefix first.
#ifndef KORVAN_RDF_CORE_TERMS_TERM_OPS_H_
#define KORVAN_RDF_CORE_TERMS_TERM_OPS_H_

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "hash/fixed_hash.h"
#include "iri/iri_error.h"
#include "rdf-core/terms/rdf_term.h"

namespace korvan::rdf_core {

// Whether two terms are equal: same kind and equal fields (language tags byte for byte), and
// for triple terms equal parts at every depth.
bool rdf_term_eq_nonrecursive(const RdfTerm& a, const RdfTerm& b);

// The heads of two terms compared: false for different kinds or fields; two triple terms are
// equal heads (their parts are compared by the walk).
bool rdf_term_shallow_eq(const RdfTerm& a, const RdfTerm& b);

// The canonical total order of terms, consistent with equality.
std::strong_ordering rdf_term_cmp(const RdfTerm& a, const RdfTerm& b);

// Feeds the term into `hasher` in pre-order: the variant index, then IRI: the text; blank
// node: the label, the scope; literal: lexical form, datatype, language (0, or 1 and the text),
// direction (0, or 1 and the code); triple term: its parts. The caller finishes the hasher.
void rdf_term_hash(const RdfTerm& term, hash::FixedHasher& hasher);

// `rdf_term_hash` on a fresh hasher, finished.
std::uint64_t rdf_term_hash_value(const RdfTerm& term);

// Makes RdfTerm a key of hash::FixedHash (and so of FlatHashMap / FlatHashSet).
inline void fixed_hash_append(hash::FixedHasher& hasher, const RdfTerm& term) {
  rdf_term_hash(term, hasher);
}

// Appends one node's bytes to `out` and, for a triple term, pushes its parts on `work` in the
// order o, p, s (so that s is popped first). A caller that pops `work` from its end until it
// is empty writes the term's key in pre-order.
void rdf_term_write_binary_key(const RdfTerm& node, std::string& out,
                               std::vector<const RdfTerm*>& work);

// The whole byte key of a term: equal keys exactly for equal terms.
std::string rdf_term_binary_key(const RdfTerm& term);

// Checks that every IRI text and every literal datatype inside the term is an absolute IRI;
// the first failure in pre-order is the result. The empty text fails as a reference that
// cannot be resolved without a base (RelativeNoBase).
[[nodiscard]] std::expected<void, iri::IriError> rdf_term_check_iris(const RdfTerm& term);

// The structural debug text, e.g. `Triple { s: Iri("a"), p: Iri("b"), o: Literal {
// lexical_form: "x", datatype: "d", language: None, direction: None } }`; with `alternate`, the
// multi-line form with four spaces of indentation per level.
std::string rdf_term_debug(const RdfTerm& term, bool alternate = false);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_TERM_OPS_H_
