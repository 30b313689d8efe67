// Memory for the large arrays of korvan's tables: term arenas and rows, quad rows, hash indexes.
//
// A block of 2 MiB or more is a whole mapping of huge-page-aligned, huge-page-rounded size that
// asks the system for huge pages, so that random probes of a big table do not also miss the
// address-translation cache, and that grows by remapping its pages instead of copying them;
// smaller blocks come from the ordinary allocator. `PageAllocator<T>` serves standard
// containers, and `PageArray<T>` is a growable array of trivially copyable elements over such
// blocks that a second array can share without a copy.
//
//   base::PageArray<uint32_t> rows;
//   rows.push_back(7);
//   base::PageArray<uint32_t> view = rows.share();   // same elements, no copy
#ifndef KORVAN_BASE_PAGE_MEMORY_H_
#define KORVAN_BASE_PAGE_MEMORY_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace korvan::base {

void* page_allocate(std::size_t bytes, std::size_t alignment);
void page_deallocate(void* memory, std::size_t bytes, std::size_t alignment);
// Moves a block of `old_bytes` into one of `new_bytes`, keeping the first of them both hold. A
// large block to a large size keeps its pages (in place when the address space after it is
// free) rather than copying them. On failure the old block is untouched and bad_alloc thrown.
void* page_reallocate(void* memory, std::size_t old_bytes, std::size_t new_bytes,
                      std::size_t alignment);
// The bytes a block of `bytes` really holds (large blocks are rounded to whole huge pages).
std::size_t page_block_bytes(std::size_t bytes);

template <typename T>
struct PageAllocator {
  using value_type = T;
  PageAllocator() = default;
  template <typename U>
  PageAllocator(const PageAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(page_allocate(n * sizeof(T), alignof(T))); }
  void deallocate(T* memory, std::size_t n) { page_deallocate(memory, n * sizeof(T), alignof(T)); }
  template <typename U>
  friend bool operator==(const PageAllocator&, const PageAllocator<U>&) {
    return true;
  }
};

// A block that several arrays share (`PageArray::share`); the last of them to let go frees it,
// unless one took it back for itself first (`data` null).
struct SharedPageBlock {
  void* data = nullptr;
  std::size_t bytes = 0;
  std::size_t alignment = 0;
  SharedPageBlock(void* d, std::size_t b, std::size_t a) : data(d), bytes(b), alignment(a) {}
  SharedPageBlock(const SharedPageBlock&) = delete;
  SharedPageBlock& operator=(const SharedPageBlock&) = delete;
  ~SharedPageBlock() {
    if (data != nullptr) page_deallocate(data, bytes, alignment);
  }
};

// A growable array of trivially copyable elements. Large arrays grow by remapping (no copy, each
// page touched once, when it is first written) and by a quarter at a time, so the spare capacity
// of a big table stays small; small ones double.
//
// `share` gives a second array over the same elements without copying them. Shared elements are
// never written again: an array that then appends or grows first moves to a block of its own,
// copying, unless every other holder has let go, in which case it takes the block back.
template <typename T>
class PageArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PageArray() = default;
  PageArray(const PageArray& other) { *this = other; }
  PageArray& operator=(const PageArray& other) {
    if (this == &other) return *this;
    PageArray copy;
    copy.reserve(other.size_);
    if (other.size_ != 0) std::memcpy(copy.data_, other.data_, other.size_ * sizeof(T));
    copy.size_ = other.size_;
    swap(copy);
    return *this;
  }
  PageArray(PageArray&& other) noexcept { swap(other); }
  PageArray& operator=(PageArray&& other) noexcept {
    PageArray moved;
    moved.swap(other);
    swap(moved);
    return *this;
  }
  ~PageArray() {
    if (data_ != nullptr && !keeper_) page_deallocate(data_, capacity_ * sizeof(T), alignof(T));
  }

  // An array over the same elements, sharing this array's block (see above). The two hold
  // equal elements until one of them changes; neither changes what the other reads.
  PageArray share() {
    PageArray shared;
    if (data_ == nullptr) return shared;
    if (!keeper_) {
      keeper_ = std::make_shared<SharedPageBlock>(data_, capacity_ * sizeof(T), alignof(T));
    }
    // Spare capacity would let an append write into the shared block in place.
    capacity_ = size_;
    shared.data_ = data_;
    shared.size_ = size_;
    shared.capacity_ = size_;
    shared.keeper_ = keeper_;
    return shared;
  }
  // Whether the block may be shared with another array.
  bool shared() const { return keeper_ != nullptr; }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }

  void push_back(const T& value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  void append(const T* values, std::size_t n) {
    if (n > capacity_ - size_) grow(size_ + n);
    if (n != 0) std::memcpy(data_ + size_, values, n * sizeof(T));
    size_ += n;
  }
  // Adds `n` elements left for the caller to write and returns the first of them.
  T* append_uninitialized(std::size_t n) {
    if (n > capacity_ - size_) grow(size_ + n);
    T* first = data_ + size_;
    size_ += n;
    return first;
  }
  // Drops elements past the first `n` (n <= size()).
  void truncate(std::size_t n) {
    size_ = n;
    if (keeper_) capacity_ = n;
  }
  // Grows to `n` elements (n >= size()) whose new contents the caller writes before reading
  // them: fresh pages are first touched by whichever thread writes them.
  void grow_uninitialized(std::size_t n) {
    reserve(n);
    size_ = n;
  }
  void pop_back() { truncate(size_ - 1); }

  void reserve(std::size_t n) {
    if (n > capacity_) resize_block(n);
  }
  void shrink_to_fit() {
    if (keeper_) return;
    if (size_ == 0) {
      PageArray empty;
      swap(empty);
    } else if (page_block_bytes(size_ * sizeof(T)) < capacity_ * sizeof(T)) {
      resize_block(size_);
    }
  }

 private:
  void swap(PageArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    keeper_.swap(other.keeper_);
  }
  void grow(std::size_t needed) {
    const std::size_t bytes = capacity_ * sizeof(T);
    std::size_t wanted = capacity_ < 16 ? 16 : capacity_ * 2;
    if (bytes >= (std::size_t{2} << 20)) wanted = capacity_ + capacity_ / 4;
    resize_block(std::max(needed, wanted));
  }
  void resize_block(std::size_t n) {
    if (n > ~std::size_t{0} / 2 / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = page_block_bytes(n * sizeof(T));
    if (keeper_) {
      // Every other holder gone, the block is this array's again; else the elements move to a
      // block of its own. (A holder lets go only after its last read of the block.)
      if (keeper_.use_count() == 1) {
        capacity_ = keeper_->bytes / sizeof(T);
        keeper_->data = nullptr;
        keeper_.reset();
      } else {
        void* own = page_allocate(bytes, alignof(T));
        if (size_ != 0) std::memcpy(own, data_, size_ * sizeof(T));
        keeper_.reset();
        data_ = static_cast<T*>(own);
        capacity_ = bytes / sizeof(T);
        return;
      }
      if (n <= capacity_) return;
    }
    void* moved = data_ == nullptr
                      ? page_allocate(bytes, alignof(T))
                      : page_reallocate(data_, capacity_ * sizeof(T), bytes, alignof(T));
    data_ = static_cast<T*>(moved);
    capacity_ = bytes / sizeof(T);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  // Set while the block may be shared: it then owns the block, and capacity_ is size_.
  std::shared_ptr<SharedPageBlock> keeper_;
};

}  // namespace korvan::base

#endif  // KORVAN_BASE_PAGE_MEMORY_H_
