// The borrow flag of a native-backed Python object whose value may be changed.
//
// A signed word: 0 when free, n > 0 while n readers share the value, -1 while one caller holds
// it exclusively. Taking a borrow never waits: a conflict is reported at once, so a change to
// an object while another thread reads it fails instead of blocking. The flag is changed only
// by atomic operations, because the module runs without the interpreter's global lock.
//
//   SharedBorrow read(flag);
//   if (!read) return conflict_error(read.conflict());  // "Already mutably borrowed"
//
// This header uses no Python API; the frame turns a conflict into RuntimeError.
#ifndef KORVAN_BINDINGS_PYTHON_BORROW_FLAG_H_
#define KORVAN_BINDINGS_PYTHON_BORROW_FLAG_H_

#include <atomic>
#include <cstdint>

namespace korvan::py {

enum class BorrowConflict {
  kNone,
  kMutablyBorrowed,  // a shared borrow met an exclusive holder: "Already mutably borrowed"
  kBorrowed,         // an exclusive borrow met any holder: "Already borrowed"
};

// The message of a conflict, as the RuntimeError shows it.
constexpr const char* borrow_conflict_message(BorrowConflict conflict) {
  return conflict == BorrowConflict::kBorrowed ? "Already borrowed" : "Already mutably borrowed";
}

class BorrowFlag {
 public:
  static constexpr intptr_t kExclusive = -1;

  // Adds one reader unless the flag is held exclusively.
  bool try_share() noexcept {
    intptr_t current = state_.load(std::memory_order_relaxed);
    while (current != kExclusive) {
      if (state_.compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        return true;
      }
    }
    return false;
  }
  void unshare() noexcept { state_.fetch_sub(1, std::memory_order_release); }

  // Changes the flag from free to exclusive.
  bool try_exclusive() noexcept {
    intptr_t expected = 0;
    return state_.compare_exchange_strong(expected, kExclusive, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }
  void unexclusive() noexcept { state_.store(0, std::memory_order_release); }

  intptr_t load() const noexcept { return state_.load(std::memory_order_acquire); }

 private:
  std::atomic<intptr_t> state_{0};
};

// A shared borrow held for one body run; released when it goes out of scope.
class SharedBorrow {
 public:
  explicit SharedBorrow(BorrowFlag& flag) noexcept : flag_(flag.try_share() ? &flag : nullptr) {}
  SharedBorrow(SharedBorrow&& other) noexcept : flag_(other.flag_) { other.flag_ = nullptr; }
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;
  SharedBorrow& operator=(SharedBorrow&&) = delete;
  ~SharedBorrow() {
    if (flag_ != nullptr) flag_->unshare();
  }
  explicit operator bool() const noexcept { return flag_ != nullptr; }
  BorrowConflict conflict() const noexcept {
    return flag_ != nullptr ? BorrowConflict::kNone : BorrowConflict::kMutablyBorrowed;
  }

 private:
  BorrowFlag* flag_;
};

// An exclusive borrow held for one body run; released when it goes out of scope.
class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(BorrowFlag& flag) noexcept
      : flag_(flag.try_exclusive() ? &flag : nullptr) {}
  ExclusiveBorrow(ExclusiveBorrow&& other) noexcept : flag_(other.flag_) { other.flag_ = nullptr; }
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(ExclusiveBorrow&&) = delete;
  ~ExclusiveBorrow() {
    if (flag_ != nullptr) flag_->unexclusive();
  }
  explicit operator bool() const noexcept { return flag_ != nullptr; }
  BorrowConflict conflict() const noexcept {
    return flag_ != nullptr ? BorrowConflict::kNone : BorrowConflict::kBorrowed;
  }

 private:
  BorrowFlag* flag_;
};

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_BORROW_FLAG_H_
