#include "base/worker_pool.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>

namespace korvan::base {
namespace {

tbb::task_arena& worker_arena() {
  // Never destroyed: work may still be entering it while static destructors run, and tearing
  // the pool down at exit only costs time.
  static tbb::task_arena* const arena = [] {
    auto* made = new tbb::task_arena(std::max(1, tbb::info::default_concurrency()));
    made->initialize();
    return made;
  }();
  return *arena;
}

}  // namespace

int max_concurrency() {
  const int arena = tbb::this_task_arena::max_concurrency();
  const std::size_t allowed =
      tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  return std::max(
      1, static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(arena), allowed)));
}

namespace internal {

void execute_in_worker_arena(void (*call)(void*), void* context) {
  worker_arena().execute([&] { call(context); });
}

}  // namespace internal
}  // namespace korvan::base
