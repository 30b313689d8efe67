// Engine ids and the name interner of a fact store.
//
// Every id of the Datalog engine (store term ids, relation ids, fact serials, arena node and
// symbol ids, proof node ids) follows one numbering rule: an unsigned 32-bit number, 1-based and
// dense in minting order, so the entity with id k sits at index k - 1 of its space; 0 never
// names an entity and means "absent". A space holds at most 2^32 - 1 entities. Messages write an
// id as "Id(" and its zero-based index ")".
//
// `IdSpace` interns the names of one store (predicates, graphs, subjects and objects alike):
//
//   IdSpace space;
//   uint32_t a = datalog_id_space_intern(space, "<http://e.org/a>");   // 1
//   datalog_id_space_intern(space, "<http://e.org/a>");                // 1 again
//   datalog_id_space_lookup(space, "never seen");                      // 0, nothing minted
//   space.name(a);                                                      // "<http://e.org/a>"
//
// Names are arbitrary bytes (the empty name too), stored once in one arena; the index holds only
// 32-bit ids. Ids are handles of one space only: reading an id the space did not mint is an
// internal error.
#ifndef KORVAN_DATALOG_ID_H_
#define KORVAN_DATALOG_ID_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::datalog {

// The largest number of entities of one id space.
inline constexpr uint64_t kMaxEngineIds = 0xFFFFFFFFu;

inline constexpr std::string_view kIdSpaceOverflow =
    "Id space overflow: more than u32::MAX - 1 distinct entities in one space";

// "Id(" id - 1 ")": the message form of an engine id.
std::string engine_id_display(uint32_t id);

// The id of the next entity of a space that holds `count` entities: count + 1. A full space is
// the internal error of `kIdSpaceOverflow`.
uint32_t engine_next_id(uint64_t count);

// The store's name interner.
class IdSpace {
 public:
  IdSpace() = default;

  // The id of `name`, minting the next id when the name is new. Never 0.
  uint32_t intern(std::string_view name);

  // The id of `name`, or 0 when it was never interned. Probes only.
  uint32_t lookup(std::string_view name) const;

  // The name of `id`. An id outside 1..size() is the internal error "TermId Id(n) was not
  // minted by this interner (len N): term ids are per-store handles and must never cross store
  // boundaries".
  std::string_view name(uint32_t id) const {
    if (id == 0 || id > offsets_.size() - 1) fail_unminted(id);
    return std::string_view(arena_.data() + offsets_[id - 1], offsets_[id] - offsets_[id - 1]);
  }

  // The name of an id known to be minted (no check).
  std::string_view name_unchecked(uint32_t id) const {
    return std::string_view(arena_.data() + offsets_[id - 1], offsets_[id] - offsets_[id - 1]);
  }

  // The number of names (the store's term count).
  uint64_t size() const { return offsets_.size() - 1; }

  // The running total of the byte lengths of all names (the store's term arena size).
  uint64_t name_bytes() const { return name_bytes_; }

  // Room for `names` more names of `bytes` bytes in all.
  void reserve(uint64_t names, uint64_t bytes);

  [[noreturn]] void fail_unminted(uint32_t id) const;

 private:
  static uint64_t hash_name(std::string_view name);
  void grow_index(size_t capacity);

  std::vector<char> arena_;
  std::vector<uint64_t> offsets_ = {0};  // offsets_[k] .. offsets_[k + 1]: name of id k + 1
  // Open addressing with linear probing: each slot holds the high 32 bits of the name's hash
  // and its id (0 = empty).
  std::vector<uint64_t> slots_;
  uint64_t name_bytes_ = 0;
};

// The operations under the names the rest of the engine uses.
inline uint32_t datalog_id_space_intern(IdSpace& space, std::string_view name) {
  return space.intern(name);
}
inline uint32_t datalog_id_space_lookup(const IdSpace& space, std::string_view name) {
  return space.lookup(name);
}

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_ID_H_
