// The one worker pool of the process: a oneTBB arena created on first use, sized from the CPUs
// the process may run on, and kept until the process ends.
//
// Native work entered from Python runs inside it (the calling frame does this when a body
// detaches from the interpreter), so every parallel pass below it shares the same workers.
// Passes never enter the arena themselves: they run on whatever arena they were called in,
// which lets a caller bound a pass with its own `tbb::task_arena` or `tbb::global_control`.
// They decide between a parallel and a sequential road with `several_threads()`.
//
//   auto result = base::run_on_workers([&] { return build_index(rows); });
//   if (base::several_threads() && rows.size() >= kParallelRows) { ... parallel pass ... }
#ifndef KORVAN_BASE_WORKER_POOL_H_
#define KORVAN_BASE_WORKER_POOL_H_

#include <optional>
#include <type_traits>
#include <utility>

namespace korvan::base {

// Threads a pass started on the calling thread may use: the concurrency of the arena the thread
// is in, capped by an active `tbb::global_control` limit on parallelism (which the arena's own
// figure does not reflect). At least 1.
int max_concurrency();

// Whether a pass started here can run on more than one thread.
inline bool several_threads() { return max_concurrency() > 1; }

namespace internal {
// Calls `call(context)` inside the worker arena. Exceptions thrown by `call` reach the caller.
void execute_in_worker_arena(void (*call)(void*), void* context);
}  // namespace internal

// Runs `fn()` inside the worker arena and returns its result. A thread already in the arena runs
// it directly. When every slot of the arena is busy, `fn` runs on one of the arena's own threads
// while the caller waits, so `fn` must not depend on the identity of the calling thread.
template <class Fn>
std::invoke_result_t<Fn&> run_on_workers(Fn&& fn) {
  using Result = std::invoke_result_t<Fn&>;
  static_assert(!std::is_reference_v<Result>, "run_on_workers returns results by value");
  using Callable = std::remove_reference_t<Fn>;
  if constexpr (std::is_void_v<Result>) {
    internal::execute_in_worker_arena([](void* context) { (*static_cast<Callable*>(context))(); },
                                      &fn);
  } else {
    struct Context {
      Callable& fn;
      std::optional<Result> result;
    } context{fn, std::nullopt};
    internal::execute_in_worker_arena(
        [](void* raw) {
          auto& c = *static_cast<Context*>(raw);
          c.result.emplace(c.fn());
        },
        &context);
    return std::move(*context.result);
  }
}

}  // namespace korvan::base

#endif  // KORVAN_BASE_WORKER_POOL_H_
