#include "rdf-core/internal/refreeze.h"

#include <algorithm>
#include <bit>
#include <cstdint>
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

// The numbering a freeze gives the terms of one frozen dataset: a term's number is the count of
// distinct terms met up to and including it, parts before the terms that name them.
class BaseNumbering {
 public:
  explicit BaseNumbering(const TermTable& terms)
      : rows_(terms.rows()), number_(terms.size() + 1, 0) {
    origins_.reserve(terms.size() + 1);
    origins_.push_back(0);
  }

  // Meets the term `id`, with its parts first, and answers its number.
  [[gnu::always_inline]] uint32_t meet(uint32_t id) {
    if (id >= number_.size()) out_of_bounds(id);
    const uint32_t n = number_[id];
    return n != 0 ? n : meet_new(id);
  }
  // Starts loading what `meet(id)` reads first.
  void prefetch_number(uint32_t id) const {
    if (id < number_.size()) __builtin_prefetch(&number_[id]);
  }
  // Starts loading the row of `id` when it is still to be met (its number is loaded by then):
  // a term met for the first time is read to find its parts.
  void prefetch_row_if_new(uint32_t id) const {
    if (id != 0 && id < number_.size() && number_[id] == 0) __builtin_prefetch(&rows_[id - 1]);
  }
  void prefetch_row(uint32_t id) const {
    if (id != 0 && id < number_.size()) __builtin_prefetch(&rows_[id - 1]);
  }
  // The number of a met term, 0 for one never met.
  uint32_t number(uint32_t id) const { return id < number_.size() ? number_[id] : 0; }
  uint32_t count() const { return static_cast<uint32_t>(origins_.size() - 1); }
  std::span<const uint32_t> numbers() const { return number_; }
  // The source id of every number, indexed by the number (entry 0 unused).
  std::span<const uint32_t> origins() const { return origins_; }

 private:
  [[noreturn]] void out_of_bounds(uint32_t id) const {
    hash::throw_internal_failure("index out of bounds: the dataset has no term " +
                                 std::to_string(id));
  }

  uint32_t take_number(uint32_t id) {
    number_[id] = static_cast<uint32_t>(origins_.size());
    origins_.push_back(id);
    return number_[id];
  }

  [[gnu::noinline]] uint32_t meet_new(uint32_t root) {
    if (root == 0) out_of_bounds(root);
    const InternedTerm& leaf = rows_[root - 1];
    if (leaf.is_iri() || leaf.is_blank()) return take_number(root);  // most terms: no parts
    if (leaf.is_literal()) {  // a datatype IRI first, when it is new
      const uint32_t datatype = leaf.literal_datatype();
      if (datatype == 0 || datatype >= number_.size() || !rows_[datatype - 1].is_iri()) {
        hash::throw_internal_failure(
            "internal error: entered unreachable code: a literal datatype must resolve to an "
            "IRI");
      }
      if (number_[datatype] == 0) take_number(datatype);
      return take_number(root);
    }
    // A post-order walk on an explicit stack: a term is numbered once every part it names is.
    work_.clear();
    work_.emplace_back(root, false);
    while (!work_.empty()) {
      const auto [id, parts_met] = work_.back();
      work_.pop_back();
      if (id == 0 || id >= number_.size()) out_of_bounds(id);
      if (number_[id] != 0) continue;
      const InternedTerm& r = rows_[id - 1];
      if (!parts_met) {
        if (r.is_literal()) {
          const uint32_t datatype = r.literal_datatype();
          if (datatype == 0 || datatype >= number_.size() || !rows_[datatype - 1].is_iri()) {
            hash::throw_internal_failure(
                "internal error: entered unreachable code: a literal datatype must resolve to an "
                "IRI");
          }
          work_.emplace_back(id, true);
          work_.emplace_back(datatype, false);
          continue;
        }
        if (r.is_triple()) {
          work_.emplace_back(id, true);
          work_.emplace_back(r.o(), false);
          work_.emplace_back(r.p(), false);
          work_.emplace_back(r.s(), false);
          continue;
        }
      }
      take_number(id);
    }
    return number_[root];
  }

  std::span<const InternedTerm> rows_;
  LargeArray<uint32_t> number_;
  LargeArray<uint32_t> origins_;
  // Pending terms of the walk: a term id, and whether its parts have already been met.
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
  if (run.size() > 24) {
    std::sort(run.begin(), run.end());
    return;
  }
  for (size_t i = 1; i < run.size(); ++i) {
    const QuadRow row = run[i];
    size_t j = i;
    for (; j > 0 && row < run[j - 1]; --j) run[j] = run[j - 1];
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

  // 1. The numbering: the rows in stored order, then the named graphs ascending by base id.
  // Objects are the terms a walk meets far apart: their numbers are fetched well ahead and, for
  // terms still to be met, their rows a little ahead. Each subject's rows form one run (the rows
  // ascend by subject); a run is kept as (new subject << 32 | first row).
  RdfDatasetBuilder builder;
  {
    BaseNumbering numbering(base.terms());
    LargeArray<uint64_t> runs;
    // The new id of every row's object, so that ordering the rows reads no scattered numbers.
    LargeArray<uint32_t> objects(quads.size());
    constexpr size_t kNumbersAhead = 32;
    constexpr size_t kRowsAhead = 16;
    for (size_t i = 0; i < quads.size(); ++i) {
      if (i + kNumbersAhead < quads.size()) numbering.prefetch_number(quads[i + kNumbersAhead].o);

      if (i + kRowsAhead < quads.size()) numbering.prefetch_row(quads[i + kRowsAhead].o);
      const QuadRow& q = quads[i];
      const uint32_t s = numbering.meet(q.s);
      if (i == 0 || q.s != quads[i - 1].s) {
        if (i != 0 && q.s < quads[i - 1].s) {
          hash::throw_internal_failure("a frozen dataset's quads ascend by subject");
        }
        runs.push_back(uint64_t{s} << 32 | i);
      }
      numbering.meet(q.p);
      objects[i] = numbering.meet(q.o);
      if (q.g != kNoTerm) numbering.meet(q.g);
    }
    std::vector<TermId> graphs;
    graphs.reserve(base.named_graphs().size());
    for (TermId g : base.named_graphs()) graphs.push_back(numbering.meet(g));
    const uint32_t terms = numbering.count();

    // 2. The terms, each copied once in its new place.
    builder.adopt_terms(
        TermTable::renumbered(base.terms(), numbering.origins(), numbering.numbers()));
    builder.reserve(0, 0, quads.size());

    // 3. The rows in order: the runs ascending by new subject, each run's rows renamed and
    // sorted. Predicates and graphs are few, so their numbers stay in cache; a run's rows and
    // objects are fetched a few runs ahead.
    sort_by_high_word(runs, terms);
    constexpr size_t kRunsAhead = 8;
    std::vector<QuadRow> run;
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
      for (size_t j = first; j < quads.size() && quads[j].s == subject; ++j) {
        const QuadRow& q = quads[j];
        run.push_back({s, numbering.number(q.p), objects[j],
                       q.g == kNoTerm ? kNoTerm : numbering.number(q.g)});
      }
      sort_run(run);
      for (const QuadRow& q : run) builder.append_unique_quad(q.s, q.p, q.o, q.g);
    }
    for (TermId g : graphs) builder.declare_named_graph(g);
  }

  // 4. Every row and term came from a validated dataset, so the builder is frozen directly.
  return dataset_builder_freeze(std::move(builder));
}

}  // namespace korvan::rdf_core::internal
