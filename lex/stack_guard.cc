// Stack bounds per thread through pthread_getattr_np; see stack_guard.h.
#include "lex/stack_guard.h"

#include <pthread.h>

#include <cstdint>

#include "lex/text/text_format.h"

namespace korvan::lex {
namespace {

// The lowest address of the current thread's stack (the stack grows downwards), read once per
// thread; 0 when the bounds could not be read.
struct ThreadStackBounds {
  uintptr_t low = 0;
  bool read = false;
};

thread_local ThreadStackBounds t_bounds;

uintptr_t thread_stack_low() {
  if (!t_bounds.read) {
    t_bounds.read = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
        t_bounds.low = reinterpret_cast<uintptr_t>(addr);
      }
      pthread_attr_destroy(&attr);
    }
  }
  return t_bounds.low;
}

}  // namespace

// Not inlined, so that the frame address measured is that of a frame below the caller's.
__attribute__((noinline)) std::optional<size_t> stack_bytes_remaining() {
  const uintptr_t low = thread_stack_low();
  if (low == 0) return std::nullopt;
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here > low ? here - low : 0;
}

bool stack_is_nearly_exhausted() {
  std::optional<size_t> remaining = stack_bytes_remaining();
  return remaining.has_value() && *remaining < kStackReserveBytes;
}

std::string stack_exhausted_message(std::string_view kind) {
  return str_cat(
      "evaluation stack exhausted: the request's nesting exceeds what this host's stack can "
      "evaluate (",
      kind, " needs more stack than this thread has left above its 131072-byte reserve); run it ",
      "on a thread with a larger stack");
}

}  // namespace korvan::lex
