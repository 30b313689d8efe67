#include "base/huge_pages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace korvan::base {
namespace {

TEST(HugePagesTest, TouchWritesOneZeroPerPageAndNothingOutside) {
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kOffset = 100;  // an unaligned start
  for (const std::size_t bytes :
       {std::size_t{0}, std::size_t{1}, kPage + 1, 2 * kHugePageBytes + 5000}) {
    std::vector<unsigned char> memory(bytes + 2 * kOffset, 0xff);
    advise_huge_pages(memory.data() + kOffset, bytes);
    touch_pages_on_pool(memory.data() + kOffset, bytes);
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < memory.size(); ++i) {
      const bool inside = i >= kOffset && i < kOffset + bytes;
      const bool page_start = inside && (i - kOffset) % kPage == 0;
      ASSERT_EQ(memory[i], page_start ? 0 : 0xff) << "bytes " << bytes << " at " << i;
      zeros += page_start;
    }
    EXPECT_EQ(zeros, (bytes + kPage - 1) / kPage);
  }
}

}  // namespace
}  // namespace korvan::base
