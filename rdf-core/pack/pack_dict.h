// The packed term dictionary: every term of a packed dataset once, in canonical term order,
// front-coded in buckets of eight records.
//
// The 1-based position of a term in the dictionary is its unified id, the one id space of the
// triples and side sections; 0 never names a term. `pack_dict_section_parse` reads and validates
// a section into a `PackDict`: one byte arena for every string and one entry per term. After a
// successful read every literal's datatype names an IRI entry, every triple term's parts are
// valid ids, triple terms nest at most 128 levels without cycles, languages are lower case and
// well formed, IRIs are absolute, and the entries are strictly ascending in canonical order.
//
//   std::expected<PackDict, PackDictError> dict = pack_dict_section_parse(section);
//   std::optional<uint64_t> id = pack_dict_lookup(*dict, RdfTerm::iri("http://e/s"));
//   RdfTerm term = pack_dict_materialize(*dict, *id);
//
// Nothing of a failed read survives; allocation is bounded by the section's bytes, never by
// the counts its header claims.
#ifndef KORVAN_RDF_CORE_PACK_PACK_DICT_H_
#define KORVAN_RDF_CORE_PACK_PACK_DICT_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rdf-core/pack/pack_error.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

// Deepest nesting of triple terms a dictionary may hold.
inline constexpr uint32_t kPackTripleDepthCeiling = 128;

// A string of the arena: offset and length.
struct PackSpan {
  uint32_t offset = 0;
  uint32_t length = 0;
};

// One dictionary entry. Which fields mean something depends on `kind`.
struct PackDictEntry {
  TermKind kind = TermKind::Iri;
  uint8_t direction = 0;         // literal: 0 none, 1 ltr, 2 rtl
  bool has_language = false;     // literal
  PackSpan text;                 // IRI text, blank label or lexical form
  PackSpan language;             // literal, when has_language
  uint32_t scope = 0;            // blank node
  uint64_t datatype = 0;         // literal: unified id of its datatype IRI
  uint64_t s = 0, p = 0, o = 0;  // triple term: unified ids of its parts
};

class PackDict {
 public:
  uint64_t term_count() const { return entries_.size(); }
  // The entry of unified id `id` (1 <= id <= term_count(); internal error otherwise).
  const PackDictEntry& entry(uint64_t id) const;
  std::string_view text(PackSpan span) const {
    return std::string_view(arena_).substr(span.offset, span.length);
  }
  bool holds_triple_term() const { return holds_triple_term_; }
  uint64_t arena_bytes() const { return arena_.size(); }

 private:
  friend struct PackDictAccess;
  std::string arena_;
  std::vector<PackDictEntry> entries_;
  bool holds_triple_term_ = false;
};

// A record as read from the bytes, strings borrowed from them.
struct PackDictRecord {
  TermKind kind = TermKind::Iri;
  std::string_view text;
  uint64_t scope = 0;
  uint64_t datatype = 0;
  std::optional<std::string_view> language;
  uint8_t direction = 0;
  uint64_t s = 0, p = 0, o = 0;
};

// Reads the whole section (version byte, then the body).
[[nodiscard]] std::expected<PackDict, PackDictError> pack_dict_section_parse(
    std::span<const uint8_t> section);

// Reads the body (after the version byte), expecting `expected_terms` records.
[[nodiscard]] std::expected<PackDict, PackDictError> pack_dict_body_parse(
    std::span<const uint8_t> body, uint64_t expected_terms);

// Decodes the record at the start of `bytes`: the record and the bytes it occupies.
[[nodiscard]] std::expected<std::pair<PackDictRecord, size_t>, PackDictError> pack_dict_read_record(
    std::span<const uint8_t> bytes);

// Appends `record` to `dict` as its next entry, copying its strings into the arena.
[[nodiscard]] std::expected<void, PackDictError> pack_dict_admit(PackDict& dict,
                                                                 const PackDictRecord& record);

// The unified id of `term`, or nothing when the dictionary lacks it.
std::optional<uint64_t> pack_dict_lookup(const PackDict& dict, const RdfTerm& term);

// The term of unified id `id`, nested triple terms included (no recursion).
RdfTerm pack_dict_materialize(const PackDict& dict, uint64_t id);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_PACK_PACK_DICT_H_
