#include "datalog/cursor.h"

#include <algorithm>

#include "base/internal_failure.h"

namespace korvan::datalog {

RelationHandle relation_handle(const DatalogStore& store, size_t index) {
  if (index >= store.relation_count()) {
    base::throw_internal_failure("index out of bounds: the relation index names no relation");
  }
  const auto [predicate, graph] = store.relation_key(index);
  return RelationHandle{static_cast<uint32_t>(index), engine_next_id(index), predicate, graph};
}

// ---- RelationIter ---------------------------------------------------------------------------

RelationIter RelationIter::pattern(const DatalogStore& store, uint32_t predicate, uint32_t graph) {
  RelationIter it;
  it.store_ = &store;
  it.predicate_ = predicate;
  it.graph_ = graph;
  return it;
}

RelationIter RelationIter::single(const DatalogStore& store, std::optional<uint32_t> index) {
  RelationIter it;
  it.store_ = &store;
  it.single_ = true;
  it.held_ = index;
  return it;
}

std::optional<RelationHandle> RelationIter::next() {
  if (single_) {
    if (!held_) return std::nullopt;
    const uint32_t index = *held_;
    held_.reset();
    return relation_handle(*store_, index);
  }
  const std::span<const uint32_t> order = store_->relations_by_name();
  while (position_ < order.size()) {
    const uint32_t index = order[position_++];
    const auto [p, g] = store_->relation_key(index);
    if (predicate_ != 0 && p != predicate_) continue;
    if (graph_ != 0 && g != graph_) continue;
    return relation_handle(*store_, index);
  }
  return std::nullopt;
}

// ---- RelationCursor -------------------------------------------------------------------------

RelationCursor::RelationCursor(const DatalogStore& store, uint32_t relation_index,
                               AccessMode mode, uint32_t first, uint32_t second, DeltaRole role,
                               DeltaWindow window)
    : store_(&store),
      relation_(&store.relation(relation_index)),
      relation_index_(relation_index),
      mode_(mode),
      first_(first),
      second_(second),
      role_(role),
      window_(window) {
  if (mode == AccessMode::BothBound) {
    // A pair occurs at most once in a relation, so the row lookup of the store's hash index
    // gives the one row every part of the relation together could yield.
    const uint32_t serial = store.find_row(relation_index, first, second);
    kind_ = serial != 0 && role_admits(role, window, serial) ? PartKind::Single
                                                               : PartKind::Finished;
    position_ = serial;
    return;
  }
  seek_run(0);
}

void RelationCursor::seek_run(size_t part) {
  const auto& runs = relation_->runs();
  while (true) {
    part_ = part;
    if (part > runs.size()) {
      kind_ = PartKind::Finished;
      return;
    }
    if (part == runs.size()) {
      const auto tail = relation_->tail_serials();
      if (tail.empty() || !role_admits_some(role_, window_, relation_->tail_min_serial(),
                                            relation_->tail_max_serial())) {
        kind_ = PartKind::Finished;
        return;
      }
      if (mode_ == AccessMode::NeitherBound) {
        kind_ = PartKind::Tail;
        position_ = 0;
        end_ = tail.size();
        return;
      }
      const auto keys = mode_ == AccessMode::SubjectBound ? relation_->tail_by_subject()
                                                           : relation_->tail_by_object();
      const uint64_t low = uint64_t{first_} << 32;
      const auto begin = std::lower_bound(keys.begin(), keys.end(), low);
      const auto end = std::upper_bound(begin, keys.end(), low | 0xFFFFFFFFu);
      kind_ = PartKind::TailList;
      tail_list_ = keys.data();
      position_ = static_cast<size_t>(begin - keys.begin());
      end_ = static_cast<size_t>(end - keys.begin());
      return;
    }
    const SortedRun& run = *runs[part];
    if (!role_admits_some(role_, window_, run.min_serial(), run.max_serial())) {
      ++part;
      continue;
    }
    run_ = &run;
    switch (mode_) {
      case AccessMode::NeitherBound:
        kind_ = PartKind::Range;
        position_ = 0;
        end_ = run.size();
        return;
      case AccessMode::SubjectBound: {
        const auto [lo, hi] = column_equal_range(run.subjects(), first_);
        kind_ = PartKind::Range;
        position_ = lo;
        end_ = hi;
        return;
      }
      case AccessMode::ObjectBound: {
        const std::span<const uint32_t> rows = run_object_rows(run, first_);
        kind_ = PartKind::List;
        list_ = rows.data();
        position_ = 0;
        end_ = rows.size();
        return;
      }
      case AccessMode::BothBound:
        break;
    }
    base::throw_internal_failure("a both-bound cursor reads its one row from the row index");
  }
}

bool RelationCursor::next(uint32_t& subject, uint32_t& object, uint32_t& serial) {
  while (true) {
    switch (kind_) {
      case PartKind::Range:
        while (position_ < end_) {
          const size_t row = position_++;
          const uint32_t t = run_->serials()[row];
          if (role_ != DeltaRole::Full && !role_admits(role_, window_, t)) continue;
          subject = run_->subjects()[row];
          object = run_->objects()[row];
          serial = t;
          return true;
        }
        break;
      case PartKind::List:
        while (position_ < end_) {
          const uint32_t row = list_[position_++];
          const uint32_t t = run_->serials()[row];
          if (role_ != DeltaRole::Full && !role_admits(role_, window_, t)) continue;
          subject = run_->subjects()[row];
          object = run_->objects()[row];
          serial = t;
          return true;
        }
        break;
      case PartKind::Tail:
        while (position_ < end_) {
          const size_t row = position_++;
          const uint32_t t = relation_->tail_serials()[row];
          if (role_ != DeltaRole::Full && !role_admits(role_, window_, t)) continue;
          subject = relation_->tail_subjects()[row];
          object = relation_->tail_objects()[row];
          serial = t;
          return true;
        }
        break;
      case PartKind::TailList:
        while (position_ < end_) {
          const auto row = static_cast<uint32_t>(tail_list_[position_++]);
          const uint32_t t = relation_->tail_serials()[row];
          if (role_ != DeltaRole::Full && !role_admits(role_, window_, t)) continue;
          subject = relation_->tail_subjects()[row];
          object = relation_->tail_objects()[row];
          serial = t;
          return true;
        }
        break;
      case PartKind::Single:
        kind_ = PartKind::Finished;
        subject = first_;
        object = second_;
        serial = static_cast<uint32_t>(position_);
        return true;
      case PartKind::Finished:
        return false;
    }
    seek_run(part_ + 1);
  }
}

std::span<const uint32_t> run_object_rows(const SortedRun& run, uint32_t object) {
  const std::span<const uint32_t> permutation = run.object_permutation();
  const auto objects = run.objects();
  const auto begin = std::lower_bound(permutation.begin(), permutation.end(), object,
                                      [&](uint32_t row, uint32_t key) { return objects[row] < key; });
  const auto end = std::upper_bound(begin, permutation.end(), object,
                                    [&](uint32_t key, uint32_t row) { return key < objects[row]; });
  return permutation.subspan(static_cast<size_t>(begin - permutation.begin()),
                             static_cast<size_t>(end - begin));
}

// ---- FrontierCursor -------------------------------------------------------------------------

bool FrontierCursor::head(const FrontierSource& source, uint32_t& key, uint32_t& serial) const {
  if (source.position >= source.end) return false;
  const bool by_subject = key_ == Key::Subject;
  switch (source.kind) {
    case FrontierSource::Kind::RunRange: {
      const size_t row = source.position;
      key = by_subject ? source.run->subjects()[row] : source.run->objects()[row];
      serial = source.run->serials()[row];
      return true;
    }
    case FrontierSource::Kind::RunRows: {
      const uint32_t row = source.rows[source.position];
      key = by_subject ? source.run->subjects()[row] : source.run->objects()[row];
      serial = source.run->serials()[row];
      return true;
    }
    case FrontierSource::Kind::TailRows: {
      const uint32_t row = source.tail_rows[source.position];
      key = by_subject ? source.relation->tail_subjects()[row]
                       : source.relation->tail_objects()[row];
      serial = source.relation->tail_serials()[row];
      return true;
    }
  }
  return false;
}

namespace {
struct EntryGreater {
  template <class E>
  bool operator()(const E& a, const E& b) const {
    if (a.key != b.key) return a.key > b.key;
    if (a.serial != b.serial) return a.serial > b.serial;
    return a.source > b.source;
  }
};
}  // namespace

void FrontierCursor::push(Entry entry) {
  heap_.push_back(entry);
  std::push_heap(heap_.begin(), heap_.end(), EntryGreater{});
}

void FrontierCursor::rebuild() {
  heap_.clear();
  for (size_t i = 0; i < sources_.size(); ++i) {
    uint32_t key, serial;
    if (head(sources_[i], key, serial)) push(Entry{key, serial, static_cast<uint32_t>(i)});
  }
}

std::optional<std::pair<uint32_t, uint32_t>> FrontierCursor::pop() {
  if (heap_.empty()) return std::nullopt;
  std::pop_heap(heap_.begin(), heap_.end(), EntryGreater{});
  const Entry top = heap_.back();
  heap_.pop_back();
  FrontierSource& source = sources_[top.source];
  uint32_t key, serial;
  if (!head(source, key, serial)) {
    base::throw_internal_failure("a frontier entry always names a live source row");
  }
  ++source.position;
  uint32_t next_key, next_serial;
  if (head(source, next_key, next_serial)) push(Entry{next_key, next_serial, top.source});
  return std::pair{key, serial};
}

void FrontierCursor::seek(uint32_t target) {
  const bool by_subject = key_ == Key::Subject;
  for (FrontierSource& source : sources_) {
    size_t lo = source.position;
    size_t hi = source.end;
    // The first row at or after the position whose key is not below the target.
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      uint32_t key;
      switch (source.kind) {
        case FrontierSource::Kind::RunRange:
          key = by_subject ? source.run->subjects()[mid] : source.run->objects()[mid];
          break;
        case FrontierSource::Kind::RunRows:
          key = by_subject ? source.run->subjects()[source.rows[mid]]
                           : source.run->objects()[source.rows[mid]];
          break;
        case FrontierSource::Kind::TailRows:
        default: {
          const uint32_t row = source.tail_rows[mid];
          key = by_subject ? source.relation->tail_subjects()[row]
                           : source.relation->tail_objects()[row];
          break;
        }
      }
      if (key < target) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    source.position = lo;
  }
  rebuild();
}

}  // namespace korvan::datalog
