#include "datalog/id.h"

#include <cstring>

#include "base/internal_failure.h"
#include "hash/fixed_hash.h"
#include "lex/text/text_format.h"

namespace korvan::datalog {

std::string engine_id_display(uint32_t id) {
  return lex::str_cat("Id(", static_cast<uint64_t>(id) - 1, ")");
}

uint32_t engine_next_id(uint64_t count) {
  if (count >= kMaxEngineIds) base::throw_internal_failure(kIdSpaceOverflow);
  const auto id = static_cast<uint32_t>(count + 1);
  if (id == 0) base::throw_internal_failure("index + 1 is nonzero by construction");
  return id;
}

uint64_t IdSpace::hash_name(std::string_view name) {
  hash::FixedHasher h;
  h.write_bytes(name);
  return h.finish();
}

void IdSpace::fail_unminted(uint32_t id) const {
  base::throw_internal_failure(lex::str_cat(
      "TermId ", engine_id_display(id), " was not minted by this interner (len ", size(),
      "): term ids are per-store handles and must never cross store boundaries"));
}

uint32_t IdSpace::lookup(std::string_view name) const {
  if (slots_.empty()) return 0;
  const uint64_t h = hash_name(name);
  const uint64_t tag = h >> 32;
  const size_t mask = slots_.size() - 1;
  for (size_t pos = h & mask;; pos = (pos + 1) & mask) {
    const uint64_t slot = slots_[pos];
    if (slot == 0) return 0;
    if ((slot >> 32) == tag) {
      const auto id = static_cast<uint32_t>(slot);
      if (name_unchecked(id) == name) return id;
    }
  }
}

void IdSpace::grow_index(size_t capacity) {
  std::vector<uint64_t> slots(capacity, 0);
  const size_t mask = capacity - 1;
  for (uint64_t id = 1; id <= size(); ++id) {
    const uint64_t h = hash_name(name_unchecked(static_cast<uint32_t>(id)));
    size_t pos = h & mask;
    while (slots[pos] != 0) pos = (pos + 1) & mask;
    slots[pos] = ((h >> 32) << 32) | id;
  }
  slots_ = std::move(slots);
}

uint32_t IdSpace::intern(std::string_view name) {
  if (const uint32_t found = lookup(name); found != 0) return found;
  const uint32_t id = engine_next_id(size());
  if ((size() + 1) * 2 > slots_.size()) grow_index(slots_.empty() ? 64 : slots_.size() * 2);
  arena_.insert(arena_.end(), name.begin(), name.end());
  offsets_.push_back(arena_.size());
  name_bytes_ += name.size();
  const uint64_t h = hash_name(name);
  const size_t mask = slots_.size() - 1;
  size_t pos = h & mask;
  while (slots_[pos] != 0) pos = (pos + 1) & mask;
  slots_[pos] = ((h >> 32) << 32) | id;
  return id;
}

void IdSpace::reserve(uint64_t names, uint64_t bytes) {
  arena_.reserve(arena_.size() + bytes);
  offsets_.reserve(offsets_.size() + names);
  size_t capacity = slots_.empty() ? 64 : slots_.size();
  while ((size() + names) * 2 > capacity) capacity *= 2;
  if (capacity != slots_.size()) grow_index(capacity);
}

}  // namespace korvan::datalog
