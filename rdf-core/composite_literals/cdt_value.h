// CdtValue: a composite value of the cdt:List and cdt:Map datatypes, the tree of elements that
// one such literal's lexical form describes.
//
// A value is a list of elements or a map of (key, element) entries kept in key order; an
// element is an IRI, a blank node, a literal, a triple term of three elements, a nested value
// or null; a key is an IRI or a literal. Every value caches two measures, set when it is built:
// `element_count`, the list elements and map values of the whole tree, and `lexical_length`,
// the byte length of its lexical form (both saturating at 2^64 - 1).
//
//   CdtValue list;
//   list.items = std::vector<CdtElement>{};
//   std::get<std::vector<CdtElement>>(list.items).push_back(CdtElement(CdtNull{}));
//
// Nested triple terms and values sit in separately owned boxes. Dropping an element releases
// its whole tree with an explicit work list, so depth costs heap space, never stack. A box is
// empty only while its owner is being dropped; every other reader goes through the accessors,
// which treat an empty box as a broken invariant.
#ifndef KORVAN_RDF_CORE_COMPOSITE_LITERALS_CDT_VALUE_H_
#define KORVAN_RDF_CORE_COMPOSITE_LITERALS_CDT_VALUE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

struct CdtTriple;
struct CdtValue;

struct CdtIri {
  std::string text;
  friend bool operator==(const CdtIri&, const CdtIri&) = default;
};

struct CdtBlank {
  std::string label;     // without "_:"
  BlankScope scope = 0;  // kept, never written
  friend bool operator==(const CdtBlank&, const CdtBlank&) = default;
};

struct CdtLiteral {
  std::string lexical_form;
  std::string datatype;
  std::optional<std::string> language;
  std::optional<BaseDirection> direction;
  friend bool operator==(const CdtLiteral&, const CdtLiteral&) = default;
};

struct CdtNull {};

// One element of a composite value. Move-only.
class CdtElement {
 public:
  using Value = std::variant<CdtIri, CdtBlank, CdtLiteral, std::unique_ptr<CdtTriple>,
                             std::unique_ptr<CdtValue>, CdtNull>;

  CdtElement() : value_(CdtNull{}) {}
  CdtElement(CdtIri iri) : value_(std::move(iri)) {}
  CdtElement(CdtBlank blank) : value_(std::move(blank)) {}
  CdtElement(CdtLiteral literal) : value_(std::move(literal)) {}
  CdtElement(CdtNull) : value_(CdtNull{}) {}
  // Takes the three elements into a new triple box.
  static CdtElement triple(CdtElement s, CdtElement p, CdtElement o);
  // Takes the value into a new box.
  static CdtElement composite(CdtValue value);

  CdtElement(CdtElement&&) noexcept = default;
  CdtElement& operator=(CdtElement&& other) noexcept;
  CdtElement(const CdtElement&) = delete;
  CdtElement& operator=(const CdtElement&) = delete;
  ~CdtElement();

  const Value& value() const { return value_; }
  Value& value() { return value_; }

  // The boxed parts; an empty box is the internal error of an emptied slot.
  const CdtTriple& as_triple() const;
  const CdtValue& as_composite() const;

 private:
  friend void cdt_release_boxes(CdtElement& element);
  Value value_;
};

struct CdtTriple {
  CdtElement subject;
  CdtElement predicate;
  CdtElement object;
};

// A map key: an IRI or a literal.
using CdtMapKey = std::variant<CdtIri, CdtLiteral>;

struct CdtMapEntry {
  CdtMapKey key;
  CdtElement value;
};

enum class CdtKind : uint8_t { kList, kMap };

struct CdtValue {
  // A list's elements in list order, or a map's entries in key order.
  std::variant<std::vector<CdtElement>, std::vector<CdtMapEntry>> items;
  uint64_t element_count = 0;
  uint64_t lexical_length = 0;

  CdtKind kind() const { return items.index() == 0 ? CdtKind::kList : CdtKind::kMap; }
};

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_COMPOSITE_LITERALS_CDT_VALUE_H_
