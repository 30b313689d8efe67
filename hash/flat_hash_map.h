// Open-addressing hash map and set for hot paths, hashed with `FixedHasher`.
//
// `FlatHashMap<K, V>` and `FlatHashSet<K>` keep their entries in one power-of-two array of slots
// beside an array of one-byte control tags (empty, erased, or seven bits of the key's hash), in
// groups of sixteen probed by the rule of hash/internal/group_probe.h. No per-entry allocation;
// with the default fixed-key hash the placement of entries and the iteration order repeat exactly
// from run to run for the same sequence of operations. Iteration order is slot order, not
// insertion order: anything that reaches an output must still be sorted by its user.
//
// A table keyed on outside data (texts of a document or a caller) takes `PlacementHash<K>`, so
// that no one can make its keys share a home group; its slot order then differs between
// processes, so it must never reach an output.
//
//   korvan::hash::FlatHashMap<std::string, uint32_t> ids;
//   auto [it, inserted] = ids.try_emplace(std::string_view("abc"), 7);
//   if (auto found = ids.find(std::string_view("abc")); found != ids.end()) use(found->second);
//
// Keys are hashed with `FixedHash<K>` by default (see fixed_hash.h). Lookups accept any key type
// the hash and equality accept when the hash declares `is_transparent` (texts do), so a map keyed
// by std::string can be searched with a std::string_view without building a string.
//
// Insertion may move every entry (rehash) and invalidates iterators, pointers and references;
// erasure invalidates only the erased entry.
#ifndef KORVAN_HASH_FLAT_HASH_MAP_H_
#define KORVAN_HASH_FLAT_HASH_MAP_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "hash/fixed_hash.h"
#include "hash/internal/group_probe.h"

namespace korvan::hash {
namespace internal {

// Lookups take `const key_type&` unless the hash is transparent (declares `is_transparent`);
// then they take any key type the hash and the equality accept.
template <bool kTransparent>
struct KeyArgOf {
  template <class Q, class K>
  using type = K;
};
template <>
struct KeyArgOf<true> {
  template <class Q, class K>
  using type = Q;
};

template <class Hash>
inline constexpr bool kIsTransparent = requires {
  typename Hash::is_transparent;
};

// The table shared by the map and the set. `Policy` names the slot type, the public value type
// and how to read a slot's key.
template <class Policy, class Hash, class Eq>
class FlatTable {
 public:
  using key_type = typename Policy::key_type;
  using slot_type = typename Policy::slot_type;
  using value_type = typename Policy::value_type;
  using size_type = size_t;
  static constexpr bool kTransparent = kIsTransparent<Hash>;
  template <class Q>
  using key_arg = typename KeyArgOf<kTransparent>::template type<Q, key_type>;

  template <bool kConst>
  class Iter {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = FlatTable::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<kConst, const value_type&, value_type&>;
    using pointer = std::conditional_t<kConst, const value_type*, value_type*>;

    Iter() = default;
    // A mutable iterator converts to a const one.
    template <bool kOther, class = std::enable_if_t<kConst && !kOther>>
    Iter(const Iter<kOther>& o) : table_(o.table_), index_(o.index_) {}

    reference operator*() const { return Policy::value(table_->slots_[index_]); }
    pointer operator->() const { return &Policy::value(table_->slots_[index_]); }
    Iter& operator++() {
      index_ = table_->next_full(index_ + 1);
      return *this;
    }
    Iter operator++(int) {
      Iter old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.index_ == b.index_; }

   private:
    friend class FlatTable;
    template <bool>
    friend class Iter;
    using TablePtr = std::conditional_t<kConst, const FlatTable*, FlatTable*>;
    Iter(TablePtr table, size_t index) : table_(table), index_(index) {}
    TablePtr table_ = nullptr;
    size_t index_ = 0;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  FlatTable() = default;
  ~FlatTable() { destroy(); }

  FlatTable(const FlatTable& o) : hash_(o.hash_), eq_(o.eq_) { copy_from(o); }
  FlatTable(FlatTable&& o) noexcept { steal(o); }
  FlatTable& operator=(const FlatTable& o) {
    if (this != &o) {
      FlatTable copy(o);
      swap(copy);
    }
    return *this;
  }
  FlatTable& operator=(FlatTable&& o) noexcept {
    if (this != &o) {
      destroy();
      steal(o);
    }
    return *this;
  }

  void swap(FlatTable& o) noexcept {
    std::swap(ctrl_, o.ctrl_);
    std::swap(slots_, o.slots_);
    std::swap(capacity_, o.capacity_);
    std::swap(size_, o.size_);
    std::swap(erased_, o.erased_);
    std::swap(hash_, o.hash_);
    std::swap(eq_, o.eq_);
  }

  iterator begin() { return iterator(this, next_full(0)); }
  iterator end() { return iterator(this, capacity_); }
  const_iterator begin() const { return const_iterator(this, next_full(0)); }
  const_iterator end() const { return const_iterator(this, capacity_); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }

  // Removes every entry; keeps the slot array for reuse.
  void clear() {
    if (size_ == 0 && erased_ == 0) return;
    if constexpr (!std::is_trivially_destructible_v<slot_type>) {
      for (size_t i = 0; i < capacity_; ++i) {
        if (ctrl_[i] & kFullBit) slots_[i].~slot_type();
      }
    }
    std::fill(ctrl_, ctrl_ + capacity_, kEmpty);
    size_ = 0;
    erased_ = 0;
  }

  // Makes room for `n` entries in total without a rehash.
  void reserve(size_t n) {
    if (n + erased_ <= max_load(capacity_)) return;
    size_t cap = kMinCapacity;
    while (max_load(cap) < n) cap *= 2;
    if (cap < capacity_) cap = capacity_;
    rehash(cap);
  }

  template <class Q = key_type>
  iterator find(const key_arg<Q>& key) {
    return iterator(this, find_index(key));
  }
  template <class Q = key_type>
  const_iterator find(const key_arg<Q>& key) const {
    return const_iterator(this, find_index(key));
  }
  template <class Q = key_type>
  bool contains(const key_arg<Q>& key) const {
    return find_index(key) != capacity_;
  }
  template <class Q = key_type>
  size_t count(const key_arg<Q>& key) const {
    return find_index(key) != capacity_ ? 1 : 0;
  }

  template <class Q = key_type>
  size_t erase(const key_arg<Q>& key) {
    size_t i = find_index(key);
    if (i == capacity_) return 0;
    erase_at(i);
    return 1;
  }
  iterator erase(const_iterator it) {
    erase_at(it.index_);
    return iterator(this, next_full(it.index_ + 1));
  }
  iterator erase(iterator it) { return erase(const_iterator(it)); }

 protected:
  // Finds `key`, or constructs a slot for it from `args` when it is absent.
  template <class Q, class... Args>
  std::pair<iterator, bool> emplace_key(const Q& key, Args&&... args) {
    uint64_t h = hash_(key);
    size_t insert_at = SIZE_MAX;
    if (capacity_ != 0) {
      size_t found = SIZE_MAX;
      GroupLane at;
      if (Probe::find(control_of(), group_mask(), h, matches(key, found), &at)) {
        return {iterator(this, found), false};
      }
      insert_at = at.group * kGroup + at.lane;
    }
    if (insert_at == SIZE_MAX ||
        (ctrl_[insert_at] == kEmpty && size_ + erased_ + 1 > max_load(capacity_))) {
      grow();
      insert_at = free_slot(h);
    }
    ::new (static_cast<void*>(slots_ + insert_at)) slot_type(std::forward<Args>(args)...);
    if (ctrl_[insert_at] == kErased) --erased_;
    ctrl_[insert_at] = internal::control_tag(h);
    ++size_;
    return {iterator(this, insert_at), true};
  }

  slot_type& slot_at(size_t i) { return slots_[i]; }
  static size_t index_of(const const_iterator& it) { return it.index_; }

 private:
  static constexpr uint8_t kEmpty = internal::kEmptyControl;
  static constexpr uint8_t kErased = internal::kErasedControl;
  static constexpr uint8_t kFullBit = internal::kFullControlBit;
  // Control bytes and slots come in groups of sixteen.
  static constexpr size_t kGroup = 16;
  static constexpr size_t kMinCapacity = kGroup;
  using Probe = internal::GroupProbe<kGroup>;
  using GroupLane = internal::GroupLane;

  // At most seven eighths of the slots are full or erased, so every probe meets an empty slot.
  static size_t max_load(size_t cap) { return cap - cap / 8; }

  size_t group_mask() const { return capacity_ / kGroup - 1; }
  struct ControlOf {
    const uint8_t* ctrl;
    const uint8_t* operator()(size_t g) const { return ctrl + g * kGroup; }
  };
  ControlOf control_of() const { return {ctrl_}; }
  // The test of a probe for `key`: records the slot of an equal key in `found`.
  template <class Q>
  auto matches(const Q& key, size_t& found) const {
    return [this, &key, &found](size_t g, unsigned lane) {
      const size_t i = g * kGroup + lane;
      if (!eq_(Policy::key(slots_[i]), key)) return false;
      found = i;
      return true;
    };
  }

  template <class Q>
  size_t find_index(const Q& key) const {
    if (size_ == 0) return capacity_;
    size_t found = capacity_;
    GroupLane unused;
    Probe::find(control_of(), group_mask(), hash_(key), matches(key, found), &unused);
    return found;
  }

  size_t next_full(size_t i) const {
    while (i < capacity_ && !(ctrl_[i] & kFullBit)) ++i;
    return i;
  }

  // The first slot that is not full on the probe path of `h`; the table has no erased slots
  // right after a rehash, so this is where a fresh entry goes.
  size_t free_slot(uint64_t h) const {
    const GroupLane at = Probe::free_lane(control_of(), group_mask(), h);
    return at.group * kGroup + at.lane;
  }

  void erase_at(size_t i) {
    slots_[i].~slot_type();
    --size_;
    uint8_t* group = ctrl_ + (i / kGroup) * kGroup;
    ctrl_[i] = Probe::erased_control(group);
    if (ctrl_[i] == kErased) ++erased_;
  }

  void grow() {
    size_t cap = capacity_ == 0 ? kMinCapacity : capacity_;
    // Double unless erased slots alone push the table over its load; then rebuild in place.
    if (size_ + 1 > max_load(cap) / 2) cap *= 2;
    rehash(cap);
  }

  void rehash(size_t new_capacity) {
    uint8_t* old_ctrl = ctrl_;
    slot_type* old_slots = slots_;
    size_t old_capacity = capacity_;
    allocate(new_capacity);
    for (size_t i = 0; i < old_capacity; ++i) {
      if (!(old_ctrl[i] & kFullBit)) continue;
      uint64_t h = hash_(Policy::key(old_slots[i]));
      size_t j = free_slot(h);
      ::new (static_cast<void*>(slots_ + j)) slot_type(std::move(old_slots[i]));
      old_slots[i].~slot_type();
      ctrl_[j] = internal::control_tag(h);
    }
    erased_ = 0;
    release(old_ctrl, old_slots, old_capacity);
  }

  void allocate(size_t cap) {
    slot_type* slots = std::allocator<slot_type>().allocate(cap);
    try {
      ctrl_ = new (std::align_val_t(kGroup)) uint8_t[cap]();
    } catch (...) {
      std::allocator<slot_type>().deallocate(slots, cap);
      throw;
    }
    slots_ = slots;
    capacity_ = cap;
  }

  static void release(uint8_t* ctrl, slot_type* slots, size_t cap) {
    if (cap == 0) return;
    std::allocator<slot_type>().deallocate(slots, cap);
    ::operator delete[](ctrl, std::align_val_t(kGroup));
  }

  void destroy() {
    if constexpr (!std::is_trivially_destructible_v<slot_type>) {
      for (size_t i = 0; i < capacity_; ++i) {
        if (ctrl_[i] & kFullBit) slots_[i].~slot_type();
      }
    }
    release(ctrl_, slots_, capacity_);
    ctrl_ = nullptr;
    slots_ = nullptr;
    capacity_ = size_ = erased_ = 0;
  }

  void steal(FlatTable& o) noexcept {
    ctrl_ = std::exchange(o.ctrl_, nullptr);
    slots_ = std::exchange(o.slots_, nullptr);
    capacity_ = std::exchange(o.capacity_, 0);
    size_ = std::exchange(o.size_, 0);
    erased_ = std::exchange(o.erased_, 0);
    hash_ = o.hash_;
    eq_ = o.eq_;
  }

  // Same capacity and same slots, so a copy iterates in the same order as its original.
  void copy_from(const FlatTable& o) {
    if (o.capacity_ == 0) return;
    allocate(o.capacity_);
    size_t i = 0;
    try {
      for (; i < capacity_; ++i) {
        if (o.ctrl_[i] & kFullBit) ::new (static_cast<void*>(slots_ + i)) slot_type(o.slots_[i]);
      }
    } catch (...) {
      for (size_t j = 0; j < i; ++j) {
        if (o.ctrl_[j] & kFullBit) slots_[j].~slot_type();
      }
      release(ctrl_, slots_, capacity_);
      ctrl_ = nullptr;
      slots_ = nullptr;
      capacity_ = 0;
      throw;
    }
    std::copy(o.ctrl_, o.ctrl_ + capacity_, ctrl_);
    size_ = o.size_;
    erased_ = o.erased_;
  }

  uint8_t* ctrl_ = nullptr;
  slot_type* slots_ = nullptr;
  size_t capacity_ = 0;
  size_t size_ = 0;
  size_t erased_ = 0;
  [[no_unique_address]] Hash hash_;
  [[no_unique_address]] Eq eq_;
};

template <class K, class V>
struct MapPolicy {
  using key_type = K;
  using slot_type = std::pair<K, V>;
  using value_type = std::pair<const K, V>;
  static const K& key(const slot_type& s) { return s.first; }
  // The slot is stored with a mutable key so that a rehash can move it; callers see it with a
  // const key, as in the standard maps.
  static value_type& value(slot_type& s) {
    return *std::launder(reinterpret_cast<value_type*>(&s));
  }
  static const value_type& value(const slot_type& s) {
    return *std::launder(reinterpret_cast<const value_type*>(&s));
  }
};

template <class K>
struct SetPolicy {
  using key_type = K;
  using slot_type = K;
  using value_type = const K;
  static const K& key(const K& s) { return s; }
  static const K& value(const K& s) { return s; }
};

}  // namespace internal

template <class K, class V, class Hash = FixedHash<K>, class Eq = std::equal_to<>>
class FlatHashMap : public internal::FlatTable<internal::MapPolicy<K, V>, Hash, Eq> {
  using Base = internal::FlatTable<internal::MapPolicy<K, V>, Hash, Eq>;
  // A key of another type than K, accepted when the hash is transparent.
  template <class Q>
  static constexpr bool kForeignKey = Base::kTransparent && !std::is_convertible_v<Q&&, const K&>;

 public:
  using mapped_type = V;
  using typename Base::const_iterator;
  using typename Base::iterator;
  using typename Base::key_type;
  using typename Base::value_type;

  FlatHashMap() = default;
  FlatHashMap(std::initializer_list<std::pair<K, V>> init) {
    this->reserve(init.size());
    for (const auto& kv : init) try_emplace(kv.first, kv.second);
  }

  // Inserts (key, V(args...)) when `key` is absent; otherwise leaves the map unchanged.
  template <class... Args>
  std::pair<iterator, bool> try_emplace(const K& key, Args&&... args) {
    return emplace_from(key, std::forward<Args>(args)...);
  }
  template <class... Args>
  std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
    return emplace_from(std::move(key), std::forward<Args>(args)...);
  }
  template <class Q, class... Args>
  requires kForeignKey<Q> std::pair<iterator, bool> try_emplace(Q&& key, Args&&... args) {
    return emplace_from(std::forward<Q>(key), std::forward<Args>(args)...);
  }

  std::pair<iterator, bool> insert(const std::pair<K, V>& kv) {
    return try_emplace(kv.first, kv.second);
  }
  std::pair<iterator, bool> insert(std::pair<K, V>&& kv) {
    return try_emplace(std::move(kv.first), std::move(kv.second));
  }

  template <class M>
  std::pair<iterator, bool> insert_or_assign(const K& key, M&& value) {
    return assign_from(key, std::forward<M>(value));
  }
  template <class M>
  std::pair<iterator, bool> insert_or_assign(K&& key, M&& value) {
    return assign_from(std::move(key), std::forward<M>(value));
  }
  template <class Q, class M>
  requires kForeignKey<Q> std::pair<iterator, bool> insert_or_assign(Q&& key, M&& value) {
    return assign_from(std::forward<Q>(key), std::forward<M>(value));
  }

  V& operator[](const K& key) { return emplace_from(key).first->second; }
  V& operator[](K&& key) { return emplace_from(std::move(key)).first->second; }
  template <class Q>
  requires kForeignKey<Q> V& operator[](Q&& key) {
    return emplace_from(std::forward<Q>(key)).first->second;
  }

 private:
  template <class Q, class... Args>
  std::pair<iterator, bool> emplace_from(Q&& key, Args&&... args) {
    return this->emplace_key(key, std::piecewise_construct,
                             std::forward_as_tuple(std::forward<Q>(key)),
                             std::forward_as_tuple(std::forward<Args>(args)...));
  }
  template <class Q, class M>
  std::pair<iterator, bool> assign_from(Q&& key, M&& value) {
    auto r = emplace_from(std::forward<Q>(key), value);
    if (!r.second) r.first->second = std::forward<M>(value);
    return r;
  }
};

template <class K, class Hash = FixedHash<K>, class Eq = std::equal_to<>>
class FlatHashSet : public internal::FlatTable<internal::SetPolicy<K>, Hash, Eq> {
  using Base = internal::FlatTable<internal::SetPolicy<K>, Hash, Eq>;
  template <class Q>
  static constexpr bool kForeignKey = Base::kTransparent && !std::is_convertible_v<Q&&, const K&>;

 public:
  using typename Base::const_iterator;
  using typename Base::key_type;
  // The elements of a set are never changed in place.
  using iterator = const_iterator;

  FlatHashSet() = default;
  FlatHashSet(std::initializer_list<K> init) {
    this->reserve(init.size());
    for (const auto& k : init) insert(k);
  }

  const_iterator begin() const { return Base::begin(); }
  const_iterator end() const { return Base::end(); }

  std::pair<const_iterator, bool> insert(const K& key) { return insert_from(key); }
  std::pair<const_iterator, bool> insert(K&& key) { return insert_from(std::move(key)); }
  template <class Q>
  requires kForeignKey<Q> std::pair<const_iterator, bool> insert(Q&& key) {
    return insert_from(std::forward<Q>(key));
  }

  template <class Q = K>
  const_iterator find(const typename Base::template key_arg<Q>& key) const {
    return Base::find(key);
  }

 private:
  template <class Q>
  std::pair<const_iterator, bool> insert_from(Q&& key) {
    auto r = this->emplace_key(key, std::forward<Q>(key));
    return {r.first, r.second};
  }
};

}  // namespace korvan::hash

#endif  // KORVAN_HASH_FLAT_HASH_MAP_H_
