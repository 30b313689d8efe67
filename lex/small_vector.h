// A growable array that keeps its first N elements inside the value itself.
//
// `SmallVector<T, N>` behaves as a growable array (push, pop, length, element access) but holds
// up to N elements inline and moves to one heap block only when it outgrows them, so the common
// small case allocates nothing: solution rows, short planning lists and the work stacks of
// explicit-stack walks.
//
//   korvan::lex::SmallVector<uint64_t, 4> row;
//   row.push_back(7);                       // inline
//   row.small_vec_reserve(10, true);        // heap block of capacity 16
//
// Growth: a push at full capacity reserves one more element rounded up to a power of two (a full
// inline row of 4 moves to a heap block of 8). A capacity whose element count or byte size cannot
// be represented is a broken invariant and throws `InternalFailure` ("capacity overflow"), with
// the vector left unchanged. Allocation failure throws std::bad_alloc.
#ifndef KORVAN_LEX_SMALL_VECTOR_H_
#define KORVAN_LEX_SMALL_VECTOR_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "base/internal_failure.h"

namespace korvan::lex {

inline constexpr const char* kCapacityOverflowSentence = "capacity overflow";

template <class T, size_t N>
class SmallVector {
  static_assert(N > 0, "a small vector keeps at least one element inline");

 public:
  using value_type = T;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  static constexpr size_t kInlineCapacity = N;

  SmallVector() noexcept : data_(inline_data()) {}
  SmallVector(std::initializer_list<T> init) : SmallVector() { append(init.begin(), init.end()); }
  SmallVector(size_t count, const T& value) : SmallVector() { append(count, value); }
  template <std::input_iterator It>
  SmallVector(It first, It last) : SmallVector() {
    append(first, last);
  }

  SmallVector(const SmallVector& o) : SmallVector() { append(o.begin(), o.end()); }
  SmallVector(SmallVector&& o) noexcept(std::is_nothrow_move_constructible_v<T>) : SmallVector() {
    take(o);
  }
  SmallVector& operator=(const SmallVector& o) {
    if (this != &o) {
      clear();
      append(o.begin(), o.end());
    }
    return *this;
  }
  SmallVector& operator=(SmallVector&& o) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this != &o) {
      clear();
      release_heap();
      take(o);
    }
    return *this;
  }
  ~SmallVector() {
    std::destroy_n(data_, size_);
    release_heap();
  }

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  size_t capacity() const noexcept { return capacity_; }
  // True while the elements live inside the value.
  bool is_inline() const noexcept { return data_ == inline_data(); }

  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  T& operator[](size_t i) noexcept { return data_[i]; }
  const T& operator[](size_t i) const noexcept { return data_[i]; }
  T& front() noexcept { return data_[0]; }
  const T& front() const noexcept { return data_[0]; }
  T& back() noexcept { return data_[size_ - 1]; }
  const T& back() const noexcept { return data_[size_ - 1]; }

  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }

  // Makes room for `additional` more elements. The wanted capacity is size() + additional,
  // raised to the next power of two when `to_power_of_two` is set (0 and 1 stay, and a power of
  // two that would overflow leaves the wanted capacity as it is).
  void small_vec_reserve(size_t additional, bool to_power_of_two) {
    size_t wanted;
    if (__builtin_add_overflow(size_, additional, &wanted)) {
      base::throw_internal_failure(kCapacityOverflowSentence);
    }
    if (to_power_of_two && wanted > 1 && !std::has_single_bit(wanted)) {
      int shift = std::numeric_limits<size_t>::digits - std::countl_zero(wanted);
      if (shift < std::numeric_limits<size_t>::digits) wanted = size_t{1} << shift;
    }
    if (wanted <= capacity_) return;
    reallocate(wanted);
  }
  // Standard-style reserve: room for `total` elements in all.
  void reserve(size_t total) {
    if (total > capacity_) reallocate(total);
  }
  // Moves the elements back inline when they fit there, else trims the heap block to the length.
  void shrink_to_fit() {
    if (!is_inline() && size_ < capacity_) reallocate(std::max(size_, N));
  }

  void push_back(const T& v) { emplace_back(v); }
  void push_back(T&& v) { emplace_back(std::move(v)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) {
      // Build the element first: the arguments may refer to an element of this vector.
      T value(std::forward<Args>(args)...);
      small_vec_reserve(1, true);
      ::new (static_cast<void*>(data_ + size_)) T(std::move(value));
    } else {
      ::new (static_cast<void*>(data_ + size_)) T(std::forward<Args>(args)...);
    }
    return data_[size_++];
  }
  void pop_back() noexcept { data_[--size_].~T(); }

  // Appends `count` copies of `value`.
  void append(size_t count, const T& value) {
    if (count > capacity_ - size_) {
      T copy(value);
      small_vec_reserve(count, true);
      std::uninitialized_fill_n(data_ + size_, count, copy);
    } else {
      std::uninitialized_fill_n(data_ + size_, count, value);
    }
    size_ += count;
  }
  template <std::input_iterator It>
  void append(It first, It last) {
    if constexpr (std::forward_iterator<It>) {
      size_t count = static_cast<size_t>(std::distance(first, last));
      if (count > capacity_ - size_) small_vec_reserve(count, false);
      std::uninitialized_copy(first, last, data_ + size_);
      size_ += count;
    } else {
      for (; first != last; ++first) emplace_back(*first);
    }
  }

  void resize(size_t n) {
    if (n < size_) {
      std::destroy(data_ + n, data_ + size_);
    } else if (n > size_) {
      reserve(n);
      std::uninitialized_value_construct(data_ + size_, data_ + n);
    }
    size_ = n;
  }
  void resize(size_t n, const T& value) {
    if (n < size_) {
      std::destroy(data_ + n, data_ + size_);
      size_ = n;
    } else {
      append(n - size_, value);
    }
  }
  void clear() noexcept {
    std::destroy_n(data_, size_);
    size_ = 0;
  }

  // Removes the elements in [first, last), keeping the order of the rest.
  iterator erase(const_iterator first, const_iterator last) {
    T* f = data_ + (first - data_);
    T* l = data_ + (last - data_);
    if (f != l) {
      T* new_end = std::move(l, end(), f);
      std::destroy(new_end, end());
      size_ -= static_cast<size_t>(l - f);
    }
    return f;
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }

  friend bool operator==(const SmallVector& a, const SmallVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend auto operator<=>(const SmallVector& a, const SmallVector& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  T* inline_data() noexcept { return std::launder(reinterpret_cast<T*>(inline_)); }
  const T* inline_data() const noexcept {
    return std::launder(reinterpret_cast<const T*>(inline_));
  }

  // Moves the elements into storage of capacity `cap` (>= size_): inline when it fits there.
  void reallocate(size_t cap) {
    T* target;
    if (cap <= N) {
      if (is_inline()) return;
      target = inline_data();
      cap = N;
    } else {
      if (cap > static_cast<size_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(T)) {
        base::throw_internal_failure(kCapacityOverflowSentence);
      }
      target = std::allocator<T>().allocate(cap);
    }
    std::uninitialized_move(data_, data_ + size_, target);
    std::destroy_n(data_, size_);
    release_heap();
    data_ = target;
    capacity_ = cap;
  }

  void release_heap() noexcept {
    if (!is_inline()) {
      std::allocator<T>().deallocate(data_, capacity_);
      data_ = inline_data();
      capacity_ = N;
    }
  }

  // Takes the elements of `o` (this vector is empty and inline); `o` is left empty.
  void take(SmallVector& o) {
    if (o.is_inline()) {
      std::uninitialized_move(o.data_, o.data_ + o.size_, data_);
      size_ = o.size_;
      o.clear();
    } else {
      data_ = std::exchange(o.data_, o.inline_data());
      capacity_ = std::exchange(o.capacity_, N);
      size_ = std::exchange(o.size_, 0);
    }
  }

  T* data_;
  size_t size_ = 0;
  size_t capacity_ = N;
  alignas(T) unsigned char inline_[N * sizeof(T)];
};

// A small vector of u32 ids (term ids, row ids) with N of them inline.
template <size_t N>
using SmallIdVec = SmallVector<uint32_t, N>;

}  // namespace korvan::lex

#endif  // KORVAN_LEX_SMALL_VECTOR_H_
