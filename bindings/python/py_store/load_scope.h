// The counter that gives each load into a store its own blank-node scope.
//
// Scope 0 belongs to terms handed in from Python, so loads draw 1, 2, ... up to 4294967295.
// After the last scope the counter is exhausted and refuses further draws: wrapping around
// would hand a new document the scope of an earlier one and merge their blank nodes.
//
//   LoadScopeCounter counter;                 // next draw: 1
//   std::optional<uint32_t> scope = counter.draw();
#ifndef KORVAN_BINDINGS_PYTHON_PY_STORE_LOAD_SCOPE_H_
#define KORVAN_BINDINGS_PYTHON_PY_STORE_LOAD_SCOPE_H_

#include <cstdint>
#include <limits>
#include <optional>

namespace korvan::py {

class LoadScopeCounter {
 public:
  LoadScopeCounter() = default;
  // A counter whose next draw is `next` (0: exhausted).
  explicit LoadScopeCounter(uint32_t next) : next_(next) {}

  // The next scope, or none when every non-zero scope has been drawn.
  std::optional<uint32_t> draw() {
    if (next_ == 0) return std::nullopt;
    const uint32_t scope = next_;
    next_ = scope == std::numeric_limits<uint32_t>::max() ? 0 : scope + 1;
    return scope;
  }

 private:
  uint32_t next_ = 1;
};

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_LOAD_SCOPE_H_
