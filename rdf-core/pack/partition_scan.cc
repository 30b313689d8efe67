#include "rdf-core/pack/partition_scan.h"

#include "base/internal_failure.h"
#include "lex/text/text_format.h"

namespace korvan::rdf_core {
namespace {

// The index of `value` in the ascending range [lo, hi) of `v`, if present.
std::optional<uint64_t> search(const IntVectorRef& v, uint64_t lo, uint64_t hi, uint64_t value) {
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    const uint64_t at = v.get(mid);
    if (at == value) return mid;
    if (at < value) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::nullopt;
}

[[noreturn]] void unreadable(const PackError& error) {
  base::throw_internal_failure(
      lex::str_cat("validated at PartitionRef::from_bytes time: ", pack_error_display(error)));
}

}  // namespace

PartitionScan::PartitionScan(const PartitionRef& partition, const PackPattern& pattern)
    : p_(&partition) {
  const PartitionRef& p = partition;
  std::optional<uint64_t> k, q, x;
  if (pattern.s && !(k = search(p.local_s, 0, p.local_s.count(), *pattern.s))) return;
  if (pattern.p && !(q = search(p.local_p, 0, p.local_p.count(), *pattern.p))) return;
  if (pattern.o && !(x = search(p.local_o, 0, p.local_o.count(), *pattern.o))) return;
  k_ = k.value_or(0);
  q_ = q.value_or(0);
  x_ = x.value_or(0);
  if (k) {
    const auto [begin, end] = pairs_of(k_);
    subject_ = k_;
    pair_ = begin;
    pair_end_ = end;
    if (!q && !x) {
      kind_ = Kind::Subject;
      obj_ = objects_of(begin).first;
      obj_end_ = objects_of(end - 1).second;
      return;
    }
    if (!q) {
      kind_ = Kind::SubjectObject;
      return;
    }
    const std::optional<uint64_t> j = search(p.sp, begin, end, q_);
    kind_ = x ? Kind::Single : Kind::Pair;
    if (!j) {
      kind_ = Kind::Empty;
      return;
    }
    pair_ = *j;
    std::tie(obj_, obj_end_) = objects_of(*j);
    if (x) {
      const std::optional<uint64_t> at = find_object(*j, x_);
      done_ = !at;
      obj_end_ = obj_;
    }
    return;
  }
  if (!q && !x) {
    kind_ = Kind::Full;
    obj_end_ = p.n_triples;
    return;
  }
  if (q && !x) {
    kind_ = Kind::Predicate;
    list_ = read_list(p.predicates, q_);
    return;
  }
  if (!q) {
    kind_ = Kind::Object;
    list_ = read_list(p.objects, x_);
    return;
  }
  const bool by_object = p.objects.counts.get(x_) <= p.predicates.counts.get(q_);
  kind_ = by_object ? Kind::PredicateObjectByObject : Kind::PredicateObjectByPredicate;
  const FoqIndex& index = by_object ? p.objects : p.predicates;
  const uint64_t i = by_object ? x_ : q_;
  lazy_ = index.lists.subspan(index.offsets.get(i));
  lazy_left_ = index.counts.get(i);
}

std::pair<uint64_t, uint64_t> PartitionScan::pairs_of(uint64_t k) const {
  const uint64_t begin = k == 0 ? 0 : *p_->bp.select1(k - 1) + 1;
  const std::optional<uint64_t> last = p_->bp.select1(k);
  if (!last) base::throw_internal_failure("every local subject has a bp boundary bit");
  return {begin, *last + 1};
}

std::pair<uint64_t, uint64_t> PartitionScan::objects_of(uint64_t j) const {
  const uint64_t begin = j == 0 ? 0 : *p_->bo.select1(j - 1) + 1;
  const std::optional<uint64_t> last = p_->bo.select1(j);
  if (!last) base::throw_internal_failure("every sp position has a bo boundary bit");
  return {begin, *last + 1};
}

std::optional<uint64_t> PartitionScan::find_object(uint64_t j, uint64_t x) const {
  const auto [begin, end] = objects_of(j);
  return search(p_->so, begin, end, x);
}

std::vector<uint64_t> PartitionScan::read_list(const FoqIndex& index, uint64_t i) const {
  const std::span<const uint8_t> bytes = index.lists.subspan(index.offsets.get(i));
  const uint64_t count = index.counts.get(i);
  std::vector<uint64_t> out;
  out.reserve(count);
  size_t cursor = 0;
  uint64_t position = 0;
  for (uint64_t n = 0; n < count; ++n) {
    std::expected<uint64_t, PackError> delta = read_varint(bytes, cursor);
    if (!delta) unreadable(delta.error());
    position += *delta;
    out.push_back(position);
  }
  return out;
}

uint64_t PartitionScan::next_position() {
  std::expected<uint64_t, PackError> delta = read_varint(lazy_, lazy_cursor_);
  if (!delta) unreadable(delta.error());
  lazy_position_ += *delta;
  --lazy_left_;
  return lazy_position_;
}

bool PartitionScan::open_next_position() {
  if (list_at_ >= list_.size()) return false;
  pair_ = list_[list_at_++];
  subject_ = p_->bp.rank1(pair_);
  std::tie(obj_, obj_end_) = objects_of(pair_);
  return true;
}

std::optional<LocalTriple> PartitionScan::next() {
  const PartitionRef& p = *p_;
  switch (kind_) {
    case Kind::Full:
    case Kind::Subject: {
      if (obj_ >= obj_end_) return std::nullopt;
      const LocalTriple out{subject_, p.sp.get(pair_), p.so.get(obj_)};
      if (p.bo.get(obj_)) {
        if (kind_ == Kind::Full && p.bp.get(pair_)) ++subject_;
        ++pair_;
      }
      ++obj_;
      return out;
    }
    case Kind::Pair:
      if (obj_ >= obj_end_) return std::nullopt;
      return LocalTriple{k_, q_, p.so.get(obj_++)};
    case Kind::Single:
      if (done_) return std::nullopt;
      done_ = true;
      return LocalTriple{k_, q_, x_};
    case Kind::SubjectObject:
      while (pair_ < pair_end_) {
        const uint64_t j = pair_++;
        if (find_object(j, x_)) return LocalTriple{k_, p.sp.get(j), x_};
      }
      return std::nullopt;
    case Kind::Predicate:
      while (obj_ >= obj_end_) {
        if (!open_next_position()) return std::nullopt;
      }
      return LocalTriple{subject_, q_, p.so.get(obj_++)};
    case Kind::Object: {
      if (list_at_ >= list_.size()) return std::nullopt;
      const uint64_t j = list_[list_at_++];
      return LocalTriple{p.bp.rank1(j), p.sp.get(j), x_};
    }
    case Kind::PredicateObjectByObject:
      while (lazy_left_ > 0) {
        const uint64_t j = next_position();
        if (p.sp.get(j) == q_) return LocalTriple{p.bp.rank1(j), q_, x_};
      }
      return std::nullopt;
    case Kind::PredicateObjectByPredicate:
      while (lazy_left_ > 0) {
        const uint64_t j = next_position();
        if (find_object(j, x_)) return LocalTriple{p.bp.rank1(j), q_, x_};
      }
      return std::nullopt;
    case Kind::Empty:
      break;
  }
  return std::nullopt;
}

PackSizeHint PartitionScan::size_hint() const {
  switch (kind_) {
    case Kind::Full:
    case Kind::Subject: {
      if (obj_ >= obj_end_) return {0, 0};
      const uint64_t in_pair = objects_of(pair_).second - obj_;
      const bool last_pair =
          kind_ == Kind::Full ? pair_ + 1 == p_->sp.count() : pair_ + 1 == pair_end_;
      return {in_pair, last_pair ? std::optional<uint64_t>(in_pair) : std::nullopt};
    }
    case Kind::Pair:
      return {obj_end_ - obj_, obj_end_ - obj_};
    case Kind::Single:
      return {done_ ? 0 : 1, done_ ? 0 : 1};
    case Kind::SubjectObject:
      return {0, pair_end_ - pair_};
    case Kind::Predicate: {
      const uint64_t in_pair = obj_end_ - obj_;
      return {in_pair, list_at_ >= list_.size() ? std::optional<uint64_t>(in_pair) : std::nullopt};
    }
    case Kind::Object:
      return {list_.size() - list_at_, list_.size() - list_at_};
    case Kind::PredicateObjectByObject:
    case Kind::PredicateObjectByPredicate:
      return {0, lazy_left_};
    case Kind::Empty:
      break;
  }
  return {0, 0};
}

uint64_t PartitionScan::advance(uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) {
    if (!next()) return n - i;
  }
  return 0;
}

std::optional<LocalTriple> PartitionScan::nth(uint64_t n) {
  if (advance(n) != 0) return std::nullopt;
  return next();
}

std::optional<PackQuad> SectionScan::next() {
  while (!finished_) {
    if (!scan_) {
      if (partition_ >= section_->partitions.size()) {
        finished_ = true;
        break;
      }
      scan_.emplace(section_->partitions[partition_], pattern_);
    }
    const PartitionRef& p = section_->partitions[partition_];
    if (std::optional<LocalTriple> t = scan_->next()) {
      return PackQuad{p.local_s.get(t->s), p.local_p.get(t->p), p.local_o.get(t->o), p.graph};
    }
    scan_.reset();
    ++partition_;
  }
  return std::nullopt;
}

uint64_t SectionScan::advance(uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) {
    if (!next()) return n - i;
  }
  return 0;
}

}  // namespace korvan::rdf_core
