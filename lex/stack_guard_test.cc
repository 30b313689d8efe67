#include "lex/stack_guard.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>

namespace korvan::lex {
namespace {

// Recurses, using about 1 KiB of stack per level, until the guard fires; returns the depth.
__attribute__((noinline)) size_t descend(size_t depth) {
  volatile char frame[1024];
  std::memset(const_cast<char*>(frame), static_cast<int>(depth), sizeof frame);
  if (stack_is_nearly_exhausted()) return depth;
  size_t reached = descend(depth + 1);
  return reached + (frame[depth % sizeof frame] & 0);  // keeps the call out of tail position
}

struct DeepRun {
  size_t depth = 0;
  std::optional<size_t> remaining_at_start;
  bool exhausted_at_start = true;
};

void* run_deep(void* arg) {
  auto* run = static_cast<DeepRun*>(arg);
  run->remaining_at_start = stack_bytes_remaining();
  run->exhausted_at_start = stack_is_nearly_exhausted();
  run->depth = descend(0);
  return nullptr;
}

DeepRun run_on_thread(size_t stack_size) {
  DeepRun run;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  EXPECT_EQ(pthread_create(&thread, &attr, run_deep, &run), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return run;
}

TEST(StackGuard, DeepRecursionOnASmallStackStopsBeforeTheReserve) {
  for (size_t stack_size : {size_t{512} * 1024, size_t{2} * 1024 * 1024}) {
    DeepRun run = run_on_thread(stack_size);
    ASSERT_TRUE(run.remaining_at_start.has_value());
    EXPECT_FALSE(run.exhausted_at_start);
    EXPECT_LE(*run.remaining_at_start, stack_size);
    // The recursion used nearly all of the stack above the reserve, about 1 KiB per level.
    const size_t usable = (stack_size - kStackReserveBytes) / 1024;
    EXPECT_GT(run.depth, usable / 2) << stack_size;
    EXPECT_LE(run.depth, usable) << stack_size;
  }
}

TEST(StackGuard, MainThreadHasRoom) { EXPECT_FALSE(stack_is_nearly_exhausted()); }

TEST(StackGuard, MessageNamesTheKind) {
  EXPECT_EQ(stack_exhausted_message("UNION"),
            "evaluation stack exhausted: the request's nesting exceeds what this host's stack can "
            "evaluate (UNION needs more stack than this thread has left above its 131072-byte "
            "reserve); run it on a thread with a larger stack");
}

}  // namespace
}  // namespace korvan::lex
