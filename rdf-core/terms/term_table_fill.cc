// Filling a term table with many known-distinct rows at once on the worker pool.
//
// A bulk copy (a checkpoint's snapshot) knows every row of the new table before it writes one:
// the texts' sizes give each row its arena offset by a prefix sum, so blocks of rows are written
// by separate threads straight into their final places, each thread also being the first to touch
// its pages. `reindex` then places the index on the pool as well, by stretches of groups.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "base/for_each_block.h"
#include "base/internal_failure.h"
#include "base/narrow.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {
namespace {

// Below this many rows a table is filled and indexed on the calling thread.
constexpr std::size_t kParallelRows = std::size_t{1} << 15;
// Rows one task writes. Blocks are fixed by the row count alone, so every row's offset is the
// same whatever the number of threads.
constexpr std::size_t kFillBlock = std::size_t{1} << 13;
// Rows fetched ahead of their copy or placement.
constexpr std::size_t kAhead = 16;

using base::for_each_block;

// The row a copy of `w` takes at row position `at` (0-based) of the new table, its text offsets
// still those of its source arena of `texts_size` bytes: the words `append_unique_row` writes
// (unused words 0, the direction byte normalized). `bytes` receives the arena bytes it takes.
// False for a row `append_unique_row` refuses.
bool prepare_row(const std::uint32_t* w, std::size_t at, std::size_t texts_size, InternedTerm& out,
                 std::uint64_t& bytes) {
  auto names_earlier_row = [&](std::uint32_t id) { return id != 0 && id <= at; };
  std::uint64_t first = 0, first_len = 0, second = 0, second_len = 0;
  out = InternedTerm{};
  std::uint32_t* o = out.w;
  o[0] = w[0];
  switch (w[0]) {
    case InternedTerm::kTagIri:
    case InternedTerm::kTagBlank:
      first = w[1], first_len = w[2];
      o[1] = w[1];
      o[2] = w[2];
      if (w[0] == InternedTerm::kTagBlank) o[3] = w[3];
      break;
    case InternedTerm::kTagLangLiteral:
      second = w[1], second_len = w[2];
      o[1] = w[1];
      o[2] = w[2];
      [[fallthrough]];
    case InternedTerm::kTagLiteral: {
      first = w[4], first_len = w[5];
      if (!names_earlier_row(w[3])) return false;
      o[3] = w[3];
      o[4] = w[4];
      o[5] = w[5];
      const std::uint8_t direction = static_cast<std::uint8_t>(w[6]);
      o[6] = direction <= 1 ? direction : direction_byte(std::nullopt);
      break;
    }
    case InternedTerm::kTagTriple:
      if (!names_earlier_row(w[1]) || !names_earlier_row(w[2]) || !names_earlier_row(w[3])) {
        return false;
      }
      o[1] = w[1], o[2] = w[2], o[3] = w[3];
      break;
    default:
      return false;
  }
  if (first + first_len > texts_size || second + second_len > texts_size) return false;
  bytes = first_len + second_len;
  return true;
}

}  // namespace

void TermTable::fill_unique_rows(std::size_t count, const FillSource& source, TermTable* texts_of) {
  if (!rows_.empty() || !arena_.empty()) {
    base::throw_internal_failure("a bulk fill starts from an empty table");
  }
  if (texts_of != nullptr && count >= kParallelRows && count < kU32Max) {
    fill_rows_over(count, source, *texts_of);
    return;
  }
  // Rows one by one: small tables, and tables at a limit, which `append_unique_row` reports at
  // the row that passes it.
  auto one_by_one = [&] {
    try {
      for (std::size_t i = 0; i < count; ++i) append_unique_row(source.row(i), source.texts(i));
    } catch (...) {
      *this = TermTable();
      throw;
    }
  };
  if (count < kParallelRows || count >= kU32Max) {
    one_by_one();
    return;
  }
  try {
    // 1. Every row in place with its source offsets, and the arena bytes of each block.
    rows_.grow_uninitialized(count);
    const std::size_t blocks = (count + kFillBlock - 1) / kFillBlock;
    std::vector<std::uint64_t> start(blocks + 1, 0);
    std::atomic<bool> refused{false};
    InternedTerm* const rows = rows_.data();
    for_each_block(count, kFillBlock, [&](std::size_t begin, std::size_t end, std::size_t block) {
      std::uint64_t bytes = 0;
      for (std::size_t i = begin; i < end; ++i) {
        if (i + kAhead < end) source.prefetch(i + kAhead);
        std::uint64_t here = 0;
        if (!prepare_row(source.row(i).w, i, source.texts(i).size(), rows[i], here)) {
          refused.store(true, std::memory_order_relaxed);
        }
        bytes += here;
      }
      start[block + 1] = bytes;
    });
    for (std::size_t block = 0; block < blocks; ++block) start[block + 1] += start[block];
    if (refused.load() || start[blocks] > kU32Max) {
      // The one-by-one copy fails at the row the sequence of appends fails at.
      *this = TermTable();
      one_by_one();
      return;
    }
    source.rows_read();
    // 2. The texts, each block from its offset on, the rows' offsets made arena offsets.
    arena_.grow_uninitialized(static_cast<std::size_t>(start[blocks]));
    char* const arena = arena_.data();
    auto text_start = [&](const InternedTerm& row) {
      return row.w[0] <= InternedTerm::kTagLangLiteral ? row.w[4] : row.w[1];
    };
    for_each_block(count, kFillBlock, [&](std::size_t begin, std::size_t end, std::size_t block) {
      std::uint32_t at = base::to_u32_or_fail(start[block], "term arena exceeds u32::MAX bytes");
      for (std::size_t i = begin; i < end; ++i) {
        if (i + kAhead < end && rows[i + kAhead].w[0] != InternedTerm::kTagTriple) {
          __builtin_prefetch(source.texts(i + kAhead).data() + text_start(rows[i + kAhead]));
        }
        InternedTerm& row = rows[i];
        std::uint32_t* w = row.w;
        if (w[0] == InternedTerm::kTagTriple) continue;
        const char* texts = source.texts(i).data();
        if (w[0] <= InternedTerm::kTagLangLiteral) {
          std::memcpy(arena + at, texts + w[4], w[5]);
          w[4] = at;
          at += w[5];
          if (w[0] == InternedTerm::kTagLangLiteral) {
            std::memcpy(arena + at, texts + w[1], w[2]);
            w[1] = at;
            at += w[2];
          }
        } else {
          std::memcpy(arena + at, texts + w[1], w[2]);
          w[1] = at;
          at += w[2];
        }
      }
    });
  } catch (...) {
    *this = TermTable();
    throw;
  }
}

void TermTable::fill_rows_over(std::size_t count, const FillSource& source, TermTable& texts_of) {
  const std::string_view texts = texts_of.arena();
  try {
    rows_.grow_uninitialized(count);
    std::atomic<bool> refused{false};
    InternedTerm* const rows = rows_.data();
    for_each_block(count, kFillBlock, [&](std::size_t begin, std::size_t end, std::size_t) {
      for (std::size_t i = begin; i < end; ++i) {
        if (i + kAhead < end) source.prefetch(i + kAhead);
        std::uint64_t bytes = 0;
        const std::string_view own = source.texts(i);
        if (own.data() != texts.data() || own.size() != texts.size() ||
            !prepare_row(source.row(i).w, i, texts.size(), rows[i], bytes)) {
          refused.store(true, std::memory_order_relaxed);
        }
      }
    });
    if (refused.load()) {
      base::throw_internal_failure(
          "broken invariant: a row filled over a shared arena is a well-formed row of its texts");
    }
    arena_ = texts_of.arena_.share();
  } catch (...) {
    *this = TermTable();
    throw;
  }
}

}  // namespace korvan::rdf_core
