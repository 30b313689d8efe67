#include "rdf-core/terms/term_order.h"

#include <string>

#include "base/internal_failure.h"
#include "lex/walk.h"
#include "rdf-core/terms/internal/text_order.h"
#include "rdf-core/terms/term_ops.h"

namespace korvan::rdf_core {

namespace {

using internal::compare_language;
using internal::compare_text;

std::strong_ordering structural_shallow_cmp(const RdfTerm& a, const RdfTerm& b) {
  if (a.kind() != b.kind()) return a.kind() <=> b.kind();
  switch (a.kind()) {
    case TermKind::Iri:
      return compare_text(a.as_iri().text, b.as_iri().text);
    case TermKind::Blank:
      if (auto c = compare_text(a.as_blank().label, b.as_blank().label); c != 0) return c;
      return a.as_blank().scope <=> b.as_blank().scope;
    case TermKind::Literal: {
      const RdfLiteral& x = a.as_literal();
      const RdfLiteral& y = b.as_literal();
      if (auto c = compare_text(x.lexical_form, y.lexical_form); c != 0) return c;
      if (auto c = compare_text(x.datatype, y.datatype); c != 0) return c;
      if (auto c = compare_language(x.language, y.language); c != 0) return c;
      return x.direction <=> y.direction;
    }
    case TermKind::Triple:
      break;
  }
  return std::strong_ordering::equal;
}

}  // namespace

std::strong_ordering projection_term_cmp(const RdfTerm& a, const RdfTerm& b) {
  return lex::walk_pairs<RdfTerm>(a, b, std::strong_ordering::equal,
                                  [](const RdfTerm& x, const RdfTerm& y, auto&& push) {
                                    std::strong_ordering c = structural_shallow_cmp(x, y);
                                    if (c == 0 && x.is_triple()) {
                                      const RdfTriple& l = x.as_triple();
                                      const RdfTriple& r = y.as_triple();
                                      push(l.object(), r.object());
                                      push(l.predicate(), r.predicate());
                                      push(l.subject(), r.subject());
                                    }
                                    return c;
                                  });
}

bool projection_term_eq(const RdfTerm& a, const RdfTerm& b) {
  return rdf_term_eq_nonrecursive(a, b);
}

RdfcHashText RdfcHashText::from(std::string_view hex) {
  if (hex.size() > kRoom) {
    base::throw_internal_failure("broken invariant: a hash text of " + std::to_string(hex.size()) +
                                 " characters exceeds its room of 96");
  }
  RdfcHashText out;
  hex.copy(out.bytes.data(), hex.size());
  out.len = static_cast<std::uint8_t>(hex.size());
  return out;
}

std::string_view RdfcHashText::view() const {
  if (len > kRoom) {
    base::throw_internal_failure("broken invariant: a hash text records " + std::to_string(len) +
                                 " characters in a room of 96");
  }
  return {bytes.data(), len};
}

std::strong_ordering rdfc_hash_path_cmp(const RdfcHashText& a, const RdfcHashText& b) {
  return compare_text(a.view(), b.view());
}

}  // namespace korvan::rdf_core
