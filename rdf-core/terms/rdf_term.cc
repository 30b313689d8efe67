#include "rdf-core/terms/rdf_term.h"

#include "base/internal_failure.h"
#include "rdf-core/terms/term_fold.h"

namespace korvan::rdf_core {

namespace {

constexpr std::string_view kEmptiedCell = "a nested box is emptied only while it is dropped";
constexpr std::string_view kXsdBoolean = "http://www.w3.org/2001/XMLSchema#boolean";
constexpr std::string_view kTripleCopiedOverWorkList =
    "internal error: entered unreachable code: a triple term is copied over the work list";

const RdfTerm& full(const std::unique_ptr<RdfTerm>& cell) {
  if (!cell) throw base::InternalFailure(std::string(kEmptiedCell));
  return *cell;
}

// Releases a boxed term without recursion and without allocating. Nested triples are turned
// into a chain along the object cells by rotations: while the current triple holds a triple in
// its subject (or predicate) cell, that child becomes the current triple and the former one
// moves into the child's object cell, whose old content takes the freed cell. Every rotation
// puts one more triple on the object chain for good, so there is at most one rotation per
// triple; a triple whose subject and predicate are leaves is released and the walk continues
// with its object. No triple is destroyed while it still holds a triple, so no destructor
// recurses.
void drop_box(std::unique_ptr<RdfTerm> current) {
  while (current && current->is_triple()) {
    RdfTriple& t = current->as_triple();
    std::unique_ptr<RdfTerm>* cell = nullptr;
    if (t.s && t.s->is_triple()) {
      cell = &t.s;
    } else if (t.p && t.p->is_triple()) {
      cell = &t.p;
    }
    if (cell != nullptr) {
      std::unique_ptr<RdfTerm> child = std::move(*cell);
      RdfTriple& c = child->as_triple();
      *cell = std::move(c.o);
      c.o = std::move(current);
      current = std::move(child);
      continue;
    }
    t.s.reset();
    t.p.reset();
    std::unique_ptr<RdfTerm> next;
    if (t.o && t.o->is_triple()) next = std::move(t.o);
    current = std::move(next);  // releases the emptied triple and a leaf object
  }
}

}  // namespace

const RdfTerm& RdfTriple::subject() const { return full(s); }
const RdfTerm& RdfTriple::predicate() const { return full(p); }
const RdfTerm& RdfTriple::object() const { return full(o); }
RdfTerm& RdfTriple::subject() { return const_cast<RdfTerm&>(full(s)); }
RdfTerm& RdfTriple::predicate() { return const_cast<RdfTerm&>(full(p)); }
RdfTerm& RdfTriple::object() { return const_cast<RdfTerm&>(full(o)); }

RdfTerm RdfTerm::literal_with_defaults(std::string lexical_form,
                                       std::optional<std::string_view> datatype,
                                       std::optional<std::string> language,
                                       std::optional<BaseDirection> direction) {
  std::string effective(effective_literal_datatype(datatype, language.has_value(), direction));
  return literal(std::move(lexical_form), std::move(effective), std::move(language), direction);
}

RdfTerm RdfTerm::triple(RdfTerm s, RdfTerm p, RdfTerm o) {
  return RdfTriple{std::make_unique<RdfTerm>(std::move(s)), std::make_unique<RdfTerm>(std::move(p)),
                   std::make_unique<RdfTerm>(std::move(o))};
}

RdfTerm RdfTerm::boolean_literal(bool value) {
  return literal(value ? "true" : "false", std::string(kXsdBoolean));
}

RdfTerm::RdfTerm(const RdfTerm& other) : RdfTerm(rdf_term_clone(other)) {}

RdfTerm& RdfTerm::operator=(const RdfTerm& other) {
  if (this != &other) *this = rdf_term_clone(other);
  return *this;
}

RdfTerm& RdfTerm::operator=(RdfTerm&& other) noexcept {
  if (this != &other) {
    // The old value is released by `old`'s destructor after the new one is in place, so
    // assigning a term's own part to it is safe.
    RdfTerm old(std::move(*this));
    value_ = std::move(other.value_);
  }
  return *this;
}

RdfTerm::~RdfTerm() {
  if (RdfTriple* triple = std::get_if<RdfTriple>(&value_)) {
    drop_box(std::move(triple->s));
    drop_box(std::move(triple->p));
    drop_box(std::move(triple->o));
  }
}

void rdf_triple_box_drop(std::unique_ptr<RdfTerm> box) {
  drop_box(std::move(box));
}

RdfTerm rdf_term_shallow_copy(const RdfTerm& term) {
  switch (term.kind()) {
    case TermKind::Iri:
      return RdfIri{term.as_iri().text};
    case TermKind::Blank:
      return RdfBlank{term.as_blank().label, term.as_blank().scope};
    case TermKind::Literal:
      return RdfLiteral{term.as_literal()};
    case TermKind::Triple:
      break;
  }
  throw base::InternalFailure(std::string(kTripleCopiedOverWorkList));
}

RdfTerm rdf_term_clone(const RdfTerm& term) {
  using Enter = FoldEnter<const RdfTerm*, RdfTerm>;
  return term_fold_total<const RdfTerm*, RdfTerm>(
      &term,
      [](const RdfTerm* t) -> Enter {
        if (!t->is_triple()) return Enter::leaf(rdf_term_shallow_copy(*t));
        const RdfTriple& triple = t->as_triple();
        return Enter::descend(&triple.subject(), &triple.predicate(), &triple.object());
      },
      [](const RdfTerm*, RdfTerm s, RdfTerm p, RdfTerm o) -> std::expected<RdfTerm, NeverStops> {
        return RdfTerm::triple(std::move(s), std::move(p), std::move(o));
      },
      kCopiedSentences);
}

}  // namespace korvan::rdf_core
