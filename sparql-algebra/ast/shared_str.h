// `SharedStr`: the immutable, reference-counted text of every name and literal in the algebra.
//
// Every identifier and piece of text in an algebra tree (IRIs, variable names, blank-node labels,
// lexical forms, datatype IRIs, language tags) is a `SharedStr`. Copying one takes a reference;
// the bytes are written once, when the string is made, and freed when the last reference goes.
// Two strings are equal when their bytes are equal, whether or not they share storage; a string
// compared with itself is settled by its storage alone. Reference counts are atomic, so copies
// made and released on different threads share storage safely.
//
//   SharedStr iri("http://example.org/p");
//   SharedStr again = iri;             // same storage, one more reference
//   iri == SharedStr("http://example.org/p");  // true: equal bytes
//   std::string_view text = iri.view();
#ifndef KORVAN_SPARQL_ALGEBRA_AST_SHARED_STR_H_
#define KORVAN_SPARQL_ALGEBRA_AST_SHARED_STR_H_

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvan::sparql_algebra {

class SharedStr {
 public:
  // The empty string; it holds no storage.
  SharedStr() noexcept = default;
  explicit SharedStr(std::string_view text);

  SharedStr(const SharedStr& other) noexcept : rep_(other.rep_) { retain(); }
  SharedStr(SharedStr&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
  SharedStr& operator=(const SharedStr& other) noexcept {
    SharedStr copy(other);
    swap(copy);
    return *this;
  }
  SharedStr& operator=(SharedStr&& other) noexcept {
    SharedStr moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~SharedStr() { release(); }

  void swap(SharedStr& other) noexcept { std::swap(rep_, other.rep_); }

  std::string_view view() const noexcept {
    return rep_ == nullptr ? std::string_view() : std::string_view(rep_->bytes, rep_->size);
  }
  operator std::string_view() const noexcept { return view(); }
  const char* data() const noexcept { return rep_ == nullptr ? "" : rep_->bytes; }
  size_t size() const noexcept { return rep_ == nullptr ? 0 : rep_->size; }
  bool empty() const noexcept { return size() == 0; }
  std::string str() const { return std::string(view()); }

  // True when both strings refer to the same storage (two empty strings share none).
  bool same_storage(const SharedStr& other) const noexcept {
    return rep_ != nullptr && rep_ == other.rep_;
  }
  // The number of references to this string's storage (0 for the empty string).
  uint64_t use_count() const noexcept {
    return rep_ == nullptr ? 0 : rep_->refs.load(std::memory_order_relaxed);
  }

  friend bool operator==(const SharedStr& a, const SharedStr& b) noexcept {
    return a.rep_ == b.rep_ || a.view() == b.view();
  }
  friend bool operator==(const SharedStr& a, std::string_view b) noexcept { return a.view() == b; }
  // Byte order.
  friend std::strong_ordering operator<=>(const SharedStr& a, const SharedStr& b) noexcept {
    return a.view() <=> b.view();
  }

 private:
  struct Rep {
    std::atomic<uint64_t> refs;
    size_t size;
    char bytes[1];  // `size` bytes and a terminating NUL
  };

  void retain() noexcept {
    if (rep_ != nullptr) rep_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept;

  Rep* rep_ = nullptr;
};

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_AST_SHARED_STR_H_
