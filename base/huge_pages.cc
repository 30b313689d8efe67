#include "base/huge_pages.h"

#include <oneapi/tbb/parallel_for.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace korvan::base {

void advise_huge_pages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  const auto first = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (first + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t end = (first + bytes) & ~(kHugePageBytes - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void touch_pages_on_pool(void* data, std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  char* const bytes_at = static_cast<char*>(data);
  const std::size_t stretches = (bytes + kHugePageBytes - 1) / kHugePageBytes;
  tbb::parallel_for(std::size_t{0}, stretches, [&](std::size_t k) {
    const std::size_t end = std::min(bytes, (k + 1) * kHugePageBytes);
    for (std::size_t at = k * kHugePageBytes; at < end; at += kPage) bytes_at[at] = 0;
  });
}

}  // namespace korvan::base
