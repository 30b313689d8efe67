// Running a pass over a table by fixed blocks of rows on the worker pool.
//
// Blocks are fixed by the row count and the block size alone, never by the number of threads, so
// per-block figures combined in block order (counts, offsets, prefix sums) come out the same on
// any pool. A pass of a single block runs on the calling thread.
//
//   base::for_each_block(rows.size(), 1 << 16, [&](size_t begin, size_t end, size_t block) {
//     for (size_t i = begin; i < end; ++i) count[block] += keep(rows[i]);
//   });
#ifndef KORVAN_BASE_FOR_EACH_BLOCK_H_
#define KORVAN_BASE_FOR_EACH_BLOCK_H_

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>

namespace korvan::base {

// Calls `fn(begin, end, block)` for every block of `block_rows` consecutive items of `n`.
template <typename Fn>
void for_each_block(std::size_t n, std::size_t block_rows, Fn&& fn) {
  const std::size_t blocks = (n + block_rows - 1) / block_rows;
  if (blocks <= 1) {
    if (n > 0) fn(std::size_t{0}, n, std::size_t{0});
    return;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 1),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t block = range.begin(); block < range.end(); ++block) {
                        fn(block * block_rows, std::min(n, (block + 1) * block_rows), block);
                      }
                    });
}

}  // namespace korvan::base

#endif  // KORVAN_BASE_FOR_EACH_BLOCK_H_
