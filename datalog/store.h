// The fact store of the Datalog engine.
//
// A fact is a quad of names (subject, predicate, object, graph). The store interns every name
// into its `IdSpace` and keeps a fact as two term ids (subject, object) in the relation of its
// (predicate, graph) pair, stamped with its fact serial: its 1-based number in insertion order
// over the whole store. Serials never change and are never reused; semi-naive evaluation tells
// the facts of its delta window from older ones by them.
//
//   DatalogStore store;
//   auto inserted = datalog_store_insert_fact(store, "<a>", "<p>", "<b>", "");  // serial 1
//   datalog_store_insert_fact(store, "<a>", "<p>", "<b>", "");   // none: already stored
//   std::vector<FactStrings> facts = datalog_store_export(store);   // byte order
//
// A relation keeps its rows in sorted runs (ascending by subject then object, oldest run first)
// and an unsorted tail of fewer than 64 recent rows. The tail is flushed into a new run at 64
// rows, and the last two runs are merged while the newer holds at least half as many rows as
// the older, so a relation of n rows has O(log n) runs. Each run records the range of serials it
// holds, so readers restricted to a serial window skip the runs that hold none of it. Beside the
// runs, each relation keeps a hash index of its rows, so that a membership test or a lookup of
// one (subject, object) pair costs one probe whatever the number of runs.
//
// Nothing is ever removed. Inserts need exclusive access; between inserts any number of threads
// may read the store at once. The one change made under shared access, the once-only build of a
// run's object permutation, is guarded.
#ifndef KORVAN_DATALOG_STORE_H_
#define KORVAN_DATALOG_STORE_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datalog/id.h"
#include "hash/flat_hash_map.h"

namespace korvan::datalog {

// A new fact: its subject and object ids and its serial.
struct InsertedFact {
  uint32_t subject = 0;
  uint32_t object = 0;
  uint32_t serial = 0;

  friend bool operator==(const InsertedFact&, const InsertedFact&) = default;
};

// A fact as four owned surfaces. The default order compares the fields in order, each bytewise
// with a proper prefix first: the order of the exports.
struct FactStrings {
  std::string subject;
  std::string predicate;
  std::string object;
  std::string graph;

  friend bool operator==(const FactStrings&, const FactStrings&) = default;
  friend auto operator<=>(const FactStrings&, const FactStrings&) = default;
};

struct SerialFactStrings {
  uint32_t serial = 0;
  FactStrings fact;

  friend bool operator==(const SerialFactStrings&, const SerialFactStrings&) = default;
};

// The rows a relation holds in one sorted run: three parallel columns ascending by (subject,
// object), and the object permutation (row numbers ascending by (object, subject)), built by the
// first reader that needs it.
class SortedRun {
 public:
  SortedRun(std::vector<uint32_t> subjects, std::vector<uint32_t> objects,
            std::vector<uint32_t> serials);

  size_t size() const { return subjects_.size(); }
  std::span<const uint32_t> subjects() const { return subjects_; }
  std::span<const uint32_t> objects() const { return objects_; }
  std::span<const uint32_t> serials() const { return serials_; }
  uint32_t min_serial() const { return min_serial_; }
  uint32_t max_serial() const { return max_serial_; }

  // The row numbers sorted by (object, subject); built once, whichever thread asks first.
  std::span<const uint32_t> object_permutation() const;
  bool has_object_permutation() const { return permutation_built_.load(std::memory_order_acquire); }

 private:
  std::vector<uint32_t> subjects_;
  std::vector<uint32_t> objects_;
  std::vector<uint32_t> serials_;
  uint32_t min_serial_ = 0;
  uint32_t max_serial_ = 0;
  mutable std::once_flag permutation_once_;
  mutable std::vector<uint32_t> permutation_;
  mutable std::atomic<bool> permutation_built_ = false;
};

// The largest number of rows of the unsorted tail between inserts.
inline constexpr size_t kTailCapacity = 64;

class DatalogRelation {
 public:
  const std::vector<std::unique_ptr<SortedRun>>& runs() const { return runs_; }
  std::span<const uint32_t> tail_subjects() const { return tail_subjects_; }
  std::span<const uint32_t> tail_objects() const { return tail_objects_; }
  std::span<const uint32_t> tail_serials() const { return tail_serials_; }
  // The tail positions ordered by (subject, position) and by (object, position), each entry
  // (key << 32) | position, so the rows of one key come in insertion order.
  std::span<const uint64_t> tail_by_subject() const { return tail_by_subject_; }
  std::span<const uint64_t> tail_by_object() const { return tail_by_object_; }
  uint32_t tail_min_serial() const { return tail_min_serial_; }
  uint32_t tail_max_serial() const { return tail_max_serial_; }

  uint64_t row_count() const { return row_count_; }
  // The largest serial of the relation; 0 while it is empty.
  uint32_t max_serial() const { return max_serial_; }

 private:
  friend class DatalogStore;

  std::vector<std::unique_ptr<SortedRun>> runs_;
  std::vector<uint32_t> tail_subjects_;
  std::vector<uint32_t> tail_objects_;
  std::vector<uint32_t> tail_serials_;
  std::vector<uint64_t> tail_by_subject_;
  std::vector<uint64_t> tail_by_object_;
  uint32_t tail_min_serial_ = 0;
  uint32_t tail_max_serial_ = 0;
  uint64_t row_count_ = 0;
  uint32_t max_serial_ = 0;
  // Hash index of the rows: slots of (hash tag << 32 | serial), 0 empty.
  std::vector<uint64_t> row_slots_;
};

// The order of a store's names by their bytes (a proper prefix first): `rank(id)` is the
// position of id's name in that order. It covers the names minted when it was last refreshed.
class NameOrder {
 public:
  uint32_t rank(uint32_t id) const { return rank_[id - 1]; }
  uint64_t covered() const { return sorted_.size(); }
  std::span<const uint32_t> sorted_ids() const { return sorted_; }

  // Takes in the names minted since the last refresh.
  void refresh(const IdSpace& ids);

 private:
  std::vector<uint32_t> sorted_;
  std::vector<uint32_t> rank_;
};

class DatalogStore {
 public:
  DatalogStore() = default;
  DatalogStore(DatalogStore&&) noexcept = default;
  DatalogStore& operator=(DatalogStore&&) noexcept = default;

  // Inserts the fact of four names; none when the store already holds it. Interns the
  // predicate, the graph, then (after the serial check) the subject and the object.
  std::optional<InsertedFact> insert_fact(std::string_view subject, std::string_view predicate,
                                          std::string_view object, std::string_view graph);

  // The same for four names already interned, given by id.
  std::optional<InsertedFact> insert_fact_ids(uint32_t subject, uint32_t predicate,
                                              uint32_t object, uint32_t graph);

  const IdSpace& ids() const { return ids_; }
  IdSpace& mutable_ids() { return ids_; }

  uint64_t fact_count() const { return fact_subject_.size(); }
  uint64_t term_count() const { return ids_.size(); }
  uint64_t term_arena_bytes() const { return ids_.name_bytes(); }

  size_t relation_count() const { return relations_.size(); }
  const DatalogRelation& relation(size_t index) const { return relations_[index]; }
  // (predicate id, graph id) of the relation at `index`.
  std::pair<uint32_t, uint32_t> relation_key(size_t index) const { return relation_keys_[index]; }
  std::span<const uint32_t> relations_by_name() const { return relations_by_name_; }
  // The index of the relation of (predicate id, graph id), or none.
  std::optional<uint32_t> find_relation(uint32_t predicate, uint32_t graph) const;

  // The serial of the row (subject, object) of relation `index`, or 0 when it holds none.
  uint32_t find_row(size_t index, uint32_t subject, uint32_t object) const;

  // The subject, object and relation index of the fact with `serial` (1-based, minted).
  uint32_t fact_subject(uint32_t serial) const { return fact_subject_[serial - 1]; }
  uint32_t fact_object(uint32_t serial) const { return fact_object_[serial - 1]; }
  uint32_t fact_relation(uint32_t serial) const { return fact_relation_[serial - 1]; }

  // The name order, refreshed on demand by the store's single writer before readers rely on it.
  void refresh_name_order() { name_order_.refresh(ids_); }
  const NameOrder& name_order() const { return name_order_; }

  // Room for `facts` more facts.
  void reserve_facts(uint64_t facts);

 private:
  uint32_t relation_for(uint32_t predicate, uint32_t graph);
  void append_row(uint32_t relation_index, uint32_t subject, uint32_t object, uint32_t serial);
  void index_row(DatalogRelation& relation, uint32_t serial);
  static void flush_tail(DatalogRelation& relation);

  IdSpace ids_;
  std::vector<DatalogRelation> relations_;
  std::vector<std::pair<uint32_t, uint32_t>> relation_keys_;
  std::vector<uint32_t> relations_by_name_;
  hash::FlatHashMap<uint64_t, uint32_t> relation_map_;
  // Per fact, indexed by serial - 1.
  std::vector<uint32_t> fact_subject_;
  std::vector<uint32_t> fact_object_;
  std::vector<uint32_t> fact_relation_;
  NameOrder name_order_;
};

// ---- The operations under the names the rest of the system uses ------------------------------

inline std::optional<InsertedFact> datalog_store_insert_fact(DatalogStore& store,
                                                             std::string_view subject,
                                                             std::string_view predicate,
                                                             std::string_view object,
                                                             std::string_view graph) {
  return store.insert_fact(subject, predicate, object, graph);
}

// True when `relation` holds the row (subject, object).
bool relation_contains(const DatalogStore& store, const DatalogRelation& relation,
                       uint32_t subject, uint32_t object);

// The half-open range of the positions of `column` (ascending) holding `key`; an empty range at
// the key's insertion point when it is absent.
std::pair<size_t, size_t> column_equal_range(std::span<const uint32_t> column, uint32_t key);

// Every fact once, sorted bytewise by (subject, predicate, object, graph).
std::vector<FactStrings> datalog_store_export(const DatalogStore& store);

// Every fact once with its serial, in serial order.
std::vector<SerialFactStrings> datalog_store_export_by_serial(const DatalogStore& store);

// The surfaces of four term ids.
FactStrings datalog_store_fact_strings(const DatalogStore& store, uint32_t subject,
                                       uint32_t predicate, uint32_t object, uint32_t graph);

// A copy of the name of `id`.
std::string datalog_store_name_of(const DatalogStore& store, uint32_t id);
// A copy of `text`.
std::string datalog_store_name_of(const DatalogStore& store, std::string_view text);

// The surfaces of the fact with `serial`.
FactStrings datalog_store_serial_fact_strings(const DatalogStore& store, uint32_t serial);

// The order of `datalog_store_export` over the facts given by serial: sorts `serials` so that
// their facts ascend bytewise by (subject, predicate, object, graph). Uses the store's name
// order when it is fresh.
void datalog_store_sort_serials_by_surface(const DatalogStore& store,
                                           std::vector<uint32_t>& serials);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_STORE_H_
