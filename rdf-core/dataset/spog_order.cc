#include "rdf-core/dataset/spog_order.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <bit>
#include <cstring>

namespace korvan::rdf_core {
namespace {

// The widest digit of a pass: 4096 places written at once stay within the caches.
constexpr int kDigitBits = 12;
// Rows one task spreads; the blocks are fixed by the input alone, so where a row lands never
// depends on how the blocks are shared out.
constexpr size_t kBlockRows = size_t{1} << 16;
// At most this many blocks: each keeps a count per bucket.
constexpr size_t kMaxBlocks = 128;

[[noreturn]] void subject_outside() {
  base::throw_internal_failure("a copied row's subject is an id of its table");
}

// Whether `a` sorts before `b`, two rows of one subject: by predicate and object as one number,
// then by graph.
inline bool before_in_run(const QuadRow& a, const QuadRow& b) {
  const uint64_t ka = uint64_t{a.p} << 32 | a.o;
  const uint64_t kb = uint64_t{b.p} << 32 | b.o;
  return ka < kb || (ka == kb && a.g < b.g);
}

// Sorts every run of rows with one subject (the rows are grouped by subject already). Runs are
// mostly a handful of rows: those are sorted by insertion.
void sort_subject_runs(QuadRow* rows, size_t n) {
  constexpr size_t kInsertionRun = 24;
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && rows[j].s == rows[i].s) ++j;
    if (j - i > kInsertionRun) {
      std::sort(rows + i, rows + j, before_in_run);
    } else {
      for (size_t k = i + 1; k < j; ++k) {
        const QuadRow moving = rows[k];
        size_t at = k;
        while (at > i && before_in_run(moving, rows[at - 1])) {
          rows[at] = rows[at - 1];
          --at;
        }
        rows[at] = moving;
      }
    }
    i = j;
  }
}

// Stable radix passes over subject bits [0, bits) of the n rows of `a`, moving them between `a`
// and `b`; answers the array that holds them grouped by those bits in the end. A pass whose digit
// is the same for every row is skipped.
QuadRow* radix_low_bits(QuadRow* a, QuadRow* b, size_t n, int bits, std::vector<size_t>& count) {
  if (bits <= 0 || n < 2) return a;
  const int passes = (bits + kDigitBits - 1) / kDigitBits;
  const int width = (bits + passes - 1) / passes;
  const size_t buckets = size_t{1} << width;
  const uint32_t mask = static_cast<uint32_t>(buckets - 1);
  count.assign(static_cast<size_t>(passes) * buckets, 0);
  for (size_t i = 0; i < n; ++i) {
    for (int k = 0; k < passes; ++k) ++count[k * buckets + ((a[i].s >> (k * width)) & mask)];
  }
  QuadRow* src = a;
  QuadRow* dst = b;
  for (int k = 0; k < passes; ++k) {
    size_t* c = &count[k * buckets];
    const int shift = k * width;
    if (c[(src[0].s >> shift) & mask] == n) continue;
    size_t sum = 0;
    for (size_t d = 0; d < buckets; ++d) {
      const size_t here = c[d];
      c[d] = sum;
      sum += here;
    }
    for (size_t i = 0; i < n; ++i) dst[c[(src[i].s >> shift) & mask]++] = src[i];
    std::swap(src, dst);
  }
  return src;
}

// Sorts the n rows of `from`, leaving them in `from` (`in_to` false) or in `to` (`in_to` true);
// the other array is overwritten. First every row moves from `from` to `to` by the leading
// subject bits, in blocks of rows counted and spread in parallel; then each bucket is finished on
// its own: radix passes over the remaining subject bits between its two ranges, then its subject
// runs sorted, and a copy when it ended on the other side.
void sort_rows(QuadRow* from, QuadRow* to, size_t n, uint32_t max_id, bool in_to) {
  if (n == 0) return;
  const int bits = std::max(1, static_cast<int>(std::bit_width(max_id)));
  const int top = std::min(bits, kDigitBits);
  const int shift = bits - top;
  const size_t buckets = size_t{1} << top;
  const size_t block_rows = std::max(kBlockRows, (n + kMaxBlocks - 1) / kMaxBlocks);
  const size_t blocks = (n + block_rows - 1) / block_rows;
  // place[block * buckets + d]: rows of block `block` with leading digit d, then where the
  // block's first such row goes.
  std::vector<size_t> place(blocks * buckets, 0);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks, 1), [&](const auto& range) {
    for (size_t block = range.begin(); block < range.end(); ++block) {
      size_t* c = &place[block * buckets];
      const size_t end = std::min(n, (block + 1) * block_rows);
      for (size_t i = block * block_rows; i < end; ++i) {
        const uint32_t s = from[i].s;
        if (s == 0 || s > max_id) subject_outside();
        ++c[s >> shift];
      }
    }
  });
  // Bucket d starts at start[d]; within it the blocks follow each other in order, so the spread
  // is stable.
  std::vector<size_t> start(buckets + 1, 0);
  for (size_t d = 0; d < buckets; ++d) {
    size_t sum = start[d];
    for (size_t block = 0; block < blocks; ++block) {
      const size_t here = place[block * buckets + d];
      place[block * buckets + d] = sum;
      sum += here;
    }
    start[d + 1] = sum;
  }
  tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks, 1), [&](const auto& range) {
    for (size_t block = range.begin(); block < range.end(); ++block) {
      size_t* c = &place[block * buckets];
      const size_t end = std::min(n, (block + 1) * block_rows);
      for (size_t i = block * block_rows; i < end; ++i) to[c[from[i].s >> shift]++] = from[i];
    }
  });
  std::vector<size_t>().swap(place);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, buckets, 16), [&](const auto& range) {
    std::vector<size_t> count;
    for (size_t d = range.begin(); d < range.end(); ++d) {
      const size_t first = start[d];
      const size_t len = start[d + 1] - first;
      if (len == 0) continue;
      QuadRow* done = radix_low_bits(to + first, from + first, len, shift, count);
      sort_subject_runs(done, len);
      QuadRow* wanted = (in_to ? to : from) + first;
      if (done != wanted) std::memcpy(wanted, done, len * sizeof(QuadRow));
    }
  });
}

}  // namespace

void sort_in_spog_order(std::span<QuadRow> rows, std::span<QuadRow> scratch, uint32_t max_id) {
  if (scratch.size() < rows.size()) {
    base::throw_internal_failure("a radix sort's scratch holds its rows");
  }
  sort_rows(rows.data(), scratch.data(), rows.size(), max_id, false);
}

void sort_in_spog_order_into(std::span<QuadRow> from, std::span<QuadRow> to, uint32_t max_id) {
  if (to.size() != from.size()) {
    base::throw_internal_failure("a radix sort's target holds exactly its rows");
  }
  sort_rows(from.data(), to.data(), from.size(), max_id, true);
}

}  // namespace korvan::rdf_core
