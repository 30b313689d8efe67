#include "rdf-core/terms/term_table.h"

#include <emmintrin.h>
#include <sys/mman.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "base/for_each_block.h"
#include "base/huge_pages.h"
#include "base/internal_failure.h"
#include "base/worker_pool.h"
#include "hash/fixed_hash.h"
#include "lex/walk.h"
#include "rdf-core/terms/internal/debug_options.h"

namespace korvan::rdf_core {

namespace {

[[noreturn]] void fail(std::string message) { throw base::InternalFailure(std::move(message)); }

using Group = internal::TermIndexGroup;
constexpr unsigned kGroupSlots = Group::kSlots;
constexpr std::uint32_t kGroupSlotMask = (1u << kGroupSlots) - 1;

// The index keeps at most 9 of every 10 slots occupied.
constexpr std::size_t max_occupied(std::size_t groups) { return groups * kGroupSlots * 9 / 10; }

constexpr std::uint8_t control_tag(std::uint64_t hash) {
  return static_cast<std::uint8_t>(0x80 | (hash & 0x7f));
}

constexpr std::size_t home_group(std::uint64_t hash, std::size_t mask) {
  return static_cast<std::size_t>(hash >> 7) & mask;
}

// Bit i set when control byte i of the group equals `byte` (slots 0 to 11 only).
inline std::uint32_t match_byte(const Group& group, std::uint8_t byte) {
  __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(group.control));
  std::uint32_t bits = static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(control, _mm_set1_epi8(static_cast<char>(byte)))));
  return bits & kGroupSlotMask;
}

void init_group(Group& group) {
  std::memset(group.control, 0, kGroupSlots);
  // The four bytes past the slots hold 1, which is neither empty (0) nor a tag (0x80 and up).
  std::memset(group.control + kGroupSlots, 1, sizeof group.control - kGroupSlots);
}

constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool bytes_equal(std::string_view arena, StrRange range, std::string_view text) {
  return range.len == text.size() &&
         (text.empty() || std::memcmp(arena.data() + range.offset, text.data(), text.size()) == 0);
}

// The row of `term` with its texts (`text`, and a literal's `language`) appended to `arena`.
template <typename Arena>
InternedTerm push_term_texts(Arena& arena, const TermView& term, std::string_view text,
                             std::optional<std::string_view> language) {
  switch (term.kind) {
    case TermKind::Iri:
      return InternedTerm::make_iri(term_arena_push(arena, text));
    case TermKind::Blank:
      return InternedTerm::make_blank(term_arena_push(arena, text), term.scope);
    case TermKind::Literal: {
      InternedLiteral literal;
      literal.lexical_form = term_arena_push(arena, text);
      literal.datatype = term.datatype;
      if (language) literal.language = term_arena_push(arena, *language);
      literal.direction = term.direction;
      return InternedTerm::make_literal(literal);
    }
    case TermKind::Triple:
      break;
  }
  return InternedTerm::make_triple(term.s, term.p, term.o);
}

// The row of `term` with its texts written into `arena` from offset `at` on: its text, then a
// literal's language, as `push_term_texts` appends them. The caller has made room for both.
InternedTerm write_term_texts(char* arena, std::uint32_t at, const TermView& term) {
  auto put = [&](std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(arena + at, bytes.data(), bytes.size());
    const StrRange range{at, static_cast<std::uint32_t>(bytes.size())};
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

}  // namespace

// ---- Rows ----

InternedTerm InternedTerm::make_iri(StrRange text) {
  InternedTerm row;
  row.w[0] = kTagIri;
  row.w[1] = text.offset;
  row.w[2] = text.len;
  return row;
}

InternedTerm InternedTerm::make_blank(StrRange label, BlankScope scope) {
  InternedTerm row;
  row.w[0] = kTagBlank;
  row.w[1] = label.offset;
  row.w[2] = label.len;
  row.w[3] = scope;
  return row;
}

InternedTerm InternedTerm::make_literal(const InternedLiteral& literal) {
  InternedTerm row;
  row.w[0] = literal.language ? kTagLangLiteral : kTagLiteral;
  if (literal.language) {
    row.w[1] = literal.language->offset;
    row.w[2] = literal.language->len;
  }
  row.w[3] = literal.datatype;
  row.w[4] = literal.lexical_form.offset;
  row.w[5] = literal.lexical_form.len;
  row.w[6] = direction_byte(literal.direction);
  return row;
}

InternedTerm InternedTerm::make_triple(TermId s, TermId p, TermId o) {
  InternedTerm row;
  row.w[0] = kTagTriple;
  row.w[1] = s;
  row.w[2] = p;
  row.w[3] = o;
  return row;
}

TermKind InternedTerm::kind() const {
  switch (w[0]) {
    case kTagLiteral:
    case kTagLangLiteral:
      return TermKind::Literal;
    case kTagIri:
      return TermKind::Iri;
    case kTagBlank:
      return TermKind::Blank;
    case kTagTriple:
      return TermKind::Triple;
    default:
      fail("broken invariant: a term row carries the unknown tag " + std::to_string(w[0]));
  }
}

InternedLiteral InternedTerm::literal() const {
  InternedLiteral literal;
  literal.lexical_form = {w[4], w[5]};
  literal.datatype = w[3];
  if (w[0] == kTagLangLiteral) literal.language = StrRange{w[1], w[2]};
  literal.direction = direction_from_byte(static_cast<std::uint8_t>(w[6]));
  return literal;
}

// ---- Debug text ----

std::string term_view_debug(const TermView& view) {
  using lex::DebugEvent;
  std::string out;
  lex::debug_walk_write<TermView>(out, false, view, [](const TermView& v, auto&& emit) {
    auto term_id = [&](std::string_view field, TermId id) {
      emit(DebugEvent::field(field));
      emit(DebugEvent::open_tuple("TermId"));
      emit(DebugEvent::unsigned_number(id));
      emit(DebugEvent::close_tuple());
    };
    switch (v.kind) {
      case TermKind::Iri:
        emit(DebugEvent::open_tuple("Iri"));
        emit(DebugEvent::quoted(v.text));
        emit(DebugEvent::close_tuple());
        return;
      case TermKind::Blank:
        emit(DebugEvent::open_struct("Blank"));
        emit(DebugEvent::field("label"));
        emit(DebugEvent::quoted(v.text));
        emit(DebugEvent::field("scope"));
        emit(DebugEvent::open_tuple("BlankScope"));
        emit(DebugEvent::unsigned_number(v.scope));
        emit(DebugEvent::close_tuple());
        emit(DebugEvent::close_struct());
        return;
      case TermKind::Literal:
        emit(DebugEvent::open_struct("Literal"));
        emit(DebugEvent::field("lexical"));
        emit(DebugEvent::quoted(v.text));
        term_id("datatype", v.datatype);
        emit(DebugEvent::field("language"));
        internal::emit_debug_quoted_option(emit, v.language);
        emit(DebugEvent::field("direction"));
        internal::emit_debug_direction_option(emit, v.direction);
        emit(DebugEvent::close_struct());
        return;
      case TermKind::Triple:
        break;
    }
    emit(DebugEvent::open_struct("Triple"));
    term_id("s", v.s);
    term_id("p", v.p);
    term_id("o", v.o);
    emit(DebugEvent::close_struct());
  });
  return out;
}

// ---- Limits, hashing and matching ----

std::uint32_t term_arena_check_push(std::uint64_t arena_len, std::uint64_t string_len) {
  if (arena_len > kU32Max) fail("term arena exceeds u32::MAX bytes");
  if (string_len > kU32Max) fail("term string exceeds u32::MAX bytes");
  if (arena_len + string_len > kU32Max) fail("term arena exceeds u32::MAX bytes");
  return static_cast<std::uint32_t>(arena_len);
}

void term_table_check_row_count(std::uint64_t rows) {
  if (rows >= kU32Max) fail("term table exceeds u32::MAX entries");
}

std::string_view ascii_lower_language(std::string_view language, std::string& buffer) {
  std::size_t i = 0;
  while (i < language.size() && !(language[i] >= 'A' && language[i] <= 'Z')) ++i;
  if (i == language.size()) return language;
  buffer.assign(language);
  for (; i < buffer.size(); ++i) {
    if (buffer[i] >= 'A' && buffer[i] <= 'Z') buffer[i] = static_cast<char>(buffer[i] + 32);
  }
  return buffer;
}

std::uint64_t term_view_hash(const TermView& term) {
  switch (term.kind) {
    case TermKind::Iri:
      return hash::fixed_hash_iri_key(term.text);
    case TermKind::Blank:
      return hash::fixed_hash_blank_key(term.text, term.scope);
    case TermKind::Literal:
      return hash::fixed_hash_literal_key(term.text, term.datatype - 1, term.language,
                                          direction_byte(term.direction));
    case TermKind::Triple:
      break;
  }
  return hash::fixed_hash_triple_key(term.s - 1, term.p - 1, term.o - 1);
}

namespace {

TermView row_view(std::string_view arena, const InternedTerm& row) {
  auto text = [&](std::uint32_t offset, std::uint32_t len) { return arena.substr(offset, len); };
  switch (row.w[0]) {
    case InternedTerm::kTagIri:
      return TermView::iri(text(row.w[1], row.w[2]));
    case InternedTerm::kTagBlank:
      return TermView::blank(text(row.w[1], row.w[2]), row.w[3]);
    case InternedTerm::kTagLiteral:
    case InternedTerm::kTagLangLiteral: {
      std::optional<std::string_view> language;
      if (row.w[0] == InternedTerm::kTagLangLiteral) language = text(row.w[1], row.w[2]);
      return TermView::literal(text(row.w[4], row.w[5]), row.w[3], language,
                               direction_from_byte(static_cast<std::uint8_t>(row.w[6])));
    }
    case InternedTerm::kTagTriple:
      return TermView::triple(row.w[1], row.w[2], row.w[3]);
    default:
      fail("broken invariant: a term row carries the unknown tag " + std::to_string(row.w[0]));
  }
}

}  // namespace

std::uint64_t term_table_hash_row(std::string_view arena, const InternedTerm& row) {
  return term_view_hash(row_view(arena, row));
}

bool term_row_matches(std::string_view arena, const InternedTerm& row, const TermView& term) {
  const std::uint32_t* w = row.w;
  switch (term.kind) {
    case TermKind::Iri:
      return w[0] == InternedTerm::kTagIri && bytes_equal(arena, {w[1], w[2]}, term.text);
    case TermKind::Blank:
      return w[0] == InternedTerm::kTagBlank && w[3] == term.scope &&
             bytes_equal(arena, {w[1], w[2]}, term.text);
    case TermKind::Literal:
      if (term.language) {
        if (w[0] != InternedTerm::kTagLangLiteral) return false;
      } else if (w[0] != InternedTerm::kTagLiteral) {
        return false;
      }
      return w[3] == term.datatype && w[6] == direction_byte(term.direction) &&
             bytes_equal(arena, {w[4], w[5]}, term.text) &&
             (!term.language || bytes_equal(arena, {w[1], w[2]}, *term.language));
    case TermKind::Triple:
      break;
  }
  return w[0] == InternedTerm::kTagTriple && w[1] == term.s && w[2] == term.p && w[3] == term.o;
}

// ---- The table ----

std::int64_t TermTable::probe(const TermView& term, std::uint64_t hash, Slot* empty) const {
  if (index_.count != rows_.size()) {
    fail("broken invariant: the term index is rebuilt after rows are appended unindexed");
  }
  const std::size_t group_count = index_.groups.size();
  if (group_count == 0) return -1;
  const std::size_t mask = group_count - 1;
  const std::uint8_t tag = control_tag(hash);
  const Group* groups = index_.groups.data();
  for (std::size_t g = home_group(hash, mask);; g = (g + 1) & mask) {
    const Group& group = groups[g];
    for (std::uint32_t bits = match_byte(group, tag); bits != 0; bits &= bits - 1) {
      std::uint32_t row = group.rows[std::countr_zero(bits)];
      if (row >= rows_.size()) {
        fail("broken invariant: the term index names row " + std::to_string(row) +
             " of a table of " + std::to_string(rows_.size()) + " rows");
      }
      if (term_row_matches(arena(), rows_[row], term)) return row;
    }
    if (std::uint32_t free = match_byte(group, 0); free != 0) {
      empty->group = g;
      empty->position = static_cast<unsigned>(std::countr_zero(free));
      return -1;
    }
  }
}

namespace {

// A table of this many rows or more re-places its index on several threads.
constexpr std::size_t kParallelIndexRows = std::size_t{1} << 16;

using base::several_threads;

}  // namespace

void TermTable::rebuild_index(std::size_t group_count) {
  Index rebuilt;
  rebuilt.groups.reserve(group_count);
  Group* groups = rebuilt.groups.append_uninitialized(group_count);
  const unsigned group_bits = static_cast<unsigned>(std::countr_zero(group_count));
  if (rows_.size() >= kParallelIndexRows && group_bits > 10 && group_bits <= 25 &&
      several_threads()) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, group_count, 4096), [&](const auto& r) {
      for (std::size_t g = r.begin(); g != r.end(); ++g) init_group(groups[g]);
    });
    place_rows_by_stretches(rebuilt);
  } else {
    for (std::size_t g = 0; g < group_count; ++g) init_group(groups[g]);
    const std::size_t mask = group_count - 1;
    // Rows are placed in batches: the hashes of a batch are computed first (reading the rows
    // and the arena in order) and their groups prefetched, so the scattered writes overlap.
    constexpr std::size_t kBatch = 16;
    std::uint64_t hashes[kBatch];
    const std::string_view text = arena();
    for (std::size_t first = 0; first < rows_.size(); first += kBatch) {
      const std::size_t n = std::min(kBatch, rows_.size() - first);
      for (std::size_t i = 0; i < n; ++i) {
        hashes[i] = term_table_hash_row(text, rows_[first + i]);
        __builtin_prefetch(&groups[home_group(hashes[i], mask)], 1);
      }
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t g = home_group(hashes[i], mask);; g = (g + 1) & mask) {
          if (std::uint32_t free = match_byte(groups[g], 0); free != 0) {
            unsigned position = static_cast<unsigned>(std::countr_zero(free));
            groups[g].control[position] = control_tag(hashes[i]);
            groups[g].rows[position] = static_cast<std::uint32_t>(first + i);
            break;
          }
        }
      }
    }
  }
  rebuilt.count = rows_.size();
  rebuilt.growth_left = max_occupied(group_count) - rebuilt.count;
  index_ = std::move(rebuilt);
}

void TermTable::place_rows_by_stretches(Index& index) const {
  // The groups are cut into a power of two of stretches (at most 256, of at least 1024 groups)
  // and the rows into blocks. Each row's key (its home group, then the seven hash bits of its
  // control byte) is computed once, reading rows and arena in order; counting the keys per block
  // and stretch gives every row its place in one list grouped by stretch, in row order within a
  // stretch, so that placing a stretch reads only that list, the keys and the stretch's own
  // groups. A probe that would leave its stretch is put off, and the put-off rows are placed in
  // row order at the end. Eight bytes a row are kept meanwhile; the arrangement depends only on
  // the rows, never on the number of threads.
  Group* const groups = index.groups.data();
  const std::size_t group_count = index.groups.size();
  const std::size_t mask = group_count - 1;
  const unsigned group_bits = static_cast<unsigned>(std::countr_zero(group_count));
  if (group_bits <= 10 || group_bits > 25) {  // a key of 32 bits names at most 2^25 groups
    fail("broken invariant: stretches of an index of " + std::to_string(group_count) + " groups");
  }
  const unsigned stretch_bits = std::min(8u, group_bits - 10);
  const std::size_t stretches = std::size_t{1} << stretch_bits;
  const unsigned shift = group_bits - stretch_bits;
  const std::size_t n = rows_.size();
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  constexpr std::size_t kAhead = 16;
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  auto for_each_block = [&](auto&& fn) { base::for_each_block(n, kBlock, fn); };

  std::vector<std::uint32_t> keys(n);
  const std::string_view text = arena();
  for_each_block([&](std::size_t begin, std::size_t end, std::size_t) {
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint64_t hash = term_table_hash_row(text, rows_[i]);
      keys[i] = static_cast<std::uint32_t>(home_group(hash, mask) << 7 | (hash & 0x7f));
    }
  });
  auto home = [&](std::uint32_t row) { return static_cast<std::size_t>(keys[row] >> 7); };

  // Offsets: stretch-major, block-minor, so each stretch's rows stay in row order.
  std::vector<std::uint32_t> place(blocks * stretches, 0);
  for_each_block([&](std::size_t begin, std::size_t end, std::size_t block) {
    std::uint32_t* count = &place[block * stretches];
    for (std::size_t i = begin; i < end; ++i) ++count[home(static_cast<std::uint32_t>(i)) >> shift];
  });
  std::vector<std::uint32_t> start(stretches + 1, 0);
  for (std::size_t k = 0; k < stretches; ++k) {
    std::uint32_t sum = start[k];
    for (std::size_t block = 0; block < blocks; ++block) {
      const std::uint32_t here = place[block * stretches + k];
      place[block * stretches + k] = sum;
      sum += here;
    }
    start[k + 1] = sum;
  }
  std::vector<std::uint32_t> by_stretch(n);
  for_each_block([&](std::size_t begin, std::size_t end, std::size_t block) {
    std::uint32_t* next = &place[block * stretches];
    for (std::size_t i = begin; i < end; ++i) {
      by_stretch[next[home(static_cast<std::uint32_t>(i)) >> shift]++] =
          static_cast<std::uint32_t>(i);
    }
  });
  std::vector<std::uint32_t>().swap(place);

  auto put = [&](std::uint32_t row, std::size_t g) {
    Group& group = groups[g];
    const std::uint32_t free = match_byte(group, 0);
    if (free == 0) return false;
    const unsigned position = static_cast<unsigned>(std::countr_zero(free));
    group.control[position] = control_tag(keys[row]);
    group.rows[position] = row;
    return true;
  };
  std::vector<std::vector<std::uint32_t>> put_off(stretches);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, stretches, 1), [&](const auto& range) {
    for (std::size_t k = range.begin(); k < range.end(); ++k) {
      const std::size_t end = (k + 1) << shift;
      const std::uint32_t b = start[k], e = start[k + 1];
      for (std::uint32_t j = b; j < e; ++j) {
        if (j + kAhead < e) __builtin_prefetch(&groups[home(by_stretch[j + kAhead])], 1);
        const std::uint32_t row = by_stretch[j];
        std::size_t g = home(row);
        while (g < end && !put(row, g)) ++g;
        if (g == end) put_off[k].push_back(row);
      }
    }
  });
  std::vector<std::uint32_t>().swap(by_stretch);
  std::vector<std::uint32_t> late;
  for (const std::vector<std::uint32_t>& rows_of_stretch : put_off) {
    late.insert(late.end(), rows_of_stretch.begin(), rows_of_stretch.end());
  }
  std::sort(late.begin(), late.end());
  for (const std::uint32_t row : late) {
    for (std::size_t g = home(row); !put(row, g); g = (g + 1) & mask) {
    }
  }
}

std::size_t TermTable::push_row(const TermView& term) {
  // A new row. Every limit is checked before anything changes, so a refused call leaves the
  // table as it was.
  term_table_check_row_count(rows_.size());
  std::string_view first;
  std::optional<std::string_view> second;
  if (term.kind == TermKind::Literal) {
    first = term.text;
    second = term.language;
  } else if (term.kind != TermKind::Triple) {
    first = term.text;
  }
  term_arena_check_push(arena_.size(), first.size());
  if (second) term_arena_check_push(arena_.size() + first.size(), second->size());

  // Texts that borrow this table's own arena would dangle once the arena grows.
  std::string first_copy, second_copy;
  const char* arena_begin = arena_.data();
  const char* arena_end = arena_begin + arena_.size();
  auto aliases = [&](std::string_view s) {
    return !s.empty() && std::greater_equal<>()(s.data(), arena_begin) &&
           std::less<>()(s.data(), arena_end);
  };
  if (aliases(first)) first = first_copy.assign(first);
  if (second && aliases(*second)) second = second_copy.assign(*second);

  const std::size_t row_number = rows_.size();
  const std::size_t arena_before = arena_.size();
  InternedTerm row;
  try {
    rows_.push_back(InternedTerm{});
    row = push_term_texts(arena_, term, first, second);
  } catch (...) {
    if (rows_.size() > row_number) rows_.pop_back();
    arena_.truncate(arena_before);
    throw;
  }
  rows_.back() = row;
  return row_number;
}

TermTable::Interned TermTable::intern(const TermView& term_in) {
  TermView term = term_in;
  std::string lowered;
  if (term.kind == TermKind::Literal && term.language) {
    term.language = ascii_lower_language(*term.language, lowered);
  }
  return intern_hashed(term, term_view_hash(term));
}

TermId TermTable::find_hashed(const TermView& term, std::uint64_t hash) const {
  if (rows_.empty()) return kNoTerm;
  Slot slot;
  std::int64_t found = probe(term, hash, &slot);
  return found < 0 ? kNoTerm : term_id_from_row(static_cast<std::uint64_t>(found));
}

void TermTable::prefetch_hashed(std::uint64_t hash) const {
  if (index_.groups.empty()) return;
  __builtin_prefetch(&index_.groups[home_group(hash, index_.groups.size() - 1)]);
}

void TermTable::prefetch_candidate_rows(std::uint64_t hash) const {
  if (index_.groups.empty() || index_.count != rows_.size()) return;
  const Group& group = index_.groups[home_group(hash, index_.groups.size() - 1)];
  for (std::uint32_t bits = match_byte(group, control_tag(hash)); bits != 0; bits &= bits - 1) {
    __builtin_prefetch(&rows_[group.rows[std::countr_zero(bits)]]);
  }
}

void TermTable::prefetch_candidate_texts(std::uint64_t hash) const {
  if (index_.groups.empty() || index_.count != rows_.size()) return;
  const Group& group = index_.groups[home_group(hash, index_.groups.size() - 1)];
  for (std::uint32_t bits = match_byte(group, control_tag(hash)); bits != 0; bits &= bits - 1) {
    const InternedTerm& row = rows_[group.rows[std::countr_zero(bits)]];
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

TermTable::Interned TermTable::intern_hashed(const TermView& term, std::uint64_t hash) {
  Slot slot;
  std::int64_t found = probe(term, hash, &slot);
  if (found >= 0) return {term_id_from_row(static_cast<std::uint64_t>(found)), false};

  if (index_.growth_left == 0) {
    rebuild_index(index_.groups.empty() ? 1 : index_.groups.size() * 2);
    probe(term, hash, &slot);
  }
  const std::size_t row_number = push_row(term);
  Group& group = index_.groups[slot.group];
  group.control[slot.position] = control_tag(hash);
  group.rows[slot.position] = static_cast<std::uint32_t>(row_number);
  ++index_.count;
  --index_.growth_left;
  return {term_id_from_row(row_number), true};
}

TermId TermTable::append_unique(const TermView& term_in) {
  TermView term = term_in;
  std::string lowered;
  if (term.kind == TermKind::Literal && term.language) {
    term.language = ascii_lower_language(*term.language, lowered);
  }
  return term_id_from_row(push_row(term));
}

TermId TermTable::append_unique_row(const InternedTerm& row, std::string_view texts) {
  if (rows_.size() >= kU32Max) term_table_check_row_count(rows_.size());
  const std::uint32_t* w = row.w;
  // The row's texts: its own (none for a triple term) and a literal's language, each checked
  // against `texts`; texts in this table's own arena would move when it grows.
  std::uint32_t first = 0, first_len = 0, second = 0, second_len = 0;
  bool literal = false;
  switch (w[0]) {
    case InternedTerm::kTagIri:
    case InternedTerm::kTagBlank:
      first = w[1], first_len = w[2];
      break;
    case InternedTerm::kTagLangLiteral:
      second = w[1], second_len = w[2];
      [[fallthrough]];
    case InternedTerm::kTagLiteral:
      first = w[4], first_len = w[5];
      literal = true;
      if (!contains(w[3])) fail("broken invariant: a copied row names rows of its new table");
      break;
    case InternedTerm::kTagTriple:
      if (!contains(w[1]) || !contains(w[2]) || !contains(w[3])) {
        fail("broken invariant: a copied row names rows of its new table");
      }
      break;
    default:
      fail("broken invariant: a term row carries the unknown tag " + std::to_string(w[0]));
  }
  const std::size_t at = arena_.size();
  if (std::uint64_t{first} + first_len > texts.size() ||
      std::uint64_t{second} + second_len > texts.size()) {
    fail("broken invariant: a term row's text lies inside its arena");
  }
  if (at + first_len + second_len > kU32Max) {
    term_arena_check_push(at, first_len);
    term_arena_check_push(at + first_len, second_len);
  }
  if (first_len + second_len != 0 && std::less_equal<>()(arena_.data(), texts.data()) &&
      std::less<>()(texts.data(), arena_.data() + arena_.size())) {
    fail("broken invariant: a row is copied from another table");
  }
  // The words `make_*` give the row's view (unused words 0, the direction byte normalized),
  // the texts in the order `push_row` appends them: a literal's lexical form, then its language.
  // A failure to grow leaves the table as it was.
  InternedTerm copied;
  std::uint32_t* out = copied.w;
  out[0] = w[0];
  const std::uint32_t offset = static_cast<std::uint32_t>(at);
  try {
    arena_.append(texts.data() + first, first_len);
    if (literal) {
      out[3] = w[3];
      out[4] = offset;
      out[5] = first_len;
      if (w[0] == InternedTerm::kTagLangLiteral) {
        out[1] = offset + first_len;
        out[2] = second_len;
        arena_.append(texts.data() + second, second_len);
      }
      const std::uint8_t direction = static_cast<std::uint8_t>(w[6]);
      out[6] = direction <= 1 ? direction : direction_byte(std::nullopt);
    } else if (w[0] == InternedTerm::kTagTriple) {
      out[1] = w[1], out[2] = w[2], out[3] = w[3];
    } else {
      out[1] = offset;
      out[2] = first_len;
      if (w[0] == InternedTerm::kTagBlank) out[3] = w[3];
    }
    rows_.push_back(copied);
  } catch (...) {
    arena_.truncate(at);
    throw;
  }
  return static_cast<TermId>(rows_.size());
}

namespace {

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

}  // namespace

void TermTable::intern_absent_batch(std::span<const TermView> views,
                                    std::span<const std::uint64_t> hashes, std::span<TermId> ids) {
  const std::size_t n = views.size();
  if (n == 0) return;
  if (index_.count != rows_.size()) {
    fail("broken invariant: the term index is rebuilt after rows are appended unindexed");
  }
  const std::size_t first_row = rows_.size();
  std::uint64_t bytes = arena_.size();
  for (const TermView& v : views) {
    bytes +=
        first_text(v).size() + (v.kind == TermKind::Literal && v.language ? v.language->size() : 0);
  }
  // Near a limit, the views are interned one by one, which stops where the limit is passed.
  if (first_row + n >= kU32Max || bytes > kU32Max) {
    for (std::size_t i = 0; i < n; ++i) ids[i] = intern_hashed(views[i], hashes[i]).id;
    return;
  }
  // Room for every view at once, made before the index changes, so that nothing past this
  // point allocates: the index grows at most once, to the size that holds them all.
  rows_.reserve(first_row + n);
  arena_.reserve(static_cast<std::size_t>(bytes));
  if (index_.growth_left < n) {
    std::size_t group_count = std::max<std::size_t>(index_.groups.size(), 1);
    while (max_occupied(group_count) < index_.count + n) group_count *= 2;
    rebuild_index(group_count);
  }
  std::vector<std::uint32_t> row_of(n);
  // While the batch is placed, the slot of a new row holds first_row plus the view's batch
  // number, beyond every row of the table; the numbers become row numbers at the end.
  const std::uint32_t first = static_cast<std::uint32_t>(first_row);
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint32_t> equal_to(n, kNone);  // an earlier equal view of the batch
  // group * 16 + position of a placed view
  constexpr std::uint64_t kNoSlot = ~std::uint64_t{0};
  constexpr std::uint64_t kPutOff = kNoSlot - 1;
  std::vector<std::uint64_t> slot_of(n, kNoSlot);
  Group* groups = index_.groups.data();
  const std::size_t group_count = index_.groups.size();
  const std::size_t mask = group_count - 1;
  // The groups are cut into stretches (a power of two of them, of at least 1024 groups); a view
  // is placed by the worker of the stretch of its home group, the views of a stretch in batch
  // order. A probe that would leave its stretch is put off to a pass in batch order over the
  // whole index afterwards, as every later view equal to it is.
  const unsigned group_bits = static_cast<unsigned>(std::countr_zero(group_count));
  unsigned stretch_bits = group_bits > 10 ? std::min(8u, group_bits - 10) : 0;
  if (n < 4096) stretch_bits = 0;
  const std::size_t stretches = std::size_t{1} << stretch_bits;
  const unsigned shift = group_bits - stretch_bits;
  std::vector<std::uint32_t> start(stretches + 1, 0);
  std::vector<std::uint32_t> by_stretch(n);
  for (std::size_t i = 0; i < n; ++i) ++start[(home_group(hashes[i], mask) >> shift) + 1];
  for (std::size_t k = 0; k < stretches; ++k) start[k + 1] += start[k];
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
      by_stretch[fill[home_group(hashes[i], mask) >> shift]++] = static_cast<std::uint32_t>(i);
    }
  }
  // Places view i probing groups [home, end): false when it reached `end` first.
  auto place = [&](std::uint32_t i, std::size_t end, bool wrap) {
    const std::uint8_t tag = control_tag(hashes[i]);
    for (std::size_t g = home_group(hashes[i], mask);; g = wrap ? (g + 1) & mask : g + 1) {
      if (g == end && !wrap) return false;
      Group& group = groups[g];
      for (std::uint32_t bits = match_byte(group, tag); bits != 0; bits &= bits - 1) {
        const std::uint32_t row = group.rows[std::countr_zero(bits)];
        // Rows of the table differ from every view of the batch.
        if (row >= first && same_view(views[row - first], views[i])) {
          equal_to[i] = row - first;
          return true;
        }
      }
      if (std::uint32_t free = match_byte(group, 0); free != 0) {
        const unsigned position = static_cast<unsigned>(std::countr_zero(free));
        group.control[position] = tag;
        group.rows[position] = first + i;
        slot_of[i] = g * 16 + position;
        return true;
      }
    }
  };
  auto place_stretch = [&](std::size_t k) {
    const std::size_t end = (k + 1) << shift;
    constexpr std::uint32_t kAhead = 16;
    const std::uint32_t b = start[k], e = start[k + 1];
    for (std::uint32_t j = b; j < std::min(e, b + kAhead); ++j) {
      __builtin_prefetch(&groups[home_group(hashes[by_stretch[j]], mask)], 1);
    }
    for (std::uint32_t j = b; j < e; ++j) {
      if (j + kAhead < e)
        __builtin_prefetch(&groups[home_group(hashes[by_stretch[j + kAhead]], mask)], 1);
      const std::uint32_t i = by_stretch[j];
      if (!place(i, end, false)) slot_of[i] = kPutOff;
    }
  };
  if (stretches == 1) {
    place_stretch(0);
  } else {
    tbb::parallel_for(std::size_t{0}, stretches, place_stretch);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    if (slot_of[i] == kPutOff) {
      slot_of[i] = kNoSlot;
      place(i, 0, true);
    }
  }
  // Rows in batch order, a view equal to an earlier one taking its row. The row numbers and
  // arena offsets come first, from the views' lengths alone; then the texts are copied and the
  // rows written, each to its own place, by chunks in parallel for a big batch. The texts of a
  // chunk are fetched some views ahead of their copy, since the views' bytes lie anywhere.
  std::vector<std::uint32_t> text_at(n);
  std::size_t added = 0;
  std::uint64_t text_end = arena_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (equal_to[i] != kNone) {
      row_of[i] = row_of[equal_to[i]];
    } else {
      const TermView& v = views[i];
      row_of[i] = static_cast<std::uint32_t>(first_row + added++);
      text_at[i] = static_cast<std::uint32_t>(text_end);
      text_end += first_text(v).size() +
                  (v.kind == TermKind::Literal && v.language ? v.language->size() : 0);
    }
    ids[i] = term_id_from_row(row_of[i]);
  }
  InternedTerm* const new_rows = rows_.append_uninitialized(added);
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
      if (equal_to[i] != kNone) continue;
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
  // Batch numbers become row numbers.
  auto renumber = [&](std::size_t k) {
    for (std::uint32_t j = start[k]; j < start[k + 1]; ++j) {
      const std::uint32_t i = by_stretch[j];
      if (slot_of[i] != kNoSlot) groups[slot_of[i] / 16].rows[slot_of[i] % 16] = row_of[i];
    }
  };
  if (stretches == 1) {
    renumber(0);
  } else {
    tbb::parallel_for(std::size_t{0}, stretches, renumber);
  }
  index_.count += added;
  index_.growth_left -= added;
}

void TermTable::reindex() {
  if (index_.count == rows_.size() && !index_.groups.empty()) return;
  std::size_t group_count = 1;
  while (max_occupied(group_count) <= rows_.size()) group_count *= 2;
  rebuild_index(group_count);
}

TermTable::Interned TermTable::intern_literal_with_defaults(
    std::string_view lexical_form, std::optional<std::string_view> datatype,
    std::optional<std::string_view> language, std::optional<BaseDirection> direction) {
  // Interning the datatype may grow the arena; keep texts that borrow it valid.
  std::string lexical_copy, language_copy;
  const char* arena_begin = arena_.data();
  const char* arena_end = arena_begin + arena_.size();
  auto aliases = [&](std::string_view s) {
    return !s.empty() && std::greater_equal<>()(s.data(), arena_begin) &&
           std::less<>()(s.data(), arena_end);
  };
  if (aliases(lexical_form)) lexical_form = lexical_copy.assign(lexical_form);
  if (language && aliases(*language)) language = language_copy.assign(*language);
  std::string_view effective =
      effective_literal_datatype(datatype, language.has_value(), direction);
  std::string datatype_copy;
  if (aliases(effective)) effective = datatype_copy.assign(effective);
  TermId datatype_id = intern_iri(effective).id;
  return intern_literal(lexical_form, datatype_id, language, direction);
}

TermId TermTable::find(const TermView& term_in) const {
  if (rows_.empty()) return kNoTerm;
  TermView term = term_in;
  std::string lowered;
  if (term.kind == TermKind::Literal && term.language) {
    term.language = ascii_lower_language(*term.language, lowered);
  }
  Slot slot;
  std::int64_t found = probe(term, term_view_hash(term), &slot);
  return found < 0 ? kNoTerm : term_id_from_row(static_cast<std::uint64_t>(found));
}

const InternedTerm& TermTable::row(TermId id) const {
  if (!contains(id)) {
    fail("index out of bounds: the term table has " + std::to_string(rows_.size()) +
         " rows but the term id is " + std::to_string(id));
  }
  return rows_[id - 1];
}

TermView TermTable::get(TermId id) const { return row_view(arena(), row(id)); }

void TermTable::reserve(std::size_t terms, std::size_t arena_bytes) {
  rows_.reserve(rows_.size() + terms);
  arena_.reserve(arena_.size() + arena_bytes);
  std::size_t wanted = index_.count + terms;
  std::size_t group_count = std::max<std::size_t>(index_.groups.size(), 1);
  while (max_occupied(group_count) < wanted) group_count *= 2;
  if (group_count != index_.groups.size()) rebuild_index(group_count);
}

void TermTable::shrink_to_fit() {
  arena_.shrink_to_fit();
  rows_.shrink_to_fit();
}

TermTable TermTable::share() {
  TermTable shared;
  shared.arena_ = arena_.share();
  shared.rows_ = rows_.share();
  shared.index_.groups = index_.groups.share();
  shared.index_.count = index_.count;
  // Room left would let the next term be placed in the shared groups; without it, the next
  // term rebuilds the index first (the shared table has none either).
  index_.growth_left = 0;
  return shared;
}

std::size_t TermTable::memory_bytes() const {
  return arena_.capacity() + rows_.capacity() * sizeof(InternedTerm) +
         index_.groups.capacity() * sizeof(Group);
}

namespace internal {

namespace {

bool large_block(std::size_t bytes) { return bytes >= kHugePage; }

std::size_t huge_page_round(std::size_t bytes) {
  if (bytes > ~std::size_t{0} - kHugePage) throw std::bad_alloc();
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// A fresh mapping of `bytes` (whole huge pages) at a huge-page boundary.
void* map_huge_aligned(std::size_t bytes) {
  void* raw = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned != start) ::munmap(raw, aligned - start);
  const std::size_t tail = kHugePage - (aligned - start);
  if (tail != 0) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  void* memory = reinterpret_cast<void*>(aligned);
  // Only a request: without huge pages the memory is used as it is.
  base::advise_huge_pages(memory, bytes);
  return memory;
}

}  // namespace

std::size_t term_table_block_bytes(std::size_t bytes) {
  return large_block(bytes) ? huge_page_round(bytes) : bytes;
}

void* term_table_allocate(std::size_t bytes, std::size_t alignment) {
  if (large_block(bytes)) return map_huge_aligned(huge_page_round(bytes));
  return ::operator new(bytes, std::align_val_t(alignment));
}

void term_table_deallocate(void* memory, std::size_t bytes, std::size_t alignment) {
  if (large_block(bytes)) {
    ::munmap(memory, huge_page_round(bytes));
    return;
  }
  ::operator delete(memory, std::align_val_t(alignment));
}

void* term_table_reallocate(void* memory, std::size_t old_bytes, std::size_t new_bytes,
                            std::size_t alignment) {
  if (!large_block(old_bytes) || !large_block(new_bytes)) {
    void* moved = term_table_allocate(new_bytes, alignment);
    std::memcpy(moved, memory, std::min(old_bytes, new_bytes));
    term_table_deallocate(memory, old_bytes, alignment);
    return moved;
  }
  const std::size_t old_size = huge_page_round(old_bytes);
  const std::size_t new_size = huge_page_round(new_bytes);
  if (new_size == old_size) return memory;
  // In place when the address space after the block is free (always when shrinking).
  void* grown = ::mremap(memory, old_size, new_size, 0);
  if (grown != MAP_FAILED) {
    if (new_size > old_size) {
      base::advise_huge_pages(static_cast<char*>(grown) + old_size, new_size - old_size);
    }
    return grown;
  }
  // Otherwise the pages move to a fresh huge-page-aligned range, which the move replaces.
  void* target = map_huge_aligned(new_size);
  grown = ::mremap(memory, old_size, new_size, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (grown == MAP_FAILED) {
    ::munmap(target, new_size);
    throw std::bad_alloc();
  }
  return grown;
}

}  // namespace internal

}  // namespace korvan::rdf_core
