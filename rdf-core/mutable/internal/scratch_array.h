// A fixed-size scratch array for the big passes over a table.
//
// Its memory is page memory (base/page_memory.h): a large block is a huge-page mapping, which
// the scattered reads of a big numbering want, and which the system hands out zeroed page by page
// as it is first touched. Nothing is written beforehand unless asked (a vector would construct
// every element on the calling thread), so the pages of a big array are first touched by the
// threads of the pass that fills it.
#ifndef KORVAN_RDF_CORE_MUTABLE_INTERNAL_SCRATCH_ARRAY_H_
#define KORVAN_RDF_CORE_MUTABLE_INTERNAL_SCRATCH_ARRAY_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "base/page_memory.h"

namespace korvan::rdf_core::internal {

// `size` trivially copyable elements, zero-filled only when `zeroed`; otherwise each element is
// written before it is read.
template <typename T>
class ScratchArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  ScratchArray(std::size_t size, bool zeroed)
      : size_(size), data_(static_cast<T*>(base::page_allocate(bytes(), alignof(T)))) {
    if (zeroed) std::memset(static_cast<void*>(data_), 0, bytes());
  }
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;
  ~ScratchArray() { release(); }

  std::size_t size() const { return size_; }
  T* data() { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  std::span<const T> span() const { return {data_, size_}; }
  void swap(ScratchArray& other) noexcept {
    std::swap(size_, other.size_);
    std::swap(data_, other.data_);
  }
  // Hands the memory back before the array goes out of scope.
  void release() {
    if (data_ != nullptr) base::page_deallocate(data_, bytes(), alignof(T));
    data_ = nullptr;
  }

 private:
  std::size_t bytes() const { return std::max<std::size_t>(size_, 1) * sizeof(T); }

  std::size_t size_;
  T* data_;
};

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_MUTABLE_INTERNAL_SCRATCH_ARRAY_H_
