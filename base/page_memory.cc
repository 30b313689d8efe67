#include "base/page_memory.h"

#include <sys/mman.h>

#include <cstdint>

#include "base/huge_pages.h"

namespace korvan::base {

namespace {

constexpr std::size_t kHugePage = kHugePageBytes;

bool large_block(std::size_t bytes) { return bytes >= kHugePage; }

std::size_t huge_page_round(std::size_t bytes) {
  if (bytes > ~std::size_t{0} - kHugePage) throw std::bad_alloc();
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// A fresh mapping of `bytes` (whole huge pages) at a huge-page boundary.
void* map_huge_aligned(std::size_t bytes) {
  void* raw = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned != start) ::munmap(raw, aligned - start);
  const std::size_t tail = kHugePage - (aligned - start);
  if (tail != 0) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  void* memory = reinterpret_cast<void*>(aligned);
  // Only a request: without huge pages the memory is used as it is.
  advise_huge_pages(memory, bytes);
  return memory;
}

}  // namespace

std::size_t page_block_bytes(std::size_t bytes) {
  return large_block(bytes) ? huge_page_round(bytes) : bytes;
}

void* page_allocate(std::size_t bytes, std::size_t alignment) {
  if (large_block(bytes)) return map_huge_aligned(huge_page_round(bytes));
  return ::operator new(bytes, std::align_val_t(alignment));
}

void page_deallocate(void* memory, std::size_t bytes, std::size_t alignment) {
  if (large_block(bytes)) {
    ::munmap(memory, huge_page_round(bytes));
    return;
  }
  ::operator delete(memory, std::align_val_t(alignment));
}

void* page_reallocate(void* memory, std::size_t old_bytes, std::size_t new_bytes,
                      std::size_t alignment) {
  if (!large_block(old_bytes) || !large_block(new_bytes)) {
    void* moved = page_allocate(new_bytes, alignment);
    std::memcpy(moved, memory, std::min(old_bytes, new_bytes));
    page_deallocate(memory, old_bytes, alignment);
    return moved;
  }
  const std::size_t old_size = huge_page_round(old_bytes);
  const std::size_t new_size = huge_page_round(new_bytes);
  if (new_size == old_size) return memory;
  // In place when the address space after the block is free (always when shrinking).
  void* grown = ::mremap(memory, old_size, new_size, 0);
  if (grown != MAP_FAILED) {
    if (new_size > old_size) {
      advise_huge_pages(static_cast<char*>(grown) + old_size, new_size - old_size);
    }
    return grown;
  }
  // Otherwise the pages move to a fresh huge-page-aligned range, which the move replaces.
  void* target = map_huge_aligned(new_size);
  grown = ::mremap(memory, old_size, new_size, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (grown == MAP_FAILED) {
    ::munmap(target, new_size);
    throw std::bad_alloc();
  }
  return grown;
}

}  // namespace korvan::base
