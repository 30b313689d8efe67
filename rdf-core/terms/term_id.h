// Term ids, blank scopes, arena ranges and base directions: the small 32-bit vocabulary shared
// by the term table, the owned terms and everything that carries terms by id.
//
// A `TermId` names the term in row r of a term table as r + 1; the value 0 (`kNoTerm`) never
// names a term and stands for "absent" (a lookup miss, the default graph of a quad).
//
//   TermId id = term_id_from_row(row);   // throws InternalFailure at row u32::MAX
//   uint32_t row = term_id_row(id);      // id - 1
#ifndef KORVAN_RDF_CORE_TERMS_TERM_ID_H_
#define KORVAN_RDF_CORE_TERMS_TERM_ID_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvan::rdf_core {

// The id of a term-table row: row + 1, never 0 for a term.
using TermId = std::uint32_t;

// "No term": a lookup that found nothing, or the default graph in a graph position.
inline constexpr TermId kNoTerm = 0;

// The scope of a blank node. A blank node is its label together with its scope; scope 0 is
// the default scope of a single document.
using BlankScope = std::uint32_t;

// The largest value of every 32-bit count of the term table.
inline constexpr std::uint64_t kU32Max = 0xFFFFFFFFu;

// Converts a row number to its TermId. A row of u32::MAX (or beyond) has no id: that is the
// internal error "term table cannot exceed u32::MAX entries".
TermId term_id_from_row(std::uint64_t row);

// The row of a TermId (id - 1). The caller passes a non-zero id.
constexpr std::uint32_t term_id_row(TermId id) { return id - 1; }

// A byte range of a term arena.
struct StrRange {
  std::uint32_t offset = 0;
  std::uint32_t len = 0;

  friend bool operator==(const StrRange&, const StrRange&) = default;
};

// The four kinds of term, in variant order (the variant index of TermView and RdfTerm).
enum class TermKind : std::uint8_t { Iri = 0, Blank = 1, Literal = 2, Triple = 3 };

// How messages name a kind: "an IRI", "a blank node", "a literal", "a triple term".
constexpr std::string_view term_kind_article_name(TermKind kind) {
  switch (kind) {
    case TermKind::Iri:
      return "an IRI";
    case TermKind::Blank:
      return "a blank node";
    case TermKind::Literal:
      return "a literal";
    case TermKind::Triple:
      break;
  }
  return "a triple term";
}

// The base direction of a directional literal. Where a direction is optional, absence is a
// third state (`std::optional<BaseDirection>`, or the direction byte 2).
enum class BaseDirection : std::uint8_t { Ltr = 0, Rtl = 1 };

// The one-byte form of an optional direction: 0 Ltr, 1 Rtl, 2 none.
inline constexpr std::uint8_t kDirectionNone = 2;

constexpr std::uint8_t direction_byte(std::optional<BaseDirection> direction) {
  return direction ? static_cast<std::uint8_t>(*direction) : kDirectionNone;
}

// The optional direction of a direction byte; every byte other than 0 and 1 reads as none.
constexpr std::optional<BaseDirection> direction_from_byte(std::uint8_t byte) {
  if (byte == 0) return BaseDirection::Ltr;
  if (byte == 1) return BaseDirection::Rtl;
  return std::nullopt;
}

// "ltr" or "rtl" (`base_direction_string`).
constexpr std::string_view base_direction_string(BaseDirection direction) {
  return direction == BaseDirection::Ltr ? "ltr" : "rtl";
}

// Debug texts: "TermId(7)" and "BlankScope(0)"; with `alternate` the multi-line form
// "TermId(\n    7,\n)". `hex` writes the number in lower-case hexadecimal.
std::string term_id_debug(TermId id, bool alternate = false, bool hex = false);
std::string blank_scope_debug(BlankScope scope, bool alternate = false, bool hex = false);

// The datatype IRIs that literals receive by default.
inline constexpr std::string_view kXsdString = "http://www.w3.org/2001/XMLSchema#string";
inline constexpr std::string_view kRdfLangString =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";
inline constexpr std::string_view kRdfDirLangString =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#dirLangString";

// The datatype a literal carries after the RDF 1.2 defaults: with a language,
// rdf:langString without a direction and rdf:dirLangString with one (a given datatype is not
// used); without a language, the given datatype or xsd:string.
constexpr std::string_view effective_literal_datatype(std::optional<std::string_view> datatype,
                                                      bool has_language,
                                                      std::optional<BaseDirection> direction) {
  if (has_language) return direction ? kRdfDirLangString : kRdfLangString;
  return datatype ? *datatype : kXsdString;
}

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_TERM_ID_H_
