#include "datalog/store.h"

#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <numeric>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "hash/fixed_hash.h"

namespace korvan::datalog {
namespace {

uint64_t row_hash(uint32_t subject, uint32_t object) {
  return hash::fold_multiply((uint64_t{subject} << 32 | object) ^ hash::kFixedSeed,
                             hash::kFixedMix);
}

// Lower bound of `key` in column[from..], by the galloping probe of positions from + 1,
// from + 3, from + 7, ... then a binary search inside the last step.
size_t gallop_lower_bound(std::span<const uint32_t> column, uint32_t key) {
  const size_t n = column.size();
  if (n == 0 || column[0] >= key) return 0;
  if (n == 1 || column[1] >= key) return 1;
  size_t below = 1;  // a position known to hold a value below the key
  size_t probe = 3;
  while (probe < n && column[probe] < key) {
    below = probe;
    probe = probe * 2 + 1;
  }
  const size_t end = std::min(probe, n);
  return static_cast<size_t>(std::lower_bound(column.begin() + static_cast<ptrdiff_t>(below) + 1,
                                              column.begin() + static_cast<ptrdiff_t>(end), key) -
                             column.begin());
}

void insert_sorted(std::vector<uint64_t>& keys, uint64_t key) {
  keys.insert(std::upper_bound(keys.begin(), keys.end(), key), key);
}

// Merges the rows of `older` and `newer` (each ascending by (subject, object)) into one run; a
// pair held by both keeps the smaller serial.
std::unique_ptr<SortedRun> merge_runs(const SortedRun& older, const SortedRun& newer) {
  const size_t n = older.size() + newer.size();
  std::vector<uint32_t> s, o, serial;
  s.reserve(n);
  o.reserve(n);
  serial.reserve(n);
  const auto as = older.subjects(), ao = older.objects(), aser = older.serials();
  const auto bs = newer.subjects(), bo = newer.objects(), bser = newer.serials();
  size_t i = 0, j = 0;
  while (i < as.size() && j < bs.size()) {
    const uint64_t a = uint64_t{as[i]} << 32 | ao[i];
    const uint64_t b = uint64_t{bs[j]} << 32 | bo[j];
    if (a < b) {
      s.push_back(as[i]);
      o.push_back(ao[i]);
      serial.push_back(aser[i]);
      ++i;
    } else if (b < a) {
      s.push_back(bs[j]);
      o.push_back(bo[j]);
      serial.push_back(bser[j]);
      ++j;
    } else {
      s.push_back(as[i]);
      o.push_back(ao[i]);
      serial.push_back(std::min(aser[i], bser[j]));
      ++i;
      ++j;
    }
  }
  s.insert(s.end(), as.begin() + static_cast<ptrdiff_t>(i), as.end());
  o.insert(o.end(), ao.begin() + static_cast<ptrdiff_t>(i), ao.end());
  serial.insert(serial.end(), aser.begin() + static_cast<ptrdiff_t>(i), aser.end());
  s.insert(s.end(), bs.begin() + static_cast<ptrdiff_t>(j), bs.end());
  o.insert(o.end(), bo.begin() + static_cast<ptrdiff_t>(j), bo.end());
  serial.insert(serial.end(), bser.begin() + static_cast<ptrdiff_t>(j), bser.end());
  return std::make_unique<SortedRun>(std::move(s), std::move(o), std::move(serial));
}

}  // namespace

// ---- SortedRun ------------------------------------------------------------------------------

SortedRun::SortedRun(std::vector<uint32_t> subjects, std::vector<uint32_t> objects,
                     std::vector<uint32_t> serials)
    : subjects_(std::move(subjects)), objects_(std::move(objects)), serials_(std::move(serials)) {
  if (!serials_.empty()) {
    const auto [lo, hi] = std::minmax_element(serials_.begin(), serials_.end());
    min_serial_ = *lo;
    max_serial_ = *hi;
  }
}

std::span<const uint32_t> SortedRun::object_permutation() const {
  std::call_once(permutation_once_, [this] {
    std::vector<uint32_t> rows(subjects_.size());
    std::iota(rows.begin(), rows.end(), 0u);
    // Rows are already ascending by (subject, object), so a stable sort by object alone gives
    // (object, subject) order.
    std::stable_sort(rows.begin(), rows.end(),
                     [this](uint32_t a, uint32_t b) { return objects_[a] < objects_[b]; });
    permutation_ = std::move(rows);
    permutation_built_.store(true, std::memory_order_release);
  });
  return permutation_;
}

// ---- NameOrder ------------------------------------------------------------------------------

void NameOrder::refresh(const IdSpace& ids) {
  const uint64_t total = ids.size();
  if (total == sorted_.size()) return;
  const auto by_name = [&ids](uint32_t a, uint32_t b) {
    return ids.name_unchecked(a) < ids.name_unchecked(b);
  };
  std::vector<uint32_t> fresh(total - sorted_.size());
  std::iota(fresh.begin(), fresh.end(),
            base::to_u32_or_fail(sorted_.size() + 1, "an id space holds at most 2^32 - 1 names"));
  if (fresh.size() > 4096) {
    tbb::parallel_sort(fresh.begin(), fresh.end(), by_name);
  } else {
    std::sort(fresh.begin(), fresh.end(), by_name);
  }
  if (sorted_.empty()) {
    sorted_ = std::move(fresh);
  } else {
    std::vector<uint32_t> merged(total);
    std::merge(sorted_.begin(), sorted_.end(), fresh.begin(), fresh.end(), merged.begin(), by_name);
    sorted_ = std::move(merged);
  }
  rank_.resize(total);
  for (uint32_t position = 0; position < total; ++position) rank_[sorted_[position] - 1] = position;
}

// ---- DatalogStore ---------------------------------------------------------------------------

std::optional<uint32_t> DatalogStore::find_relation(uint32_t predicate, uint32_t graph) const {
  const auto it = relation_map_.find(uint64_t{predicate} << 32 | graph);
  if (it == relation_map_.end()) return std::nullopt;
  return it->second;
}

uint32_t DatalogStore::relation_for(uint32_t predicate, uint32_t graph) {
  const uint64_t key = uint64_t{predicate} << 32 | graph;
  if (const auto it = relation_map_.find(key); it != relation_map_.end()) return it->second;
  const std::string_view p = ids_.name(predicate);
  const std::string_view g = ids_.name(graph);
  const auto position = std::lower_bound(
      relations_by_name_.begin(), relations_by_name_.end(), 0u, [&](uint32_t listed, uint32_t) {
        const auto [lp, lg] = relation_keys_[listed];
        const std::string_view listed_p = ids_.name_unchecked(lp);
        if (listed_p != p) return listed_p < p;
        return ids_.name_unchecked(lg) < g;
      });
  const uint32_t index = base::to_u32_or_fail(relations_.size(), "relation count exceeds u32::MAX");
  relations_.emplace_back();
  relation_keys_.emplace_back(predicate, graph);
  relation_map_.try_emplace(key, index);
  relations_by_name_.insert(position, index);
  return index;
}

uint32_t DatalogStore::find_row(size_t index, uint32_t subject, uint32_t object) const {
  const std::vector<uint64_t>& slots = relations_[index].row_slots_;
  if (slots.empty()) return 0;
  const uint64_t h = row_hash(subject, object);
  const uint64_t tag = h >> 32;
  const size_t mask = slots.size() - 1;
  for (size_t pos = h & mask;; pos = (pos + 1) & mask) {
    const uint64_t slot = slots[pos];
    if (slot == 0) return 0;
    if ((slot >> 32) == tag) {
      const auto serial = static_cast<uint32_t>(slot);
      if (fact_subject_[serial - 1] == subject && fact_object_[serial - 1] == object) {
        return serial;
      }
    }
  }
}

void DatalogStore::index_row(DatalogRelation& relation, uint32_t serial) {
  std::vector<uint64_t>& slots = relation.row_slots_;
  // Grow past three quarters full.
  if (relation.row_count_ * 4 > slots.size() * 3) {
    std::vector<uint64_t> old = std::move(slots);
    slots.assign(old.empty() ? 16 : old.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (const uint64_t slot : old) {
      if (slot == 0) continue;
      const auto k = static_cast<uint32_t>(slot);
      size_t pos = row_hash(fact_subject_[k - 1], fact_object_[k - 1]) & mask;
      while (slots[pos] != 0) pos = (pos + 1) & mask;
      slots[pos] = slot;
    }
  }
  const uint64_t h = row_hash(fact_subject_[serial - 1], fact_object_[serial - 1]);
  const size_t mask = slots.size() - 1;
  size_t pos = h & mask;
  while (slots[pos] != 0) pos = (pos + 1) & mask;
  slots[pos] = (h >> 32) << 32 | serial;
}

void DatalogStore::flush_tail(DatalogRelation& relation) {
  const size_t n = relation.tail_subjects_.size();
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return (uint64_t{relation.tail_subjects_[a]} << 32 | relation.tail_objects_[a]) <
           (uint64_t{relation.tail_subjects_[b]} << 32 | relation.tail_objects_[b]);
  });
  std::vector<uint32_t> s(n), o(n), serial(n);
  for (size_t i = 0; i < n; ++i) {
    s[i] = relation.tail_subjects_[order[i]];
    o[i] = relation.tail_objects_[order[i]];
    serial[i] = relation.tail_serials_[order[i]];
  }
  relation.tail_subjects_.clear();
  relation.tail_objects_.clear();
  relation.tail_serials_.clear();
  relation.tail_by_subject_.clear();
  relation.tail_by_object_.clear();
  relation.tail_min_serial_ = 0;
  relation.tail_max_serial_ = 0;
  auto& runs = relation.runs_;
  runs.push_back(std::make_unique<SortedRun>(std::move(s), std::move(o), std::move(serial)));
  while (runs.size() >= 2 && 2 * runs.back()->size() >= runs[runs.size() - 2]->size()) {
    std::unique_ptr<SortedRun> merged = merge_runs(*runs[runs.size() - 2], *runs.back());
    runs.pop_back();
    runs.back() = std::move(merged);
  }
}

void DatalogStore::append_row(uint32_t relation_index, uint32_t subject, uint32_t object,
                              uint32_t serial) {
  DatalogRelation& relation = relations_[relation_index];
  fact_subject_.push_back(subject);
  fact_object_.push_back(object);
  fact_relation_.push_back(relation_index);
  const uint32_t position =
      base::to_u32_or_fail(relation.tail_subjects_.size(), "relation row count exceeds u32::MAX");
  relation.tail_subjects_.push_back(subject);
  relation.tail_objects_.push_back(object);
  relation.tail_serials_.push_back(serial);
  insert_sorted(relation.tail_by_subject_, uint64_t{subject} << 32 | position);
  insert_sorted(relation.tail_by_object_, uint64_t{object} << 32 | position);
  if (relation.tail_min_serial_ == 0) relation.tail_min_serial_ = serial;
  relation.tail_max_serial_ = std::max(relation.tail_max_serial_, serial);
  ++relation.row_count_;
  relation.max_serial_ = std::max(relation.max_serial_, serial);
  index_row(relation, serial);
  if (relation.tail_subjects_.size() == kTailCapacity) flush_tail(relation);
}

std::optional<InsertedFact> DatalogStore::insert_fact(std::string_view subject,
                                                      std::string_view predicate,
                                                      std::string_view object,
                                                      std::string_view graph) {
  const uint32_t p = ids_.intern(predicate);
  const uint32_t g = ids_.intern(graph);
  const uint32_t relation_index = relation_for(p, g);
  const uint32_t serial = engine_next_id(fact_count());
  const uint32_t s = ids_.intern(subject);
  const uint32_t o = ids_.intern(object);
  if (find_row(relation_index, s, o) != 0) return std::nullopt;
  append_row(relation_index, s, o, serial);
  return InsertedFact{s, o, serial};
}

std::optional<InsertedFact> DatalogStore::insert_fact_ids(uint32_t subject, uint32_t predicate,
                                                          uint32_t object, uint32_t graph) {
  for (const uint32_t id : {predicate, graph, subject, object}) {
    if (id == 0 || id > ids_.size()) ids_.fail_unminted(id);
  }
  const uint32_t relation_index = relation_for(predicate, graph);
  const uint32_t serial = engine_next_id(fact_count());
  if (find_row(relation_index, subject, object) != 0) return std::nullopt;
  append_row(relation_index, subject, object, serial);
  return InsertedFact{subject, object, serial};
}

void DatalogStore::reserve_facts(uint64_t facts) {
  fact_subject_.reserve(fact_subject_.size() + facts);
  fact_object_.reserve(fact_object_.size() + facts);
  fact_relation_.reserve(fact_relation_.size() + facts);
}

// ---- Free functions -------------------------------------------------------------------------

bool relation_contains(const DatalogStore&, const DatalogRelation& relation, uint32_t subject,
                       uint32_t object) {
  // The rows of the runs, then the tail, as the store lays them out; the store's own hash
  // index answers the same question in one probe.
  for (const auto& run : relation.runs()) {
    const auto [lo, hi] = column_equal_range(run->subjects(), subject);
    if (lo == hi) continue;
    const auto objects = run->objects().subspan(lo, hi - lo);
    if (std::binary_search(objects.begin(), objects.end(), object)) return true;
  }
  for (size_t i = 0; i < relation.tail_subjects().size(); ++i) {
    if (relation.tail_subjects()[i] == subject && relation.tail_objects()[i] == object) {
      return true;
    }
  }
  return false;
}

std::pair<size_t, size_t> column_equal_range(std::span<const uint32_t> column, uint32_t key) {
  const size_t lower = gallop_lower_bound(column, key);
  const size_t upper = static_cast<size_t>(
      std::upper_bound(column.begin() + static_cast<ptrdiff_t>(lower), column.end(), key) -
      column.begin());
  return {lower, upper};
}

FactStrings datalog_store_fact_strings(const DatalogStore& store, uint32_t subject,
                                       uint32_t predicate, uint32_t object, uint32_t graph) {
  const IdSpace& ids = store.ids();
  return FactStrings{std::string(ids.name(subject)), std::string(ids.name(predicate)),
                     std::string(ids.name(object)), std::string(ids.name(graph))};
}

FactStrings datalog_store_serial_fact_strings(const DatalogStore& store, uint32_t serial) {
  const auto [p, g] = store.relation_key(store.fact_relation(serial));
  return datalog_store_fact_strings(store, store.fact_subject(serial), p, store.fact_object(serial),
                                    g);
}

std::string datalog_store_name_of(const DatalogStore& store, uint32_t id) {
  return std::string(store.ids().name(id));
}

std::string datalog_store_name_of(const DatalogStore&, std::string_view text) {
  return std::string(text);
}

void datalog_store_sort_serials_by_surface(const DatalogStore& store,
                                           std::vector<uint32_t>& serials) {
  const NameOrder* order = &store.name_order();
  NameOrder local;
  if (order->covered() != store.term_count()) {
    local.refresh(store.ids());
    order = &local;
  }
  struct Key {
    uint32_t s, p, o, g;
    auto operator<=>(const Key&) const = default;
  };
  std::vector<std::pair<Key, uint32_t>> keyed(serials.size());
  for (size_t i = 0; i < serials.size(); ++i) {
    const uint32_t serial = serials[i];
    const auto [p, g] = store.relation_key(store.fact_relation(serial));
    keyed[i] = {Key{order->rank(store.fact_subject(serial)), order->rank(p),
                    order->rank(store.fact_object(serial)), order->rank(g)},
                serial};
  }
  const auto less = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (keyed.size() > 65536) {
    tbb::parallel_sort(keyed.begin(), keyed.end(), less);
  } else {
    std::sort(keyed.begin(), keyed.end(), less);
  }
  for (size_t i = 0; i < serials.size(); ++i) serials[i] = keyed[i].second;
}

std::vector<FactStrings> datalog_store_export(const DatalogStore& store) {
  std::vector<uint32_t> serials(store.fact_count());
  std::iota(serials.begin(), serials.end(), 1u);
  datalog_store_sort_serials_by_surface(store, serials);
  std::vector<FactStrings> out;
  out.reserve(serials.size());
  for (const uint32_t serial : serials) {
    out.push_back(datalog_store_serial_fact_strings(store, serial));
  }
  return out;
}

std::vector<SerialFactStrings> datalog_store_export_by_serial(const DatalogStore& store) {
  std::vector<SerialFactStrings> out;
  out.reserve(store.fact_count());
  for (uint64_t serial = 1; serial <= store.fact_count(); ++serial) {
    out.push_back(
        SerialFactStrings{static_cast<uint32_t>(serial),
                          datalog_store_serial_fact_strings(store, static_cast<uint32_t>(serial))});
  }
  return out;
}

}  // namespace korvan::datalog
