// The term table: every RDF 1.2 term of a dataset stored once and named by a 32-bit TermId.
//
// A table has three parts that always travel together: one byte arena holding every string of
// every term, the rows (one 28-byte `InternedTerm` per term, in first-interning order), and the
// term index, a `hash::RowIndex` of row numbers whose hashes are recomputed from the rows and the
// arena (the one-shot term hashes of hash/fixed_hash.h, under the process's placement keys)
// whenever they are needed.
// Rows are never removed or changed, so a TermId keeps naming the same term for the table's
// whole life, including after the table moves into a frozen dataset.
//
//   TermTable table;
//   TermId knows = table.intern_iri("http://xmlns.com/foaf/0.1/knows").id;
//   TermId hello = table.intern_literal_with_defaults("hello", std::nullopt, "EN", {}).id;
//   TermView view = table.get(hello);   // language "en", datatype rdf:langString
//   table.find(TermView::iri("http://example.org/none"));   // 0: lookups never intern
//
// Interning normalises only two things: language tags are stored in ASCII lower case, and the
// `_with_defaults` entry point gives literals their RDF 1.2 datatypes (xsd:string,
// rdf:langString, rdf:dirLangString). Every 32-bit limit (rows, arena bytes, string length) is
// checked; passing one throws InternalFailure with the limit's message and leaves the table as
// it was.
#ifndef KORVAN_RDF_CORE_TERMS_TERM_TABLE_H_
#define KORVAN_RDF_CORE_TERMS_TERM_TABLE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/narrow.h"
#include "base/page_memory.h"
#include "hash/row_index.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

// The borrowed view of one term: what interning takes and what reading a row gives back.
// Texts borrow the caller's bytes (when interning) or the table's arena (when reading).
// Only the fields of the view's own kind carry meaning.
struct TermView {
  TermKind kind = TermKind::Iri;
  std::string_view text;                         // IRI text, blank label or lexical form
  BlankScope scope = 0;                          // blank node
  TermId datatype = kNoTerm;                     // literal: the datatype IRI's id
  std::optional<std::string_view> language;      // literal
  std::optional<BaseDirection> direction;        // literal
  TermId s = kNoTerm, p = kNoTerm, o = kNoTerm;  // triple term

  static TermView iri(std::string_view text) {
    TermView v;
    v.text = text;
    return v;
  }
  static TermView blank(std::string_view label, BlankScope scope) {
    TermView v;
    v.kind = TermKind::Blank;
    v.text = label;
    v.scope = scope;
    return v;
  }
  static TermView literal(std::string_view lexical_form, TermId datatype,
                          std::optional<std::string_view> language = std::nullopt,
                          std::optional<BaseDirection> direction = std::nullopt) {
    TermView v;
    v.kind = TermKind::Literal;
    v.text = lexical_form;
    v.datatype = datatype;
    v.language = language;
    v.direction = direction;
    return v;
  }
  static TermView triple(TermId s, TermId p, TermId o) {
    TermView v;
    v.kind = TermKind::Triple;
    v.s = s;
    v.p = p;
    v.o = o;
    return v;
  }
};

// Structural debug text: Iri("..."), Blank { label: "...", scope: BlankScope(n) },
// Literal { lexical: "...", datatype: TermId(n), language: None, direction: None },
// Triple { s: TermId(a), p: TermId(b), o: TermId(c) }.
std::string term_view_debug(const TermView& view);

// The row data of a literal.
struct InternedLiteral {
  StrRange lexical_form;
  TermId datatype = kNoTerm;
  std::optional<StrRange> language;
  std::optional<BaseDirection> direction;
};

// One row of a term table: seven 32-bit words, no pointer, owning nothing. Word 0 is the tag:
//   0 literal without language: w3 datatype, w4/w5 lexical range, w6 direction byte
//   1 literal with language:    w1/w2 language range, then as tag 0
//   2 IRI:                      w1/w2 text range
//   3 blank node:               w1/w2 label range, w3 scope
//   5 triple term:              w1 subject, w2 predicate, w3 object
// Words a kind does not use are 0 and are never read.
struct InternedTerm {
  static constexpr std::uint32_t kTagLiteral = 0;
  static constexpr std::uint32_t kTagLangLiteral = 1;
  static constexpr std::uint32_t kTagIri = 2;
  static constexpr std::uint32_t kTagBlank = 3;
  static constexpr std::uint32_t kTagTriple = 5;

  std::uint32_t w[7] = {};

  static InternedTerm make_iri(StrRange text);
  static InternedTerm make_blank(StrRange label, BlankScope scope);
  static InternedTerm make_literal(const InternedLiteral& literal);
  static InternedTerm make_triple(TermId s, TermId p, TermId o);

  TermKind kind() const;
  bool is_iri() const { return w[0] == kTagIri; }
  bool is_blank() const { return w[0] == kTagBlank; }
  bool is_literal() const { return w[0] <= kTagLangLiteral; }
  bool is_triple() const { return w[0] == kTagTriple; }

  StrRange iri() const { return {w[1], w[2]}; }
  StrRange blank_label() const { return {w[1], w[2]}; }
  BlankScope blank_scope() const { return w[3]; }
  InternedLiteral literal() const;
  TermId literal_datatype() const { return w[3]; }
  TermId s() const { return w[1]; }
  TermId p() const { return w[2]; }
  TermId o() const { return w[3]; }
};
static_assert(sizeof(InternedTerm) == 28);

class TermTable {
 public:
  // The result of interning: the term's id, and whether this call added its row.
  struct Interned {
    TermId id = kNoTerm;
    bool inserted = false;
  };

  TermTable() = default;
  TermTable(TermTable&&) noexcept = default;
  TermTable& operator=(TermTable&&) noexcept = default;
  TermTable(const TermTable&) = default;
  TermTable& operator=(const TermTable&) = default;

  // Interns a term given as a view: answers the id of the equal row, or appends a new row.
  // A literal's language tag is stored in ASCII lower case; its datatype id must be an IRI
  // row of this table and a triple term's ids rows of this table (validation checks both).
  Interned intern(const TermView& term);

  Interned intern_iri(std::string_view text) { return intern(TermView::iri(text)); }
  Interned intern_blank(std::string_view label, BlankScope scope) {
    return intern(TermView::blank(label, scope));
  }
  Interned intern_literal(std::string_view lexical_form, TermId datatype,
                          std::optional<std::string_view> language,
                          std::optional<BaseDirection> direction) {
    return intern(TermView::literal(lexical_form, datatype, language, direction));
  }
  Interned intern_triple(TermId s, TermId p, TermId o) { return intern(TermView::triple(s, p, o)); }

  // The literal entry point with the RDF 1.2 defaults (`effective_literal_datatype`): interns
  // the effective datatype IRI first (so a new datatype row precedes the literal's row), then
  // the literal with its language lower-cased.
  Interned intern_literal_with_defaults(std::string_view lexical_form,
                                        std::optional<std::string_view> datatype,
                                        std::optional<std::string_view> language,
                                        std::optional<BaseDirection> direction);

  // The id of the row equal to `term` (a literal's language compared after ASCII
  // lower-casing), or 0. Never interns.
  TermId find(const TermView& term) const;

  // `intern` and `find` for a view already in stored form (a literal's language in ASCII lower
  // case) whose `term_view_hash` the caller computed: one hash serves the lookups of a term in
  // several tables and a later interning.
  Interned intern_hashed(const TermView& term, std::uint64_t hash);
  TermId find_hashed(const TermView& term, std::uint64_t hash) const;
  // The memory a probe for `hash` reads, loaded ahead in three steps so that the probes of a
  // batch of terms overlap their waits: the home index group, then (the group loaded) the rows
  // its slots of matching hash bits name, then (those rows loaded) the start of their texts.
  void prefetch_hashed(std::uint64_t hash) const;
  void prefetch_candidate_rows(std::uint64_t hash) const;
  void prefetch_candidate_texts(std::uint64_t hash) const;

  // Appends a row for a term known to differ from every row of the table, without probing or
  // indexing it; `reindex` must follow before the table is probed again (probing before that is
  // an internal error). Bulk copies of distinct terms use this to build the index once.
  TermId append_unique(const TermView& term);
  // Builds the index over every row: in one batched pass on one thread, or for a big table on a
  // pool of several threads by stretches of groups in parallel. Probes answer the same either way.
  void reindex();

  // The rows of a bulk fill, asked for from several threads at once: row i (from 0) of the new
  // table, its inner ids already ids of the new table, and the arena its texts lie in.
  class FillSource {
   public:
    virtual InternedTerm row(std::size_t i) const = 0;
    virtual std::string_view texts(std::size_t i) const = 0;
    // Starts loading what `row(i)` will read, for a source that reads rows wherever they lie.
    virtual void prefetch(std::size_t) const {}
    // Called once by a fill on the worker pool when every row is written, before the texts are
    // copied: `row` is not asked for again, so a source may free what only its rows needed. A
    // fill one by one never calls it.
    virtual void rows_read() const {}

   protected:
    ~FillSource() = default;
  };
  // Fills an empty table with `count` rows known to differ from each other: the rows and arena
  // that appending them one by one with `append_unique_row` gives, with the same errors, built
  // on the worker pool (each term's arena offset comes from a sum of the text sizes before it).
  // Like `append_unique_row`, it leaves the index to `reindex`. A failure
  // leaves the table empty. (term_table_fill.cc)
  //
  // With `texts_of`, every row's texts lie in that table's arena and keep their offsets there:
  // the new table shares that arena (see `share`) instead of copying the texts, for a copy that
  // holds every term of `texts_of` and only those (a snapshot numbering a delta's terms anew).
  // A row whose texts lie elsewhere is an internal error.
  void fill_unique_rows(std::size_t count, const FillSource& source, TermTable* texts_of = nullptr);

  // Interns a batch of views in stored form (a literal's language in ASCII lower case) of which
  // the table holds none, though views of the batch may equal each other; hashes[i] is
  // `term_view_hash` of views[i]. ids[i] receives the id of views[i]: rows, ids and texts are
  // exactly those of interning the views one by one in order. The index places the new rows by
  // stretches of groups, in parallel for a big batch, and only compares a new row with the
  // batch's own views. A view the table already holds would be added a second time: callers
  // look every view up first.
  void intern_absent_batch(std::span<const TermView> views, std::span<const std::uint64_t> hashes,
                           std::span<TermId> ids);

  // Appends a copy of `row`, a row of another table whose texts lie in `texts` (that table's
  // arena) and whose inner ids (a literal's datatype, a triple term's parts) the caller has
  // renamed to rows of this table: the row and texts `append_unique` gives the row's view, for a
  // term known to differ from every row; `reindex` must follow. An inner id this table does not
  // hold, a text outside `texts`, texts of this table itself or an unknown tag is an internal
  // error.
  TermId append_unique_row(const InternedTerm& row, std::string_view texts);

  // The view of a row; texts borrow the arena. An id of 0 or beyond the last row throws
  // InternalFailure.
  TermView get(TermId id) const;

  // The row of an id, with the same check as `get`.
  const InternedTerm& row(TermId id) const;

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  bool contains(TermId id) const { return id != kNoTerm && id <= rows_.size(); }

  std::string_view arena() const { return {arena_.data(), arena_.size()}; }
  std::span<const InternedTerm> rows() const { return {rows_.data(), rows_.size()}; }
  std::string_view text(StrRange range) const { return arena().substr(range.offset, range.len); }

  // Reserves room for `terms` more rows and `arena_bytes` more arena bytes.
  void reserve(std::size_t terms, std::size_t arena_bytes);

  // Releases spare capacity of the arena and the rows (used when a table is frozen).
  void shrink_to_fit();

  // A table equal to this one that shares its arena, rows and index instead of copying them:
  // for a copy that would come out exactly equal (a snapshot that holds a delta's terms in the
  // delta's order). Neither table writes the shared memory again: the next term either one adds
  // first moves its rows and texts to memory of its own (or takes them back once the other
  // table is gone) and rebuilds its index.
  TermTable share();

  // Heap bytes held by the arena, the rows and the index.
  std::size_t memory_bytes() const;

  // The number of slots of the term index (twelve per group).
  std::size_t index_slot_count() const { return index_.slot_count(); }

  // The arena and the rows of a table, held apart from it.
  struct Storage {
    base::PageArray<char> arena;
    base::PageArray<InternedTerm> rows;
  };
  // Hands the arena and the rows over and lets the index go, leaving the table empty: a table
  // read from then on only by its rows and texts keeps no index, and its rows can be rewritten
  // or freed apart from its texts. (term_table_parts.cc)
  Storage release_storage();

 private:
  // The term index places rows by their `term_view_hash` in groups of twelve slots, at most nine
  // in ten full. Hashes are never stored: growth recomputes each row's hash from the row and the
  // arena. (term_table_index.cc)
  //
  // The probe for `term`: its row, or kAbsent and the slot where it belongs. The index must have
  // groups.
  hash::RowIndex::Slot probe(const TermView& term, std::uint64_t hash) const;
  void rebuild_index(std::size_t group_count);
  // Fails unless every row is indexed.
  void check_indexed() const;
  // `fill_unique_rows` of rows whose texts stay in the arena of `texts_of`, which is shared.
  void fill_rows_over(std::size_t count, const FillSource& source, TermTable& texts_of);
  // Checks the limits, then appends the row of `term` (language already lower-cased) and its
  // texts; returns the row number. A refused or failed append leaves the table as it was.
  std::size_t push_row(const TermView& term);

  base::PageArray<char> arena_;
  base::PageArray<InternedTerm> rows_;
  hash::RowIndex index_;
};
// Reads one row as a view (`term_table_get`); internal failure for 0 or an id past the end.
inline TermView term_table_get(const TermTable& table, TermId id) { return table.get(id); }

// Appends one term string to an arena and returns its range. Checks, in this order: the
// arena's length fits in u32 ("term arena exceeds u32::MAX bytes"), the string's length fits
// in u32 ("term string exceeds u32::MAX bytes"), offset + length fits in u32 ("term arena
// exceeds u32::MAX bytes"). A failed check throws InternalFailure and appends nothing.
// The checks of `term_arena_push` on lengths alone; returns the new string's offset.
std::uint32_t term_arena_check_push(std::uint64_t arena_len, std::uint64_t string_len);

template <typename Arena>
StrRange term_arena_push(Arena& arena, std::string_view bytes) {
  std::uint32_t offset = term_arena_check_push(arena.size(), bytes.size());
  arena.append(bytes.data(), bytes.size());
  return {offset, base::to_u32_or_fail(bytes.size(), "term string exceeds u32::MAX bytes")};
}

// The check made before a row is added to a table holding `rows` rows: throws
// InternalFailure "term table exceeds u32::MAX entries" when `rows` is u32::MAX or more.
void term_table_check_row_count(std::uint64_t rows);

// The hash of a term view by kind (IRI text; blank label and scope; literal lexical form,
// datatype row, language and direction; triple rows), through the one-shot term hashes under
// the process's placement keys: terms come from documents and callers, so no outsider may choose
// where they land in an index. The value differs between processes and never leaves one.
// A literal's language is hashed as given: pass it lower-cased.
std::uint64_t term_view_hash(const TermView& term);

// The hash of one row, equal to `term_view_hash` of the row's view.
std::uint64_t term_table_hash_row(std::string_view arena, const InternedTerm& row);

// Whether a row holds the term of a view: same kind, then byte-equal texts, equal scope,
// datatype, language (both absent or byte-equal) and direction, or equal triple ids.
bool term_row_matches(std::string_view arena, const InternedTerm& row, const TermView& term);

// Maps ASCII A-Z to a-z; `buffer` receives the copy only when the text holds a capital.
std::string_view ascii_lower_language(std::string_view language, std::string& buffer);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_TERM_TABLE_H_
