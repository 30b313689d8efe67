#include "rdf-core/quad_term_labels.h"

#include "lex/walk.h"
#include "rdf-core/term_fold.h"

namespace korvan::rdf_core {
namespace {

// A part of a term being copied: a term, or (with a null term) the predicate text of a triple.
struct Part {
  const QuadTerm* term;
  std::string_view predicate;
};

}  // namespace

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
  using Enter = FoldEnter<Part, QuadTerm>;
  return term_fold_total<Part, QuadTerm>(
      Part{&term, {}},
      [prefix](Part part) -> Enter {
        if (part.term == nullptr) return Enter::leaf(QuadTerm::iri(std::string(part.predicate)));
        const QuadTerm& t = *part.term;
        switch (t.kind()) {
          case TermKind::Iri:
            return Enter::leaf(QuadTerm(t.as_iri()));
          case TermKind::Blank: {
            std::string label(prefix);
            label.append(t.as_blank().label);
            return Enter::leaf(QuadTerm::blank(std::move(label)));
          }
          case TermKind::Literal:
            return Enter::leaf(QuadTerm(t.as_literal()));
          case TermKind::Triple:
            break;
        }
        const QuadTermTriple& triple = t.as_triple();
        return Enter::descend(Part{&triple.subject, {}}, Part{nullptr, triple.predicate},
                              Part{&triple.object, {}});
      },
      [](Part, QuadTerm s, QuadTerm p, QuadTerm o) -> std::expected<QuadTerm, NeverStops> {
        return QuadTerm::triple(std::move(s), std::move(p.as_iri().text), std::move(o));
      },
      kCopiedSentences);
}

QuadTerm quad_term_clone(const QuadTerm& term) { return QuadTerm(term); }

}  // namespace korvan::rdf_core
