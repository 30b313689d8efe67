// Huge pages for large blocks of memory, and faulting a fresh block in on the worker pool.
//
// A large array that is read at random (permutations, hash slots, row tables) misses the
// address-translation cache far less when backed by 2 MiB pages, and a fresh block that is about
// to be filled faults once per huge page rather than once per 4 KiB page. Both helpers are only
// requests to the kernel: the memory and its contents are the same with or without them.
//
//   std::vector<Row> rows;
//   rows.reserve(n);
//   base::advise_huge_pages(rows.data(), n * sizeof(Row));
//   if (base::several_threads()) base::touch_pages_on_pool(rows.data(), n * sizeof(Row));
#ifndef KORVAN_BASE_HUGE_PAGES_H_
#define KORVAN_BASE_HUGE_PAGES_H_

#include <cstddef>

namespace korvan::base {

// The size of one huge page.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Asks for huge pages behind the whole huge pages inside `bytes` bytes at `data`; the partial
// pages at either end are left as they are.
void advise_huge_pages(void* data, std::size_t bytes);

// Writes a zero byte into every 4 KiB page of `bytes` bytes at `data`, one huge page's worth per
// task on the worker pool, so that the pages fault in on many threads at once. For fresh memory
// whose contents are not yet set.
void touch_pages_on_pool(void* data, std::size_t bytes);

}  // namespace korvan::base

#endif  // KORVAN_BASE_HUGE_PAGES_H_
