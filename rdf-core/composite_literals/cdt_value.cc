// See cdt_value.h.
#include "rdf-core/composite_literals/cdt_value.h"

#include "lex/walk.h"

namespace korvan::rdf_core {
namespace {

using Box = std::variant<std::unique_ptr<CdtTriple>, std::unique_ptr<CdtValue>>;

// Moves the box an element holds, if any, onto `work`, leaving the element's box empty.
void take_box(CdtElement::Value& value, std::vector<Box>& work) {
  if (auto* t = std::get_if<std::unique_ptr<CdtTriple>>(&value); t && *t) {
    work.emplace_back(std::move(*t));
  } else if (auto* v = std::get_if<std::unique_ptr<CdtValue>>(&value); v && *v) {
    work.emplace_back(std::move(*v));
  }
}

}  // namespace

// Releases the tree below `element` without recursion: every box is emptied of its child boxes
// before it is destroyed, so destroying it meets only empty boxes.
void cdt_release_boxes(CdtElement& element) {
  if (element.value_.index() != 3 && element.value_.index() != 4) return;
  std::vector<Box> work;
  take_box(element.value_, work);
  while (!work.empty()) {
    Box box = std::move(work.back());
    work.pop_back();
    if (auto* t = std::get_if<std::unique_ptr<CdtTriple>>(&box)) {
      take_box((*t)->subject.value_, work);
      take_box((*t)->predicate.value_, work);
      take_box((*t)->object.value_, work);
    } else {
      CdtValue& value = *std::get<std::unique_ptr<CdtValue>>(box);
      if (auto* list = std::get_if<std::vector<CdtElement>>(&value.items)) {
        for (CdtElement& e : *list) take_box(e.value_, work);
      } else {
        for (CdtMapEntry& e : std::get<std::vector<CdtMapEntry>>(value.items)) {
          take_box(e.value.value_, work);
        }
      }
    }
  }
}

CdtElement CdtElement::triple(CdtElement s, CdtElement p, CdtElement o) {
  CdtElement e;
  e.value_ = std::make_unique<CdtTriple>(CdtTriple{std::move(s), std::move(p), std::move(o)});
  return e;
}

CdtElement CdtElement::composite(CdtValue value) {
  CdtElement e;
  e.value_ = std::make_unique<CdtValue>(std::move(value));
  return e;
}

CdtElement& CdtElement::operator=(CdtElement&& other) noexcept {
  if (this != &other) {
    cdt_release_boxes(*this);
    value_ = std::move(other.value_);
  }
  return *this;
}

CdtElement::~CdtElement() { cdt_release_boxes(*this); }

const CdtTriple& CdtElement::as_triple() const {
  return lex::walk_read_slot(std::get<std::unique_ptr<CdtTriple>>(value_));
}

const CdtValue& CdtElement::as_composite() const {
  return lex::walk_read_slot(std::get<std::unique_ptr<CdtValue>>(value_));
}

}  // namespace korvan::rdf_core
