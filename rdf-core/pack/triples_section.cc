#include "rdf-core/pack/triples_section.h"

#include <algorithm>

#include "base/internal_failure.h"
#include "base/try.h"
#include "rdf-core/pack/internal/bytes.h"

namespace korvan::rdf_core {
namespace {

using pack_internal::load_u64;
using pack_internal::put_u64;

std::unexpected<PackError> malformed(std::string_view message) {
  return std::unexpected(PackError::malformed(message));
}

// Reads fields of a block in order; `at` is the offset of the next field.
struct BlockReader {
  std::span<const uint8_t> block;
  size_t at = 0;

  [[nodiscard]] std::expected<uint64_t, PackError> u64() {
    if (block.size() - at < 8) return std::unexpected(PackError::truncated(at + 8, block.size()));
    const uint64_t v = load_u64(block.data() + at);
    at += 8;
    return v;
  }
  [[nodiscard]] std::expected<IntVectorRef, PackError> ints() {
    const IntVectorRef v = KORVAN_TRY(IntVectorRef::from_bytes(block.subspan(at)));
    at += v.byte_size();
    return v;
  }
  [[nodiscard]] std::expected<RankSelectRef, PackError> bits() {
    const RankSelectRef v = KORVAN_TRY(RankSelectRef::from_bytes(block.subspan(at)));
    at += v.byte_size();
    return v;
  }
  [[nodiscard]] std::expected<std::span<const uint8_t>, PackError> list_bytes() {
    if (block.size() - at < 8) return std::unexpected(PackError::truncated(at + 8, block.size()));
    const uint64_t length = load_u64(block.data() + at);
    at += 8;
    if (length > block.size() - at) {
      const uint64_t end = at + length < at ? UINT64_MAX : at + length;
      return std::unexpected(PackError::truncated(end, block.size()));
    }
    const std::span<const uint8_t> bytes = block.subspan(at, length);
    at += length;
    return bytes;
  }
};

[[nodiscard]] std::expected<void, PackError> strictly_ascending(const IntVectorRef& map,
                                                                std::string_view message) {
  for (uint64_t i = 1; i < map.count(); ++i) {
    if (map.get(i) <= map.get(i - 1)) return malformed(message);
  }
  return {};
}

// The sum of the values, or nothing on overflow.
std::optional<uint64_t> checked_sum(const IntVectorRef& values) {
  uint64_t sum = 0;
  for (uint64_t i = 0; i < values.count(); ++i) {
    if (__builtin_add_overflow(sum, values.get(i), &sum)) return std::nullopt;
  }
  return sum;
}

// The list check: offsets ascend and stay in range, positions are below `bound` and do not wrap,
// and every list ends where the next begins.
[[nodiscard]] std::expected<void, PackError> check_lists(const FoqIndex& index, uint64_t bound) {
  const uint64_t n = index.offsets.count();
  const uint64_t size = index.lists.size();
  uint64_t previous_offset = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t offset = index.offsets.get(i);
    if (i > 0 && offset < previous_offset)
      return malformed("triples: foq index offsets are not ascending");
    if (offset > size) return malformed("triples: foq index offset out of range");
    previous_offset = offset;
    const std::span<const uint8_t> list = index.lists.subspan(offset);
    size_t cursor = 0;
    uint64_t position = 0;
    for (uint64_t k = 0, count = index.counts.get(i); k < count; ++k) {
      const uint64_t delta = KORVAN_TRY(read_varint(list, cursor));
      const uint64_t next = position + delta;
      if (k > 0 && next < position)
        return malformed("triples: foq index positions are not ascending");
      position = k == 0 ? delta : next;
      if (position >= bound) return malformed("triples: foq index position out of range");
    }
    const uint64_t end = i + 1 < n ? index.offsets.get(i + 1) : size;
    if (offset + cursor != end) {
      return malformed("triples: foq index list length disagrees with the next offset");
    }
  }
  return {};
}

// The position lists of one index read in step, one cursor per list.
class ListCursors {
 public:
  explicit ListCursors(const FoqIndex& index) : index_(index) {
    const uint64_t n = index.offsets.count();
    at_.resize(n);
    left_.resize(n);
    position_.assign(n, 0);
    for (uint64_t i = 0; i < n; ++i) {
      at_[i] = index.offsets.get(i);
      left_[i] = index.counts.get(i);
    }
  }

  // Whether the next position of list `i` is `expected` (and takes it).
  [[nodiscard]] std::expected<bool, PackError> take(uint64_t i, uint64_t expected) {
    if (left_[i] == 0) return false;
    --left_[i];
    size_t cursor = static_cast<size_t>(at_[i]);
    const uint64_t delta = KORVAN_TRY(read_varint(index_.lists, cursor));
    at_[i] = cursor;
    position_[i] += delta;
    return position_[i] == expected;
  }

 private:
  const FoqIndex& index_;
  std::vector<uint64_t> at_;
  std::vector<uint64_t> left_;
  std::vector<uint64_t> position_;
};

// What the scans rely on beyond the counts, in one pass over the trie: every subject's run ends
// on a set bit of `bp` and every pair's on one of `bo`, predicates ascend within a subject and
// objects within a pair, each predicate list holds exactly the pairs of its predicate and each
// object list exactly the pairs that hold its object, both ascending, and the predicate totals
// count the triples.
[[nodiscard]] std::expected<void, PackError> check_trie(const PartitionRef& p) {
  for (const IntVectorRef* map : {&p.local_s, &p.local_p, &p.local_o}) {
    if (map->count() > 0 && map->get(0) == 0) return malformed("triples: local map holds the id 0");
  }
  const uint64_t pairs = p.sp.count();
  const uint64_t triples = p.so.count();
  if (pairs > 0 && !p.bp.get(pairs - 1)) {
    return malformed("triples: bp does not end the last subject");
  }
  if (triples > 0 && !p.bo.get(triples - 1)) {
    return malformed("triples: bo does not end the last pair");
  }
  ListCursors by_predicate(p.predicates);
  ListCursors by_object(p.objects);
  std::vector<uint64_t> totals(p.local_p.count(), 0);
  uint64_t j = 0;
  bool pair_starts = true;
  for (uint64_t x = 0; x < triples; ++x) {
    const uint64_t q = p.sp.get(j);
    if (pair_starts) {
      if (j > 0 && !p.bp.get(j - 1) && q <= p.sp.get(j - 1)) {
        return malformed("triples: sp entries are not strictly ascending within a subject");
      }
      if (!KORVAN_TRY(by_predicate.take(q, j))) {
        return malformed("triples: predicate list disagrees with the trie");
      }
    } else if (p.so.get(x) <= p.so.get(x - 1)) {
      return malformed("triples: so entries are not strictly ascending within a pair");
    }
    if (!KORVAN_TRY(by_object.take(p.so.get(x), j))) {
      return malformed("triples: object list disagrees with the trie");
    }
    ++totals[q];
    pair_starts = p.bo.get(x);
    if (pair_starts) ++j;
  }
  for (uint64_t q = 0; q < totals.size(); ++q) {
    if (totals[q] != p.predicates.totals.get(q)) {
      return malformed("triples: predicate total disagrees with the trie");
    }
  }
  return {};
}

}  // namespace

[[nodiscard]] std::expected<PartitionRef, PackError> PartitionRef::from_bytes(
    std::span<const uint8_t> block) {
  BlockReader r{block};
  PartitionRef p;
  const uint64_t graph = KORVAN_TRY(r.u64());
  if (graph != 0) p.graph = graph;
  p.n_triples = KORVAN_TRY(r.u64());
  p.local_s = KORVAN_TRY(r.ints());
  p.local_p = KORVAN_TRY(r.ints());
  p.local_o = KORVAN_TRY(r.ints());
  p.sp = KORVAN_TRY(r.ints());
  p.bp = KORVAN_TRY(r.bits());
  p.so = KORVAN_TRY(r.ints());
  p.bo = KORVAN_TRY(r.bits());
  p.predicates.offsets = KORVAN_TRY(r.ints());
  p.predicates.counts = KORVAN_TRY(r.ints());
  p.predicates.totals = KORVAN_TRY(r.ints());
  p.predicates.lists = KORVAN_TRY(r.list_bytes());
  p.objects.offsets = KORVAN_TRY(r.ints());
  p.objects.counts = KORVAN_TRY(r.ints());
  p.objects.lists = KORVAN_TRY(r.list_bytes());

  KORVAN_TRY(strictly_ascending(p.local_s, "triples: local_s map is not strictly ascending"));
  KORVAN_TRY(strictly_ascending(p.local_p, "triples: local_p map is not strictly ascending"));
  KORVAN_TRY(strictly_ascending(p.local_o, "triples: local_o map is not strictly ascending"));
  if (p.bp.len() != p.sp.count()) return malformed("triples: bp length disagrees with sp");
  if (p.bo.len() != p.so.count()) return malformed("triples: bo length disagrees with so");
  if (p.so.count() != p.n_triples) return malformed("triples: so length disagrees with n_triples");
  if (p.bp.total_ones() != p.local_s.count()) {
    return malformed("triples: bp popcount disagrees with the subject count");
  }
  if (p.bo.total_ones() != p.sp.count()) {
    return malformed("triples: bo popcount disagrees with the (s,p)-pair count");
  }
  for (uint64_t j = 0; j < p.sp.count(); ++j) {
    if (p.sp.get(j) >= p.local_p.count())
      return malformed("triples: sp entry addresses no local predicate");
  }
  for (uint64_t x = 0; x < p.so.count(); ++x) {
    if (p.so.get(x) >= p.local_o.count())
      return malformed("triples: so entry addresses no local object");
  }
  const uint64_t n_p = p.local_p.count();
  if (p.predicates.offsets.count() != n_p || p.predicates.counts.count() != n_p ||
      p.predicates.totals.count() != n_p) {
    return malformed("triples: predicate index length disagrees with local_p");
  }
  const uint64_t n_o = p.local_o.count();
  if (p.objects.offsets.count() != n_o || p.objects.counts.count() != n_o) {
    return malformed("triples: object index length disagrees with local_o");
  }
  if (checked_sum(p.predicates.counts) != p.sp.count()) {
    return malformed("triples: predicate index counts do not sum to sp.len()");
  }
  if (checked_sum(p.predicates.totals) != p.n_triples) {
    return malformed("triples: predicate index totals do not sum to n_triples");
  }
  if (checked_sum(p.objects.counts) != p.n_triples) {
    return malformed("triples: object index counts do not sum to so.len()");
  }
  KORVAN_TRY(check_lists(p.predicates, p.sp.count()));
  KORVAN_TRY(check_lists(p.objects, p.sp.count()));
  if (r.at != block.size()) return malformed("triples: partition block has trailing garbage");
  KORVAN_TRY(check_trie(p));
  return p;
}

[[nodiscard]] std::expected<TriplesSection, PackError> pack_triples_section_parse(
    std::span<const uint8_t> section) {
  if (section.empty()) return std::unexpected(PackError::truncated(1, 0));
  if (section[0] != 1) return malformed("triples: unsupported format version");
  if (section.size() < 9) return std::unexpected(PackError::truncated(9, section.size()));
  const uint64_t count = load_u64(section.data() + 1);
  if (count == 0) return malformed("triples: missing the mandatory default-graph partition");
  TriplesSection out;
  // Every partition takes at least its 8-byte length: reserve no more than the bytes allow.
  out.partitions.reserve(std::min<uint64_t>(count, (section.size() - 9) / 8));
  uint64_t at = 9;
  for (uint64_t i = 0; i < count; ++i) {
    if (section.size() - at < 8)
      return std::unexpected(PackError::truncated(at + 8, section.size()));
    const uint64_t length = load_u64(section.data() + at);
    if (length > section.size() - at - 8) {
      const uint64_t end = at + 8 + length < at ? UINT64_MAX : at + 8 + length;
      return std::unexpected(PackError::truncated(end, section.size()));
    }
    PartitionRef p = KORVAN_TRY(PartitionRef::from_bytes(section.subspan(at + 8, length)));
    if (i == 0 && p.graph) return malformed("triples: partition 0 must be the default graph");
    if (i > 0 && !p.graph) return malformed("triples: only partition 0 may be the default graph");
    out.partitions.push_back(p);
    at += 8 + length;
  }
  uint64_t previous = 0;
  for (size_t i = 1; i < out.partitions.size(); ++i) {
    if (!out.partitions[i].graph) {
      base::throw_internal_failure("checked above: partitions[1..] are all named-graph");
    }
    const uint64_t graph = *out.partitions[i].graph;
    if (graph <= previous) {
      return malformed("triples: named-graph partitions are not strictly ascending by graph id");
    }
    previous = graph;
    out.graph_index.emplace(graph, i);
  }
  return out;
}

[[nodiscard]] std::expected<void, PackError> pack_triples_check_ids(const TriplesSection& section,
                                                                    uint64_t n_terms) {
  for (const PartitionRef& p : section.partitions) {
    if (p.graph && *p.graph > n_terms)
      return malformed("triples: unified id exceeds the dictionary");
    for (const IntVectorRef* map : {&p.local_s, &p.local_p, &p.local_o}) {
      if (map->count() > 0 && map->get(map->count() - 1) > n_terms) {
        return malformed("triples: unified id exceeds the dictionary");
      }
    }
  }
  return {};
}

std::vector<uint8_t> pack_triples_partition_encode(std::optional<uint64_t> graph,
                                                   std::vector<PackTriple> triples) {
  auto local_map = [&](int at) {
    std::vector<uint64_t> map;
    map.reserve(triples.size());
    for (const PackTriple& t : triples) map.push_back(t[at]);
    std::ranges::sort(map);
    map.erase(std::unique(map.begin(), map.end()), map.end());
    return map;
  };
  const std::vector<uint64_t> map_s = local_map(0), map_p = local_map(1), map_o = local_map(2);
  static constexpr std::string_view kMissing[] = {"s came from this triple list",
                                                  "p came from this triple list",
                                                  "o came from this triple list"};
  const std::vector<uint64_t>* maps[] = {&map_s, &map_p, &map_o};
  for (PackTriple& t : triples) {
    for (int at = 0; at < 3; ++at) {
      const auto found = std::ranges::lower_bound(*maps[at], t[at]);
      if (found == maps[at]->end() || *found != t[at]) base::throw_internal_failure(kMissing[at]);
      t[at] = static_cast<uint64_t>(found - maps[at]->begin());
    }
  }
  std::ranges::sort(triples);
  triples.erase(std::unique(triples.begin(), triples.end()), triples.end());

  std::vector<uint64_t> sp, so;
  BitSequence bp, bo;
  std::vector<std::vector<uint64_t>> by_predicate(map_p.size()), by_object(map_o.size());
  std::vector<uint64_t> totals(map_p.size(), 0);
  uint64_t pairs = 0;
  for (size_t i = 0; i < triples.size();) {
    const uint64_t s = triples[i][0], p = triples[i][1];
    const uint64_t j = pairs++;
    sp.push_back(p);
    by_predicate[p].push_back(j);
    size_t k = i;
    for (; k < triples.size() && triples[k][0] == s && triples[k][1] == p; ++k) {
      so.push_back(triples[k][2]);
      by_object[triples[k][2]].push_back(j);
      ++totals[p];
      bo.push(k + 1 == triples.size() || triples[k + 1][0] != s || triples[k + 1][1] != p);
    }
    bp.push(k == triples.size() || triples[k][0] != s);
    i = k;
  }
  auto index = [](const std::vector<std::vector<uint64_t>>& lists, std::vector<uint64_t>& offsets,
                  std::vector<uint64_t>& counts, std::vector<uint8_t>& bytes) {
    for (const std::vector<uint64_t>& list : lists) {
      offsets.push_back(bytes.size());
      counts.push_back(list.size());
      uint64_t previous = 0;
      for (uint64_t position : list) {
        write_varint(bytes, position - previous);
        previous = position;
      }
    }
  };
  std::vector<uint64_t> p_offsets, p_counts, o_offsets, o_counts;
  std::vector<uint8_t> p_lists, o_lists;
  index(by_predicate, p_offsets, p_counts, p_lists);
  index(by_object, o_offsets, o_counts, o_lists);

  std::vector<uint8_t> out;
  put_u64(out, graph.value_or(0));
  put_u64(out, triples.size());
  IntVector::from_values(map_s).append_bytes(out);
  IntVector::from_values(map_p).append_bytes(out);
  IntVector::from_values(map_o).append_bytes(out);
  IntVector::from_values(sp).append_bytes(out);
  std::move(bp).build().append_bytes(out);
  IntVector::from_values(so).append_bytes(out);
  std::move(bo).build().append_bytes(out);
  IntVector::from_values(p_offsets).append_bytes(out);
  IntVector::from_values(p_counts).append_bytes(out);
  IntVector::from_values(totals).append_bytes(out);
  put_u64(out, p_lists.size());
  pack_internal::put_bytes(out, p_lists);
  IntVector::from_values(o_offsets).append_bytes(out);
  IntVector::from_values(o_counts).append_bytes(out);
  put_u64(out, o_lists.size());
  pack_internal::put_bytes(out, o_lists);
  return out;
}

}  // namespace korvan::rdf_core
