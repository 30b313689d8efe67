// The term index of a `TermTable`: probing, interning through it, rebuilding it, and placing a
// batch of new terms at once. The index is a `hash::RowIndex` of row numbers keyed by
// `term_view_hash`, whose value is recomputed from a row and the arena whenever it is needed.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "base/worker_pool.h"
#include "hash/row_index_build.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {

namespace {

[[noreturn]] void fail(std::string message) { throw base::InternalFailure(std::move(message)); }

using base::several_threads;

// A batch is placed at once only when all its texts fit in the arena beside the table's own.
constexpr std::string_view kBatchTextsFit = "a batch's texts fit in the term arena";

// The row of `term` with its texts written into `arena` from offset `at` on: its text, then a
// literal's language, as interning one by one appends them. The caller has made room for both.
InternedTerm write_term_texts(char* arena, std::uint32_t at, const TermView& term) {
  auto put = [&](std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(arena + at, bytes.data(), bytes.size());
    const StrRange range{at, base::to_u32_or_fail(bytes.size(), kBatchTextsFit)};
    at += range.len;
    return range;
  };
  switch (term.kind) {
    case TermKind::Iri:
      return InternedTerm::make_iri(put(term.text));
    case TermKind::Blank:
      return InternedTerm::make_blank(put(term.text), term.scope);
    case TermKind::Literal: {
      InternedLiteral literal;
      literal.lexical_form = put(term.text);
      literal.datatype = term.datatype;
      if (term.language) literal.language = put(*term.language);
      literal.direction = term.direction;
      return InternedTerm::make_literal(literal);
    }
    case TermKind::Triple:
      break;
  }
  return InternedTerm::make_triple(term.s, term.p, term.o);
}

// Whether two views in stored form name the same term.
bool same_view(const TermView& a, const TermView& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TermKind::Iri:
      return a.text == b.text;
    case TermKind::Blank:
      return a.scope == b.scope && a.text == b.text;
    case TermKind::Literal:
      return a.datatype == b.datatype && a.direction == b.direction && a.text == b.text &&
             a.language == b.language;
    case TermKind::Triple:
      break;
  }
  return a.s == b.s && a.p == b.p && a.o == b.o;
}

// The texts a view's row stores: the text (none for a triple term) and a literal's language.
std::string_view first_text(const TermView& v) {
  return v.kind == TermKind::Triple ? std::string_view() : v.text;
}
std::size_t text_bytes(const TermView& v) {
  return first_text(v).size() +
         (v.kind == TermKind::Literal && v.language ? v.language->size() : 0);
}

}  // namespace

void TermTable::check_indexed() const {
  if (index_.size() != rows_.size()) {
    fail("broken invariant: the term index is rebuilt after rows are appended unindexed");
  }
}

hash::RowIndex::Slot TermTable::probe(const TermView& term, std::uint64_t hash) const {
  check_indexed();
  const std::string_view text = arena();
  return index_.probe(hash, [&](std::uint32_t row) {
    if (row >= rows_.size()) {
      fail("broken invariant: the term index names row " + std::to_string(row) + " of a table of " +
           std::to_string(rows_.size()) + " rows");
    }
    return term_row_matches(text, rows_[row], term);
  });
}

TermId TermTable::find_hashed(const TermView& term, std::uint64_t hash) const {
  if (rows_.empty()) return kNoTerm;
  const std::uint32_t found = probe(term, hash).found;
  return found == hash::RowIndex::kAbsent ? kNoTerm : term_id_from_row(found);
}

TermTable::Interned TermTable::intern_hashed(const TermView& term, std::uint64_t hash) {
  hash::RowIndex::Slot slot;
  if (index_.group_count() != 0) {
    slot = probe(term, hash);
    if (slot.found != hash::RowIndex::kAbsent) return {term_id_from_row(slot.found), false};
  } else {
    check_indexed();
  }
  if (index_.room() == 0) {
    rebuild_index(index_.group_count() == 0 ? 1 : index_.group_count() * 2);
    slot = probe(term, hash);
  }
  const std::size_t row_number = push_row(term);
  index_.place(slot, hash, base::to_u32_or_fail(row_number, "term table exceeds u32::MAX entries"));
  return {term_id_from_row(row_number), true};
}

void TermTable::prefetch_hashed(std::uint64_t hash) const { index_.prefetch(hash); }

void TermTable::prefetch_candidate_rows(std::uint64_t hash) const {
  if (index_.size() != rows_.size()) return;
  const hash::RowIndex::Candidates c = index_.home_candidates(hash);
  for (std::uint32_t bits = c.lanes; bits != 0; bits &= bits - 1) {
    __builtin_prefetch(&rows_[c.positions[std::countr_zero(bits)]]);
  }
}

// (A plain loop: GCC 12 drops the prefetches of this body when it sits in a lambda.)
void TermTable::prefetch_candidate_texts(std::uint64_t hash) const {
  if (index_.size() != rows_.size()) return;
  const hash::RowIndex::Candidates c = index_.home_candidates(hash);
  for (std::uint32_t bits = c.lanes; bits != 0; bits &= bits - 1) {
    const InternedTerm& row = rows_[c.positions[std::countr_zero(bits)]];
    if (row.w[0] == InternedTerm::kTagTriple) continue;
    const bool literal = row.w[0] <= InternedTerm::kTagLangLiteral;
    const std::uint64_t offset = literal ? row.w[4] : row.w[1];
    const std::uint64_t len = literal ? row.w[5] : row.w[2];
    if (len == 0 || offset + len > arena_.size()) continue;
    // Both ends: a short text may still straddle two cache lines.
    __builtin_prefetch(arena_.data() + offset);
    __builtin_prefetch(arena_.data() + offset + len - 1);
  }
}

void TermTable::rebuild_index(std::size_t group_count) {
  const std::string_view text = arena();
  index_.rebuild(
      group_count, rows_.size(),
      [&](std::uint32_t row) { return term_table_hash_row(text, rows_[row]); },
      [](std::uint32_t) { return true; });
}

void TermTable::reindex() {
  if (index_.size() == rows_.size() && index_.group_count() != 0) return;
  std::size_t group_count = 1;
  while (hash::RowIndex::max_occupied(group_count) <= rows_.size()) group_count *= 2;
  rebuild_index(group_count);
}

void TermTable::intern_absent_batch(std::span<const TermView> views,
                                    std::span<const std::uint64_t> hashes, std::span<TermId> ids) {
  const std::size_t n = views.size();
  if (n == 0) return;
  check_indexed();
  const std::size_t first_row = rows_.size();
  std::uint64_t bytes = arena_.size();
  for (const TermView& v : views) bytes += text_bytes(v);
  // Near a limit, the views are interned one by one, which stops where the limit is passed.
  if (first_row + n >= kU32Max || bytes > kU32Max) {
    for (std::size_t i = 0; i < n; ++i) ids[i] = intern_hashed(views[i], hashes[i]).id;
    return;
  }
  // Room for every view at once, made before the index changes, so that nothing past this
  // point allocates but the index's scratch: the index grows at most once, to the size that
  // holds them all.
  rows_.reserve(first_row + n);
  arena_.reserve(static_cast<std::size_t>(bytes));
  if (index_.room() < n) {
    rebuild_index(hash::RowIndex::groups_for(index_.size() + n, index_.group_count()));
  }
  // Rows of the table differ from every view of the batch, so only the batch's own views are
  // compared; a view equal to an earlier one takes its row.
  const std::uint32_t first =
      base::to_u32_or_fail(first_row, "term table exceeds u32::MAX entries");
  std::vector<std::uint8_t> added(n, 1);
  std::vector<std::uint32_t> row_of(n);
  std::vector<std::uint32_t> text_at(n);
  index_.insert_batch(first, hashes, added, row_of, [&](std::uint32_t value, std::uint32_t i) {
    return value >= first && same_view(views[value - first], views[i]);
  });
  // The added views' rows in batch order: the arena offsets come first, from the views' lengths
  // alone; then the texts are copied and the rows written, each to its own place, by chunks in
  // parallel for a big batch. The texts of a chunk are fetched some views ahead of their copy,
  // since the views' bytes lie anywhere.
  std::size_t count = 0;
  std::uint64_t text_end = arena_.size();
  for (std::size_t i = 0; i < n; ++i) {
    ids[i] = term_id_from_row(row_of[i]);
    if (!added[i]) continue;
    ++count;
    text_at[i] = base::to_u32_or_fail(text_end, kBatchTextsFit);
    text_end += text_bytes(views[i]);
  }
  InternedTerm* const new_rows = rows_.append_uninitialized(count);
  arena_.append_uninitialized(static_cast<std::size_t>(text_end) - arena_.size());
  char* const texts = arena_.data();
  auto fill = [&](std::size_t begin, std::size_t end) {
    constexpr std::size_t kAhead = 8;
    auto fetch = [&](std::size_t i) {
      const std::string_view text = first_text(views[i]);
      if (!text.empty()) {
        __builtin_prefetch(text.data());
        __builtin_prefetch(text.data() + text.size() - 1);
      }
    };
    for (std::size_t i = begin; i < std::min(end, begin + kAhead); ++i) fetch(i);
    for (std::size_t i = begin; i < end; ++i) {
      if (i + kAhead < end) fetch(i + kAhead);
      if (!added[i]) continue;
      new_rows[row_of[i] - first_row] = write_term_texts(texts, text_at[i], views[i]);
    }
  };
  constexpr std::size_t kFillChunk = 4096;
  if (n >= 2 * kFillChunk && several_threads()) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kFillChunk),
                      [&](const auto& r) { fill(r.begin(), r.end()); });
  } else {
    fill(0, n);
  }
}

}  // namespace korvan::rdf_core
