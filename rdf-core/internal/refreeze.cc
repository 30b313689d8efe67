#include "rdf-core/internal/refreeze.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hash/internal_failure.h"
#include "rdf-core/dataset_builder.h"
#include "rdf-core/quad_index.h"
#include "rdf-core/term_table.h"

namespace korvan::rdf_core::internal {
namespace {

// A zero-filled array of ids in the term table's memory, whose large blocks sit on huge pages, as
// the scattered reads of a big numbering want.
class IdArray {
 public:
  explicit IdArray(size_t size)
      : size_(size),
        data_(static_cast<uint32_t*>(term_table_allocate(bytes(), alignof(uint32_t)))) {
    std::memset(data_, 0, bytes());
  }
  IdArray(const IdArray&) = delete;
  IdArray& operator=(const IdArray&) = delete;
  ~IdArray() { term_table_deallocate(data_, bytes(), alignof(uint32_t)); }

  size_t size() const { return size_; }
  uint32_t& operator[](size_t i) { return data_[i]; }
  const uint32_t& operator[](size_t i) const { return data_[i]; }

 private:
  size_t bytes() const { return std::max<size_t>(size_, 1) * sizeof(uint32_t); }

  size_t size_;
  uint32_t* data_;
};

// The terms of one frozen dataset numbered and copied as a freeze meets them: a term's number is
// the count of distinct terms met up to and including it, parts before the terms that name them,
// and row n - 1 of the copy holds term n. Each term is copied when it is first met, so its row
// and texts are read once, right after the walk has fetched them.
class MeetingCopy {
 public:
  explicit MeetingCopy(const TermTable& terms)
      : rows_(terms.rows()), texts_(terms.arena()), number_(terms.size() + 1) {}

  // Meets the term `id`, with its parts first, and answers its number.
  [[gnu::always_inline]] uint32_t meet(uint32_t id) {
    if (id >= number_.size()) out_of_bounds(id);
    const uint32_t n = number_[id];
    return n != 0 ? n : meet_new(id);
  }
  // The three loads `meet(id)` makes for a new term, to be started in this order some rows
  // apart: its number, then (the number loaded) its row, then (the row loaded) its text.
  void prefetch_number(uint32_t id) const {
    if (id < number_.size()) __builtin_prefetch(&number_[id]);
  }
  void prefetch_row(uint32_t id) const {
    if (id != 0 && id < number_.size()) __builtin_prefetch(&rows_[id - 1]);
  }
  void prefetch_text_if_new(uint32_t id) const {
    if (id == 0 || id >= number_.size() || number_[id] != 0) return;
    const InternedTerm& r = rows_[id - 1];
    if (r.is_triple()) return;
    const uint32_t offset = r.is_literal() ? r.w[4] : r.w[1];
    if (offset < texts_.size()) __builtin_prefetch(texts_.data() + offset);
  }
  // The number of a met term, 0 for one never met.
  uint32_t number(uint32_t id) const { return id < number_.size() ? number_[id] : 0; }
  uint32_t count() const { return static_cast<uint32_t>(table_.size()); }
  // The copied terms, indexed; the copy is spent afterwards.
  TermTable take_table() && {
    table_.reindex();
    return std::move(table_);
  }

 private:
  [[noreturn]] void out_of_bounds(uint32_t id) const {
    hash::throw_internal_failure("index out of bounds: the dataset has no term " +
                                 std::to_string(id));
  }

  // Numbers the term `id`, whose parts are numbered, and copies it with its parts renamed.
  uint32_t take_number(uint32_t id) {
    InternedTerm row = rows_[id - 1];
    if (row.is_literal()) {
      row.w[3] = number_[row.w[3]];
    } else if (row.is_triple()) {
      for (int k = 1; k <= 3; ++k) row.w[k] = number(row.w[k]);
    }
    return number_[id] = table_.append_unique_row(row, texts_);
  }

  [[gnu::noinline]] uint32_t meet_new(uint32_t root) {
    if (root == 0) out_of_bounds(root);
    const InternedTerm& leaf = rows_[root - 1];
    if (leaf.is_iri() || leaf.is_blank()) return take_number(root);  // most terms: no parts
    if (leaf.is_literal()) return meet_literal(root);
    // A post-order walk of a triple term on an explicit stack: a term is numbered once every
    // part it names is.
    work_.clear();
    work_.emplace_back(root, false);
    while (!work_.empty()) {
      const auto [id, parts_met] = work_.back();
      work_.pop_back();
      if (id == 0 || id >= number_.size()) out_of_bounds(id);
      if (number_[id] != 0) continue;
      const InternedTerm& r = rows_[id - 1];
      if (r.is_literal()) {
        meet_literal(id);
      } else if (r.is_triple() && !parts_met) {
        work_.emplace_back(id, true);
        work_.emplace_back(r.o(), false);
        work_.emplace_back(r.p(), false);
        work_.emplace_back(r.s(), false);
      } else {
        take_number(id);
      }
    }
    return number_[root];
  }

  // Meets a new literal: its datatype IRI first.
  uint32_t meet_literal(uint32_t id) {
    const uint32_t datatype = rows_[id - 1].literal_datatype();
    if (datatype == 0 || datatype >= number_.size() || !rows_[datatype - 1].is_iri()) {
      hash::throw_internal_failure(
          "internal error: entered unreachable code: a literal datatype must resolve to an IRI");
    }
    if (number_[datatype] == 0) take_number(datatype);
    return take_number(id);
  }

  std::span<const InternedTerm> rows_;
  std::string_view texts_;
  IdArray number_;
  TermTable table_;
  // Pending terms of a walk: a term id, and whether its parts have already been met.
  std::vector<std::pair<uint32_t, bool>> work_;
};

// Sorts runs given as (key << 32 | payload) by key, `max_key` the largest key, in a few stable
// radix passes of at most 11 bits.
void sort_by_high_word(LargeArray<uint64_t>& runs, uint32_t max_key) {
  const int bits = std::max(1, static_cast<int>(std::bit_width(max_key)));
  const int passes = (bits + 10) / 11;
  const int width = (bits + passes - 1) / passes;
  const size_t buckets = size_t{1} << width;
  const uint64_t mask = buckets - 1;
  LargeArray<uint64_t> scratch(runs.size());
  std::vector<size_t> count(buckets);
  for (int k = 0; k < passes; ++k) {
    const int shift = 32 + k * width;
    std::fill(count.begin(), count.end(), 0);
    for (uint64_t r : runs) ++count[(r >> shift) & mask];
    if (count[(runs.empty() ? 0 : runs[0] >> shift) & mask] == runs.size()) continue;
    size_t sum = 0;
    for (size_t& c : count) sum += std::exchange(c, sum);
    for (uint64_t r : runs) scratch[count[(r >> shift) & mask]++] = r;
    runs.swap(scratch);
  }
}

// Sorts the rows of one subject (all equal in `s`) by predicate, object and graph. Runs are short
// as a rule; a long one goes to the library sort.
void sort_run(std::span<QuadRow> run) {
  auto less = [](const QuadRow& a, const QuadRow& b) {
    const uint64_t x = uint64_t{a.p} << 32 | a.o;
    const uint64_t y = uint64_t{b.p} << 32 | b.o;
    return x < y || (x == y && a.g < b.g);
  };
  if (run.size() > 24) {
    std::sort(run.begin(), run.end(), less);
    return;
  }
  for (size_t i = 1; i < run.size(); ++i) {
    const QuadRow row = run[i];
    size_t j = i;
    for (; j > 0 && less(row, run[j - 1]); --j) run[j] = run[j - 1];
    run[j] = row;
  }
}

}  // namespace

std::shared_ptr<const RdfDataset> refreeze_base(const RdfDataset& base) {
  if (!base.reifiers().empty() || !base.annotations().empty() || !base.locations().empty()) {
    return nullptr;
  }
  const std::span<const QuadRow> quads = base.quads();
  if (quads.size() >= UINT32_MAX) {
    hash::throw_internal_failure("a frozen dataset's quad positions fit in 32 bits");
  }

  // 1. The numbering and the terms: the rows in stored order, then the named graphs ascending by
  // base id. Objects are the terms a walk meets far apart: their numbers, rows and texts are
  // fetched ahead in turn. Each subject's rows form one run (the rows ascend by subject); a run
  // is kept as (new subject << 32 | first row).
  RdfDatasetBuilder builder;
  // The rows leave in ascending SPOG order and distinct (the base's rows are), so they go to the
  // frozen dataset as they are, neither indexed nor sorted again.
  LargeArray<QuadRow> sorted;
  {
    MeetingCopy copy(base.terms());
    LargeArray<uint64_t> runs;
    // The new id of every row's object, so that ordering the rows reads no scattered numbers.
    const size_t n = quads.size();
    IdArray objects(n);
    TermId last_subject = kNoTerm;
    auto meet_row = [&](size_t i) __attribute__((always_inline)) {
      const QuadRow& q = quads[i];
      const uint32_t s = copy.meet(q.s);
      if (q.s != last_subject) {
        if (q.s < last_subject) {
          hash::throw_internal_failure("a frozen dataset's quads ascend by subject");
        }
        last_subject = q.s;
        runs.push_back(uint64_t{s} << 32 | i);
      }
      copy.meet(q.p);
      objects[i] = copy.meet(q.o);
      if (q.g != kNoTerm) copy.meet(q.g);
    };
    constexpr size_t kNumbersAhead = 24;
    constexpr size_t kRowsAhead = 12;
    constexpr size_t kTextsAhead = 6;
    size_t i = 0;
    for (; i + kNumbersAhead < n; ++i) {
      copy.prefetch_number(quads[i + kNumbersAhead].o);
      copy.prefetch_row(quads[i + kRowsAhead].o);
      copy.prefetch_text_if_new(quads[i + kTextsAhead].o);
      meet_row(i);
    }
    for (; i < n; ++i) meet_row(i);
    std::vector<TermId> graphs;
    graphs.reserve(base.named_graphs().size());
    for (TermId g : base.named_graphs()) graphs.push_back(copy.meet(g));
    const uint32_t terms = copy.count();

    // 2. The rows in order: the runs ascending by new subject, each run's rows renamed and
    // sorted. Predicates and graphs are few, so their numbers stay in cache; a run's rows and
    // objects are fetched a few runs ahead.
    sort_by_high_word(runs, terms);
    sorted.reserve(n);
    constexpr size_t kRunsAhead = 8;
    std::vector<QuadRow> run;
    run.reserve(64);
    for (size_t r = 0; r < runs.size(); ++r) {
      if (r + kRunsAhead < runs.size()) {
        const size_t ahead = static_cast<uint32_t>(runs[r + kRunsAhead]);
        __builtin_prefetch(&quads[ahead]);
        __builtin_prefetch(&quads[ahead] + 4);
        __builtin_prefetch(&objects[ahead]);
      }
      const uint32_t s = static_cast<uint32_t>(runs[r] >> 32);
      const size_t first = static_cast<uint32_t>(runs[r]);
      const TermId subject = quads[first].s;
      run.clear();
      for (size_t j = first; j < n && quads[j].s == subject; ++j) {
        const QuadRow& q = quads[j];
        run.push_back(
            {s, copy.number(q.p), objects[j], q.g == kNoTerm ? kNoTerm : copy.number(q.g)});
      }
      sort_run(run);
      sorted.insert(sorted.end(), run.begin(), run.end());
    }

    // 3. The terms, indexed.
    builder.adopt_terms(std::move(copy).take_table());
    for (TermId g : graphs) builder.declare_named_graph(g);
  }

  // 4. Every row and term came from a validated dataset, so the builder is frozen directly.
  return dataset_builder_freeze_sorted(std::move(builder), std::move(sorted));
}

}  // namespace korvan::rdf_core::internal
