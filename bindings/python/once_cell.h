// Once-only process-wide cells holding a Python object: type objects, exception types and
// other values built on first use and kept for the life of the process.
//
// The first thread to need the value builds it while attached; a thread that finds the cell
// being filled by another thread detaches from the interpreter while it waits (so the filling
// thread can take the interpreter), then re-attaches. A failed build leaves the cell empty, so
// a later call tries again.
//
//   OnceObject cell;
//   PyResult<PyObject*> type = cell.get_or_init([] { return make_type(); });
#ifndef KORVAN_BINDINGS_PYTHON_ONCE_CELL_H_
#define KORVAN_BINDINGS_PYTHON_ONCE_CELL_H_

#include <Python.h>

#include <atomic>
#include <utility>

#include "bindings/python/frame.h"
#include "bindings/python/py_error.h"

namespace korvan::py {

class OnceObject {
 public:
  constexpr OnceObject() = default;
  OnceObject(const OnceObject&) = delete;
  OnceObject& operator=(const OnceObject&) = delete;

  // The value once built, else nullptr. Borrowed: the cell keeps its reference forever.
  PyObject* get_if_ready() const noexcept {
    return state_.load(std::memory_order_acquire) == kReady ? value_.load(std::memory_order_relaxed)
                                                            : nullptr;
  }

  // The value, building it with `make` (returning a new reference) on first use. Returns a
  // borrowed reference.
  template <class Make>
  [[nodiscard]] PyResult<PyObject*> get_or_init(Make&& make) {
    for (;;) {
      int state = state_.load(std::memory_order_acquire);
      if (state == kReady) return value_.load(std::memory_order_relaxed);
      if (state == kEmpty &&
          state_.compare_exchange_strong(state, kFilling, std::memory_order_acq_rel)) {
        owner_.store(PyThread_get_thread_ident(), std::memory_order_relaxed);
        PyResult<PyObject*> made = fill(std::forward<Make>(make));
        return made;
      }
      if (state == kFilling) {
        if (owner_.load(std::memory_order_relaxed) == PyThread_get_thread_ident()) {
          throw_internal_failure("a once-only cell was needed while it was being filled");
        }
        Detached detached;
        state_.wait(kFilling, std::memory_order_acquire);
      }
    }
  }

 private:
  static constexpr int kEmpty = 0;
  static constexpr int kFilling = 1;
  static constexpr int kReady = 2;

  template <class Make>
  [[nodiscard]] PyResult<PyObject*> fill(Make&& make) {
    PyResult<PyObject*> made = nullptr;
    try {
      made = std::forward<Make>(make)();
    } catch (...) {
      reset();
      throw;
    }
    if (!made) {
      reset();
      return made;
    }
    value_.store(*made, std::memory_order_relaxed);
    owner_.store(0, std::memory_order_relaxed);
    state_.store(kReady, std::memory_order_release);
    state_.notify_all();
    return made;
  }

  void reset() noexcept {
    owner_.store(0, std::memory_order_relaxed);
    state_.store(kEmpty, std::memory_order_release);
    state_.notify_all();
  }

  std::atomic<int> state_{kEmpty};
  std::atomic<PyObject*> value_{nullptr};
  std::atomic<unsigned long> owner_{0};
};

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_ONCE_CELL_H_
