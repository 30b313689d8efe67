#include "rdf-core/shapes/shapes_term.h"

#include "base/internal_failure.h"
#include "rdf-core/terms/internal/boxed_term.h"

namespace korvan::rdf_core {
namespace {

using TripleBox = std::unique_ptr<ShapesTriple>;

constexpr std::string_view kEmptiedCell = "a nested box is emptied only while it is dropped";

}  // namespace

ShapesTerm ShapesTerm::triple(std::string predicate, ShapesTerm subject, ShapesTerm object) {
  return ShapesTerm(std::make_unique<ShapesTriple>(
      ShapesTriple{std::move(predicate), std::move(subject), std::move(object)}));
}

const ShapesTriple& ShapesTerm::as_triple() const {
  const TripleBox& box = std::get<TripleBox>(value_);
  if (!box) base::throw_internal_failure(std::string(kEmptiedCell));
  return *box;
}

ShapesTerm::ShapesTerm(const ShapesTerm& other) : value_() {
  *this = internal::copy_boxed_term(
      other, [](const ShapesTriple&, ShapesTerm s, std::string p, ShapesTerm o) {
        return ShapesTerm::triple(std::move(p), std::move(s), std::move(o));
      });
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

ShapesTerm::~ShapesTerm() { internal::drop_boxed_term<ShapesTriple>(*this); }

bool operator==(const ShapesTerm& a, const ShapesTerm& b) {
  return internal::boxed_terms_equal(a, b);
}

ShapesTerm shapes_term_new_triple(ShapesTerm subject, ShapesTerm predicate, ShapesTerm object) {
  if (!predicate.is_iri()) {
    base::throw_internal_failure("a triple term's predicate must be an IRI");
  }
  std::string text = std::move(std::get<ShapesIri>(predicate.value()).text);
  return ShapesTerm::triple(std::move(text), std::move(subject), std::move(object));
}

}  // namespace korvan::rdf_core
