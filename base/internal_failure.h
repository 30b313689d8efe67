// The one exception type of korvan: a broken internal invariant.
//
// Ordinary failures are values (`std::expected`). An `InternalFailure` is thrown only when code
// finds that one of its own invariants no longer holds; it ends the current call and the Python
// calling frame turns it into the panic exception. It carries the full sentence that names the
// broken invariant. The type lives in the lowest layer so that every component raises the same
// type.
//
//   if (slot == nullptr) korvan::base::throw_internal_failure("a nested box is emptied ...");
#ifndef KORVAN_BASE_INTERNAL_FAILURE_H_
#define KORVAN_BASE_INTERNAL_FAILURE_H_

#include <exception>
#include <string>
#include <string_view>

namespace korvan::base {

class InternalFailure : public std::exception {
 public:
  explicit InternalFailure(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

// Throws an `InternalFailure` with `message`. Kept out of line so that the cold path costs the
// callers in hot loops only one call instruction.
[[noreturn]] void throw_internal_failure(std::string_view message);

}  // namespace korvan::base

#endif  // KORVAN_BASE_INTERNAL_FAILURE_H_
