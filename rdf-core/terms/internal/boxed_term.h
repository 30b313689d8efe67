// Release, deep copy and structural equality of the owned term types whose triple terms live in
// boxes: `std::unique_ptr` boxes (`ShapesTerm`) or shared ones (`QuadTerm`).
//
// Such a term holds a variant of an IRI, a blank node, a literal and a boxed triple record with
// `subject` and `object` terms and a `predicate` text. All three operations run on explicit
// stacks, so a term nests as deeply as its input without deepening the call stack.
//
//   QuadTerm::~QuadTerm() { drop_boxed_term<QuadTermTriple>(*this); }
#ifndef KORVAN_RDF_CORE_TERMS_INTERNAL_BOXED_TERM_H_
#define KORVAN_RDF_CORE_TERMS_INTERNAL_BOXED_TERM_H_

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "lex/walk.h"
#include "rdf-core/terms/term_fold.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core::internal {

// Releases the triple boxed in `term`, if any, without recursion and without allocating:
// nested subjects are rotated into a chain along the object cells, so no triple is destroyed
// while it still holds a triple.
template <typename Triple, typename Term>
void drop_boxed_term(Term& term) {
  using Box = std::unique_ptr<Triple>;
  auto box_of = [](Term& t) { return std::get_if<Box>(&t.value()); };
  Box* root = box_of(term);
  if (root == nullptr) return;
  Box current = std::move(*root);
  while (current) {
    Box* subject = box_of(current->subject);
    if (subject != nullptr && *subject) {
      Box child = std::move(*subject);
      current->subject = std::move(child->object);
      child->object = Term(std::move(current));
      current = std::move(child);
      continue;
    }
    Box next;
    if (Box* object = box_of(current->object)) next = std::move(*object);
    current = std::move(next);  // releases the emptied triple and its leaves
  }
}

// The same release for terms whose triple boxes are shared (`std::shared_ptr<const Triple>`):
// a box this term owns alone is taken apart as above; a box still shared is only let go, which
// frees nothing, so the walk stops there. The records are made mutable and are const only to
// their sharers, so a record owned alone may be taken apart.
template <typename Triple, typename Term>
void drop_shared_boxed_term(Term& term) {
  using Box = std::shared_ptr<const Triple>;
  auto box_of = [](Term& t) { return std::get_if<Box>(&t.value()); };
  auto owned_alone = [](const Box& box) { return box && box.use_count() == 1; };
  Box* root = box_of(term);
  if (root == nullptr) return;
  Box current = std::move(*root);
  while (owned_alone(current)) {
    Triple& node = const_cast<Triple&>(*current);
    Box* subject = box_of(node.subject);
    if (subject != nullptr && *subject) {
      Box child = std::move(*subject);
      if (owned_alone(child)) {
        Triple& child_node = const_cast<Triple&>(*child);
        node.subject = std::move(child_node.object);
        child_node.object = Term(std::move(current));
        current = std::move(child);
      }
      continue;  // a shared child was only let go
    }
    Box next;
    if (Box* object = box_of(node.object)) next = std::move(*object);
    current = std::move(next);  // releases the emptied triple and its leaves
  }
}

// A deep copy of `term` in which every blank node `b` becomes `copy_blank(b)`.
// `make_triple(source, subject, predicate, object)` builds the copy of the triple record `source`
// from the copies of its parts.
template <typename Term, typename CopyBlank, typename MakeTriple>
Term copy_boxed_term(const Term& term, CopyBlank copy_blank, MakeTriple make_triple) {
  // A part of the term being copied: a term, or (with a null term) the predicate of a triple.
  struct Part {
    const Term* term;
    std::string_view predicate;
  };
  using Enter = FoldEnter<Part, Term>;
  return term_fold_total<Part, Term>(
      Part{&term, {}},
      [&](Part part) -> Enter {
        if (part.term == nullptr) return Enter::leaf(Term::iri(std::string(part.predicate)));
        const Term& t = *part.term;
        switch (t.kind()) {
          case TermKind::Iri:
            return Enter::leaf(Term(t.as_iri()));
          case TermKind::Blank:
            return Enter::leaf(copy_blank(t.as_blank()));
          case TermKind::Literal:
            return Enter::leaf(Term(t.as_literal()));
          case TermKind::Triple:
            break;
        }
        const auto& triple = t.as_triple();
        return Enter::descend(Part{&triple.subject, {}}, Part{nullptr, triple.predicate},
                              Part{&triple.object, {}});
      },
      [&](Part part, Term s, Term p, Term o) -> std::expected<Term, NeverStops> {
        return make_triple(part.term->as_triple(), std::move(s),
                           std::move(std::get<0>(p.value()).text), std::move(o));
      },
      kCopiedSentences);
}

// A deep copy of `term`, as `copy_boxed_term` with blank nodes copied as they are.
template <typename Term, typename MakeTriple>
Term copy_boxed_term(const Term& term, MakeTriple make_triple) {
  return copy_boxed_term(
      term, [](const auto& blank) { return Term(blank); }, std::move(make_triple));
}

// Same variants with equal fields at every depth.
template <typename Term>
bool boxed_terms_equal(const Term& a, const Term& b) {
  return lex::walk_pairs<Term>(a, b, true, [](const Term& x, const Term& y, auto&& push) {
    if (x.kind() != y.kind()) return false;
    switch (x.kind()) {
      case TermKind::Iri:
        return x.as_iri() == y.as_iri();
      case TermKind::Blank:
        return x.as_blank() == y.as_blank();
      case TermKind::Literal:
        return x.as_literal() == y.as_literal();
      case TermKind::Triple:
        break;
    }
    if (x.as_triple().predicate != y.as_triple().predicate) return false;
    push(x.as_triple().object, y.as_triple().object);
    push(x.as_triple().subject, y.as_triple().subject);
    return true;
  });
}

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_TERMS_INTERNAL_BOXED_TERM_H_
