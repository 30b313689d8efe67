// The read paths of the fact store: relation handles, the walk over the relations that match a
// predicate and graph pattern, relation cursors by access mode, and the frontier cursor that
// merges the rows of a relation in key order with forward seeks.
//
//   RelationIter it = RelationIter::pattern(store, predicate_id, 0);   // any graph
//   while (auto handle = it.next()) {
//     RelationCursor cursor(store, handle->index, AccessMode::SubjectBound, subject_id, 0);
//     uint32_t s, o, serial;
//     while (cursor.next(s, o, serial)) { ... }
//   }
//
// A cursor yields the runs' rows first, oldest run first (each in (subject, object) order for
// `NeitherBound`, by object for `SubjectBound`, by subject for `ObjectBound`), then the tail's
// rows in insertion order. A cursor may be restricted by a `DeltaRole` and a delta window: it
// then yields only the rows the role admits and skips every run (and the tail) whose serial
// range holds none of them, without reading its rows.
//
// Everything here only reads the store and must not outlive its next insert.
#ifndef KORVAN_DATALOG_CURSOR_H_
#define KORVAN_DATALOG_CURSOR_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "datalog/store.h"

namespace korvan::datalog {

// The access path of a cursor: which of subject and object are given.
enum class AccessMode : uint8_t {
  NeitherBound = 0,
  SubjectBound = 1,
  ObjectBound = 2,
  BothBound = 3,
};

// The semi-naive role of a positive atom in one pass: `Delta` admits the facts inside the delta
// window only, `Full` every fact, `Old` the facts outside the window only.
enum class DeltaRole : uint8_t { Delta = 0, Full = 1, Old = 2 };

// The delta window [lo, hi) over fact serials: a fact with serial s is a delta fact when
// lo <= s - 1 < hi.
struct DeltaWindow {
  uint64_t lo = 0;
  uint64_t hi = 0;
};

inline bool role_admits(DeltaRole role, DeltaWindow window, uint32_t serial) {
  const uint64_t t = uint64_t{serial} - 1;
  switch (role) {
    case DeltaRole::Delta:
      return window.lo <= t && t < window.hi;
    case DeltaRole::Full:
      return true;
    case DeltaRole::Old:
      return t < window.lo || t >= window.hi;
  }
  return true;
}

// True when some serial of [min_serial, max_serial] (both non-zero) could pass the role.
inline bool role_admits_some(DeltaRole role, DeltaWindow window, uint32_t min_serial,
                             uint32_t max_serial) {
  const uint64_t first = uint64_t{min_serial} - 1;
  const uint64_t last = uint64_t{max_serial} - 1;
  switch (role) {
    case DeltaRole::Delta:
      return last >= window.lo && first < window.hi && window.lo < window.hi;
    case DeltaRole::Full:
      return true;
    case DeltaRole::Old:
      return first < window.lo || last >= window.hi;
  }
  return true;
}

// A reference to one relation: its index, relation id (index + 1), predicate id and graph id.
struct RelationHandle {
  uint32_t index = 0;
  uint32_t relation_id = 0;
  uint32_t predicate = 0;
  uint32_t graph = 0;
};

RelationHandle relation_handle(const DatalogStore& store, size_t index);

// The relations of a store that match a predicate and a graph (0 = any), in (predicate name,
// graph name) order; or a single relation, yielded once.
class RelationIter {
 public:
  static RelationIter pattern(const DatalogStore& store, uint32_t predicate, uint32_t graph);
  static RelationIter single(const DatalogStore& store, std::optional<uint32_t> index);

  std::optional<RelationHandle> next();

 private:
  const DatalogStore* store_ = nullptr;
  bool single_ = false;
  std::optional<uint32_t> held_;
  uint32_t predicate_ = 0;
  uint32_t graph_ = 0;
  size_t position_ = 0;
};

inline std::optional<RelationHandle> relation_iter_next(RelationIter& it) { return it.next(); }

// The rows of one relation by access mode, optionally restricted by a role and a window.
class RelationCursor {
 public:
  RelationCursor() = default;
  RelationCursor(const DatalogStore& store, uint32_t relation_index, AccessMode mode,
                 uint32_t first, uint32_t second, DeltaRole role = DeltaRole::Full,
                 DeltaWindow window = {});

  // The next row, or false when the cursor is finished.
  bool next(uint32_t& subject, uint32_t& object, uint32_t& serial);

  // Prepares part `part` (a run index; the number of runs stands for the tail).
  void seek_run(size_t part);

 private:
  enum class PartKind : uint8_t { Range, List, Single, Tail, TailList, Finished };

  const DatalogStore* store_ = nullptr;
  const DatalogRelation* relation_ = nullptr;
  uint32_t relation_index_ = 0;
  AccessMode mode_ = AccessMode::NeitherBound;
  uint32_t first_ = 0;
  uint32_t second_ = 0;
  DeltaRole role_ = DeltaRole::Full;
  DeltaWindow window_;
  size_t part_ = 0;
  PartKind kind_ = PartKind::Finished;
  const SortedRun* run_ = nullptr;
  const uint32_t* list_ = nullptr;       // run rows of a List part
  const uint64_t* tail_list_ = nullptr;  // tail entries of a TailList part
  size_t position_ = 0;
  size_t end_ = 0;
};

// The row numbers of `run` whose object is `object`, in ascending subject order: a slice of the
// run's object permutation (built on first use).
std::span<const uint32_t> run_object_rows(const SortedRun& run, uint32_t object);

// One ordered stream of rows of one relation, for a frontier.
struct FrontierSource {
  enum class Kind : uint8_t { RunRange, RunRows, TailRows };
  Kind kind = Kind::RunRange;
  const SortedRun* run = nullptr;
  const DatalogRelation* relation = nullptr;  // tail rows
  std::span<const uint32_t> rows;             // RunRows: borrowed slice of the permutation
  std::vector<uint32_t> tail_rows;            // TailRows: owned list of tail row numbers
  size_t position = 0;
  size_t end = 0;
};

// A k-way merge of sources in ascending order of one key position, with forward seeks.
class FrontierCursor {
 public:
  enum class Key : uint8_t { Subject, Object };

  FrontierCursor(Key key, std::vector<FrontierSource> sources)
      : key_(key), sources_(std::move(sources)) {}

  // Rebuilds the heap from the sources' current rows.
  void rebuild();
  // Removes the smallest entry: its (key, serial), or none when every source is exhausted.
  std::optional<std::pair<uint32_t, uint32_t>> pop();
  // Moves every source to its first row whose key is at least `key`, then rebuilds.
  void seek(uint32_t key);

  bool empty() const { return heap_.empty(); }

 private:
  struct Entry {
    uint32_t key;
    uint32_t serial;
    uint32_t source;
  };
  bool head(const FrontierSource& source, uint32_t& key, uint32_t& serial) const;
  void push(Entry entry);

  Key key_;
  std::vector<FrontierSource> sources_;
  std::vector<Entry> heap_;
};

// The subject- and object-keyed operations under the names the engine uses.
inline void frontier_rebuild_subject(FrontierCursor& f) { f.rebuild(); }
inline void frontier_rebuild_object(FrontierCursor& f) { f.rebuild(); }
inline std::optional<std::pair<uint32_t, uint32_t>> frontier_pop_subject(FrontierCursor& f) {
  return f.pop();
}
inline std::optional<std::pair<uint32_t, uint32_t>> frontier_pop_object(FrontierCursor& f) {
  return f.pop();
}
inline void frontier_seek_subject(FrontierCursor& f, uint32_t key) { f.seek(key); }
inline void frontier_seek_object(FrontierCursor& f, uint32_t key) { f.seek(key); }

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_CURSOR_H_
