// A hash index of engine ids over entities stored elsewhere: open addressing with linear
// probing, each slot holding the high half of the entity's hash beside its id, so that a probe
// compares entities only on a matching hash half. The caller owns the entities and answers
// "does id k equal this key" and "what is the hash of id k" when asked.
#ifndef KORVAN_DATALOG_INTERNAL_ID_INDEX_H_
#define KORVAN_DATALOG_INTERNAL_ID_INDEX_H_

#include <cstdint>
#include <vector>

namespace korvan::datalog::internal {

class IdIndex {
 public:
  // The id whose entity `equal(id)` accepts among those filed under `hash`, or 0.
  template <class Equal>
  uint32_t find(uint64_t hash, Equal&& equal) const {
    if (slots_.empty()) return 0;
    const uint64_t tag = hash >> 32;
    const size_t mask = slots_.size() - 1;
    for (size_t pos = hash & mask;; pos = (pos + 1) & mask) {
      const uint64_t slot = slots_[pos];
      if (slot == 0) return 0;
      if ((slot >> 32) == tag && equal(static_cast<uint32_t>(slot))) {
        return static_cast<uint32_t>(slot);
      }
    }
  }

  // Files `id` under `hash`; the index then holds `count` ids. `rehash(id)` gives the hash of
  // an id already filed, for growth.
  template <class Rehash>
  void insert(uint64_t hash, uint32_t id, uint64_t count, Rehash&& rehash) {
    if (count * 2 > slots_.size()) {
      size_t capacity = slots_.empty() ? 64 : slots_.size() * 2;
      while (count * 2 > capacity) capacity *= 2;
      std::vector<uint64_t> old = std::move(slots_);
      slots_.assign(capacity, 0);
      for (const uint64_t slot : old) {
        if (slot != 0) place(rehash(static_cast<uint32_t>(slot)), static_cast<uint32_t>(slot));
      }
    }
    place(hash, id);
  }

 private:
  void place(uint64_t hash, uint32_t id) {
    const size_t mask = slots_.size() - 1;
    size_t pos = hash & mask;
    while (slots_[pos] != 0) pos = (pos + 1) & mask;
    slots_[pos] = ((hash >> 32) << 32) | id;
  }

  std::vector<uint64_t> slots_;
};

}  // namespace korvan::datalog::internal

#endif  // KORVAN_DATALOG_INTERNAL_ID_INDEX_H_
