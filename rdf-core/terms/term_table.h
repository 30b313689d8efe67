// The term table: every RDF 1.2 term of a dataset stored once and named by a 32-bit TermId.
//
// A table has three parts that always travel together: one byte arena holding every string of
// every term, the rows (one 28-byte `InternedTerm` per term, in first-interning order), and the
// term index, an open-addressing hash set of row numbers whose hashes are recomputed from the
// rows and the arena (the one-shot term hashes of hash/fixed_hash.h) whenever they are needed.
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

namespace internal {

// Memory of the large arrays of a term table. Arrays of 2 MiB or more are whole mappings of
// huge-page-aligned, huge-page-rounded size that ask the system for huge pages, so that random
// probes of a big table do not also miss the address-translation cache, and that grow by
// remapping their pages instead of copying them.
void* term_table_allocate(std::size_t bytes, std::size_t alignment);
void term_table_deallocate(void* memory, std::size_t bytes, std::size_t alignment);
// Moves a block of `old_bytes` into one of `new_bytes`, keeping the first of them both hold. A
// large block to a large size keeps its pages (in place when the address space after it is
// free) rather than copying them. On failure the old block is untouched and bad_alloc thrown.
void* term_table_reallocate(void* memory, std::size_t old_bytes, std::size_t new_bytes,
                            std::size_t alignment);
// The bytes a block of `bytes` really holds (large blocks are rounded to whole huge pages).
std::size_t term_table_block_bytes(std::size_t bytes);

template <typename T>
struct TermTableAllocator {
  using value_type = T;
  TermTableAllocator() = default;
  template <typename U>
  TermTableAllocator(const TermTableAllocator<U>&) {}
  T* allocate(std::size_t n) {
    return static_cast<T*>(term_table_allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* memory, std::size_t n) {
    term_table_deallocate(memory, n * sizeof(T), alignof(T));
  }
  template <typename U>
  friend bool operator==(const TermTableAllocator&, const TermTableAllocator<U>&) {
    return true;
  }
};

// A block of the term table's memory that several arrays share (`TermTableArray::share`); the
// last of them to let go frees it, unless one took it back for itself first (`data` null).
struct TermTableSharedBlock {
  void* data = nullptr;
  std::size_t bytes = 0;
  std::size_t alignment = 0;
  TermTableSharedBlock(void* d, std::size_t b, std::size_t a) : data(d), bytes(b), alignment(a) {}
  TermTableSharedBlock(const TermTableSharedBlock&) = delete;
  TermTableSharedBlock& operator=(const TermTableSharedBlock&) = delete;
  ~TermTableSharedBlock() {
    if (data != nullptr) term_table_deallocate(data, bytes, alignment);
  }
};

// A growable array of trivially copyable elements over the term table's memory: the arena
// (chars) and the rows. Large arrays grow by remapping (no copy, each page touched once, when
// it is first written) and by a quarter at a time, so the spare capacity of a big table stays
// small; small ones double.
//
// `share` gives a second array over the same elements without copying them. Shared elements
// are never written again: an array that then appends or grows first moves to a block of its
// own, copying, unless every other holder has let go, in which case it takes the block back.
template <typename T>
class TermTableArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  TermTableArray() = default;
  TermTableArray(const TermTableArray& other) { *this = other; }
  TermTableArray& operator=(const TermTableArray& other) {
    if (this == &other) return *this;
    TermTableArray copy;
    copy.reserve(other.size_);
    if (other.size_ != 0) std::memcpy(copy.data_, other.data_, other.size_ * sizeof(T));
    copy.size_ = other.size_;
    swap(copy);
    return *this;
  }
  TermTableArray(TermTableArray&& other) noexcept { swap(other); }
  TermTableArray& operator=(TermTableArray&& other) noexcept {
    TermTableArray moved;
    moved.swap(other);
    swap(moved);
    return *this;
  }
  ~TermTableArray() {
    if (data_ != nullptr && !keeper_) {
      term_table_deallocate(data_, capacity_ * sizeof(T), alignof(T));
    }
  }

  // An array over the same elements, sharing this array's block (see above). The two hold
  // equal elements until one of them changes; neither changes what the other reads.
  TermTableArray share() {
    TermTableArray shared;
    if (data_ == nullptr) return shared;
    if (!keeper_) {
      keeper_ = std::make_shared<TermTableSharedBlock>(data_, capacity_ * sizeof(T), alignof(T));
    }
    // Spare capacity would let an append write into the shared block in place.
    capacity_ = size_;
    shared.data_ = data_;
    shared.size_ = size_;
    shared.capacity_ = size_;
    shared.keeper_ = keeper_;
    return shared;
  }
  // Whether the block may be shared with another array.
  bool shared() const { return keeper_ != nullptr; }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }

  void push_back(const T& value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  void append(const T* values, std::size_t n) {
    if (n > capacity_ - size_) grow(size_ + n);
    if (n != 0) std::memcpy(data_ + size_, values, n * sizeof(T));
    size_ += n;
  }
  // Adds `n` elements left for the caller to write and returns the first of them.
  T* append_uninitialized(std::size_t n) {
    if (n > capacity_ - size_) grow(size_ + n);
    T* first = data_ + size_;
    size_ += n;
    return first;
  }
  // Drops elements past the first `n` (n <= size()).
  void truncate(std::size_t n) {
    size_ = n;
    if (keeper_) capacity_ = n;
  }
  // Grows to `n` elements (n >= size()) whose new contents the caller writes before reading
  // them: fresh pages are first touched by whichever thread writes them.
  void grow_uninitialized(std::size_t n) {
    reserve(n);
    size_ = n;
  }
  void pop_back() { truncate(size_ - 1); }

  void reserve(std::size_t n) {
    if (n > capacity_) resize_block(n);
  }
  void shrink_to_fit() {
    if (keeper_) return;
    if (size_ == 0) {
      TermTableArray empty;
      swap(empty);
    } else if (term_table_block_bytes(size_ * sizeof(T)) < capacity_ * sizeof(T)) {
      resize_block(size_);
    }
  }

 private:
  void swap(TermTableArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    keeper_.swap(other.keeper_);
  }
  void grow(std::size_t needed) {
    const std::size_t bytes = capacity_ * sizeof(T);
    std::size_t wanted = capacity_ < 16 ? 16 : capacity_ * 2;
    if (bytes >= (std::size_t{2} << 20)) wanted = capacity_ + capacity_ / 4;
    resize_block(std::max(needed, wanted));
  }
  void resize_block(std::size_t n) {
    if (n > ~std::size_t{0} / 2 / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = term_table_block_bytes(n * sizeof(T));
    if (keeper_) {
      // Every other holder gone, the block is this array's again; else the elements move to a
      // block of its own. (A holder lets go only after its last read of the block.)
      if (keeper_.use_count() == 1) {
        capacity_ = keeper_->bytes / sizeof(T);
        keeper_->data = nullptr;
        keeper_.reset();
      } else {
        void* own = term_table_allocate(bytes, alignof(T));
        if (size_ != 0) std::memcpy(own, data_, size_ * sizeof(T));
        keeper_.reset();
        data_ = static_cast<T*>(own);
        capacity_ = bytes / sizeof(T);
        return;
      }
      if (n <= capacity_) return;
    }
    void* moved = data_ == nullptr
                      ? term_table_allocate(bytes, alignof(T))
                      : term_table_reallocate(data_, capacity_ * sizeof(T), bytes, alignof(T));
    data_ = static_cast<T*>(moved);
    capacity_ = bytes / sizeof(T);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  // Set while the block may be shared: it then owns the block, and capacity_ is size_.
  std::shared_ptr<TermTableSharedBlock> keeper_;
};

// One cache line of the term index: twelve control bytes (then four bytes that never match)
// and twelve row numbers.
struct alignas(64) TermIndexGroup {
  static constexpr unsigned kSlots = 12;
  std::uint8_t control[16];
  std::uint32_t rows[kSlots];
};
static_assert(sizeof(TermIndexGroup) == 64);

}  // namespace internal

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
  void fill_unique_rows(std::size_t count, const FillSource& source,
                        TermTable* texts_of = nullptr);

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
  std::size_t index_slot_count() const { return index_.groups.size() * Group::kSlots; }

  // The arena and the rows of a table, held apart from it.
  struct Storage {
    internal::TermTableArray<char> arena;
    internal::TermTableArray<InternedTerm> rows;
  };
  // Hands the arena and the rows over and lets the index go, leaving the table empty: a table
  // read from then on only by its rows and texts keeps no index, and its rows can be rewritten
  // or freed apart from its texts. (term_table_parts.cc)
  Storage release_storage();

 private:
  using Group = internal::TermIndexGroup;

  // The term index: a hash set of row numbers in a power-of-two number of 64-byte groups of
  // twelve slots. A slot's control byte is 0 when the slot is empty and otherwise 0x80 plus
  // seven bits of the row's hash, so a probe reads a row only when those bits agree. Groups
  // fill from their first slot and a probe moves on to the next group only past a full one.
  // Hashes are never stored: growth recomputes each row's hash from the row and the arena.
  struct Index {
    internal::TermTableArray<Group> groups;
    std::size_t count = 0;
    std::size_t growth_left = 0;
  };

  // The slot of a new row: group and position within the group.
  struct Slot {
    std::size_t group = 0;
    unsigned position = 0;
  };

  // Finds the row of `term`: its row number, or -1 with `empty` set to the slot where it
  // belongs.
  std::int64_t probe(const TermView& term, std::uint64_t hash, Slot* empty) const;
  void rebuild_index(std::size_t group_count);
  // `fill_unique_rows` of rows whose texts stay in the arena of `texts_of`, which is shared.
  void fill_rows_over(std::size_t count, const FillSource& source, TermTable& texts_of);
  // Places every row into the empty groups of `index` (more than 2^10 and at most 2^25 of them)
  // by stretches of groups in parallel.
  void place_rows_by_stretches(Index& index) const;
  // Checks the limits, then appends the row of `term` (language already lower-cased) and its
  // texts; returns the row number. A refused or failed append leaves the table as it was.
  std::size_t push_row(const TermView& term);

  internal::TermTableArray<char> arena_;
  internal::TermTableArray<InternedTerm> rows_;
  Index index_;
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
  return {offset, static_cast<std::uint32_t>(bytes.size())};
}

// The check made before a row is added to a table holding `rows` rows: throws
// InternalFailure "term table exceeds u32::MAX entries" when `rows` is u32::MAX or more.
void term_table_check_row_count(std::uint64_t rows);

// The hash of a term view by kind (IRI text; blank label and scope; literal lexical form,
// datatype row, language and direction; triple rows), through the one-shot term hashes.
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
