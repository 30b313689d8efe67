#include "rdf-core/terms/quad_term_labels.h"

#include "lex/walk.h"
#include "rdf-core/terms/internal/boxed_term.h"

namespace korvan::rdf_core {

void quad_term_blank_labels(const QuadTerm& term, std::vector<std::string>& labels) {
  lex::WalkStack<const QuadTerm*, 16> work;
  work.push(&term);
  while (std::optional<const QuadTerm*> next = work.pop()) {
    const QuadTerm& t = **next;
    if (t.is_blank()) {
      labels.push_back(t.as_blank().label);
    } else if (t.is_triple()) {
      work.push(&t.as_triple().object);
      work.push(&t.as_triple().subject);
    }
  }
}

QuadTerm quad_term_prefix_blank_labels(const QuadTerm& term, std::string_view prefix) {
  return internal::copy_boxed_term(
      term,
      [prefix](const QuadTermBlank& blank) {
        std::string label(prefix);
        label.append(blank.label);
        return QuadTerm::blank(std::move(label));
      },
      [](const QuadTermTriple&, QuadTerm s, std::string p, QuadTerm o) {
        return QuadTerm::triple(std::move(s), std::move(p), std::move(o));
      });
}

QuadTerm quad_term_clone(const QuadTerm& term) { return QuadTerm(term); }

}  // namespace korvan::rdf_core
