// The stack guard of the few evaluators that recurse: a cheap test, made before each nested
// step, of whether the calling thread's stack is close to its end.
//
// `stack_is_nearly_exhausted()` is true when fewer than `kStackReserveBytes` (131072) bytes of
// the current thread's stack remain below the caller's frame. The thread's stack bounds are read
// from the operating system once per thread and cached; each later test is one comparison. An
// evaluator that finds the stack nearly exhausted stops with an error instead of overflowing,
// and `stack_exhausted_message` words that error for the construct where it stopped.
//
//   if (lex::stack_is_nearly_exhausted()) {
//     return std::unexpected(EvalError::stack_exhausted(lex::stack_exhausted_message("UNION")));
//   }
#ifndef KORVAN_LEX_STACK_GUARD_H_
#define KORVAN_LEX_STACK_GUARD_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvan::lex {

// The stack kept in reserve below the deepest guarded frame.
inline constexpr size_t kStackReserveBytes = 131072;

// True when fewer than kStackReserveBytes bytes of the current thread's stack remain below the
// caller's frame. When the thread's bounds cannot be read, the answer is always false.
bool stack_is_nearly_exhausted();

// Bytes of the current thread's stack below the caller's frame, or nothing when the thread's
// bounds cannot be read.
std::optional<size_t> stack_bytes_remaining();

// "evaluation stack exhausted: the request's nesting exceeds what this host's stack can
// evaluate ({kind} needs more stack than this thread has left above its 131072-byte reserve);
// run it on a thread with a larger stack".
std::string stack_exhausted_message(std::string_view kind);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_STACK_GUARD_H_
