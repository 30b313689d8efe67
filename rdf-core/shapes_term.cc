#include "rdf-core/shapes_term.h"

#include "lex/internal_failure.h"
#include "lex/walk.h"
#include "rdf-core/term_fold.h"

namespace korvan::rdf_core {
namespace {

using TripleBox = std::unique_ptr<ShapesTriple>;

constexpr std::string_view kEmptiedCell = "a nested box is emptied only while it is dropped";

TripleBox* triple_box(ShapesTerm& term) { return std::get_if<TripleBox>(&term.value()); }

// Releases a boxed triple without recursion: nested subjects are rotated into a chain along the
// object cells, so no triple is destroyed while it still holds a triple.
void drop_triple_box(TripleBox current) {
  while (current) {
    TripleBox* subject = triple_box(current->subject);
    if (subject != nullptr && *subject) {
      TripleBox child = std::move(*subject);
      current->subject = std::move(child->object);
      child->object = ShapesTerm(std::move(current));
      current = std::move(child);
      continue;
    }
    TripleBox next;
    if (TripleBox* object = triple_box(current->object)) next = std::move(*object);
    current = std::move(next);
  }
}

// A part of a term being copied: a term, or (with a null term) the predicate text of a triple.
struct Part {
  const ShapesTerm* term;
  std::string_view predicate;
};

}  // namespace

ShapesTerm ShapesTerm::triple(std::string predicate, ShapesTerm subject, ShapesTerm object) {
  return ShapesTerm(std::make_unique<ShapesTriple>(
      ShapesTriple{std::move(predicate), std::move(subject), std::move(object)}));
}

const ShapesTriple& ShapesTerm::as_triple() const {
  const TripleBox& box = std::get<TripleBox>(value_);
  if (!box) lex::throw_internal_failure(std::string(kEmptiedCell));
  return *box;
}

ShapesTerm::ShapesTerm(const ShapesTerm& other) : value_() {
  using Enter = FoldEnter<Part, ShapesTerm>;
  *this = term_fold_total<Part, ShapesTerm>(
      Part{&other, {}},
      [](Part part) -> Enter {
        if (part.term == nullptr) return Enter::leaf(ShapesTerm::iri(std::string(part.predicate)));
        const ShapesTerm& t = *part.term;
        switch (t.kind()) {
          case TermKind::Iri:
            return Enter::leaf(ShapesTerm(t.as_iri()));
          case TermKind::Blank:
            return Enter::leaf(ShapesTerm(t.as_blank()));
          case TermKind::Literal:
            return Enter::leaf(ShapesTerm(t.as_literal()));
          case TermKind::Triple:
            break;
        }
        const ShapesTriple& triple = t.as_triple();
        return Enter::descend(Part{&triple.subject, {}}, Part{nullptr, triple.predicate},
                              Part{&triple.object, {}});
      },
      [](Part, ShapesTerm s, ShapesTerm p, ShapesTerm o) -> std::expected<ShapesTerm, NeverStops> {
        return shapes_term_new_triple(std::move(s), std::move(p), std::move(o));
      },
      kCopiedSentences);
}

ShapesTerm& ShapesTerm::operator=(const ShapesTerm& other) {
  if (this != &other) *this = ShapesTerm(other);
  return *this;
}

ShapesTerm& ShapesTerm::operator=(ShapesTerm&& other) noexcept {
  if (this != &other) {
    ShapesTerm old(std::move(*this));
    value_ = std::move(other.value_);
  }
  return *this;
}

ShapesTerm::~ShapesTerm() {
  if (TripleBox* box = triple_box(*this)) drop_triple_box(std::move(*box));
}

bool operator==(const ShapesTerm& a, const ShapesTerm& b) {
  return lex::walk_pairs<ShapesTerm>(a, b, true,
                                     [](const ShapesTerm& x, const ShapesTerm& y, auto&& push) {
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
                                       if (x.as_triple().predicate != y.as_triple().predicate)
                                         return false;
                                       push(x.as_triple().object, y.as_triple().object);
                                       push(x.as_triple().subject, y.as_triple().subject);
                                       return true;
                                     });
}

ShapesTerm shapes_term_new_triple(ShapesTerm subject, ShapesTerm predicate, ShapesTerm object) {
  if (!predicate.is_iri()) {
    lex::throw_internal_failure("a triple term's predicate must be an IRI");
  }
  std::string text = std::move(std::get<ShapesIri>(predicate.value()).text);
  return ShapesTerm::triple(std::move(text), std::move(subject), std::move(object));
}

}  // namespace korvan::rdf_core
