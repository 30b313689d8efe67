#include "rdf-core/mutable/internal/refreeze.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/internal_failure.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/mutable/internal/scratch_array.h"
#include "rdf-core/dataset/quad_index.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core::internal {
namespace {

// What numbering a term first needs to know of it, one byte per term of a table: a leaf (an IRI
// or a blank node: no parts), a literal of one of the first few datatypes the table's literals
// name (its datatype is numbered before it), or a term whose row must be read (a triple term, a
// literal of any other datatype, a row that is not sound). Found in one pass over the rows in
// order, so that numbering reads no scattered rows.
class TermClasses {
 public:
  static constexpr uint8_t kLeaf = 0;
  static constexpr uint8_t kReadRow = 1;
  static constexpr uint8_t kFirstLiteral = 2;

  explicit TermClasses(std::span<const InternedTerm> rows) : classes_(rows.size() + 1, false) {
    classes_[0] = kReadRow;
    uint32_t last_datatype = kNoTerm;
    uint8_t last_class = kReadRow;
    for (size_t i = 0; i < rows.size(); ++i) {
      const InternedTerm& r = rows[i];
      uint8_t c = kReadRow;
      if (r.is_iri() || r.is_blank()) {
        c = kLeaf;
      } else if (r.is_literal()) {
        const uint32_t datatype = r.literal_datatype();
        if (datatype != last_datatype) {
          last_datatype = datatype;
          last_class = literal_class(rows, datatype);
        }
        c = last_class;
      }
      classes_[i + 1] = c;
    }
  }

  uint8_t operator[](uint32_t id) const { return classes_[id]; }
  // The datatype of a literal of class `c` (kFirstLiteral or above).
  uint32_t datatype(uint8_t c) const { return datatypes_[c - kFirstLiteral]; }
  void prefetch(uint32_t id) const { __builtin_prefetch(&classes_[id]); }
  void release() { classes_.release(); }

 private:
  // The class of literals of `datatype`: kReadRow for a datatype that is not an IRI of the table
  // (numbering reports it) or past the first few.
  uint8_t literal_class(std::span<const InternedTerm> rows, uint32_t datatype) {
    for (size_t k = 0; k < datatypes_.size(); ++k) {
      if (datatypes_[k] == datatype) return static_cast<uint8_t>(kFirstLiteral + k);
    }
    if (datatype == kNoTerm || datatype > rows.size() || !rows[datatype - 1].is_iri() ||
        datatypes_.size() == 255 - kFirstLiteral + 1) {
      return kReadRow;
    }
    datatypes_.push_back(datatype);
    return static_cast<uint8_t>(kFirstLiteral + datatypes_.size() - 1);
  }

  ScratchArray<uint8_t> classes_;
  std::vector<uint32_t> datatypes_;
};

// The terms of one frozen dataset numbered as a freeze meets them: a term's number is the count
// of distinct terms met up to and including it, parts before the terms that name them. The walk
// reads only the numbers and classes of the terms it meets and keeps the order it met them in;
// the terms are copied afterwards in that order by a bulk fill of the new table, each term's row
// fetched ahead.
class MeetingOrder {
 public:
  explicit MeetingOrder(const TermTable& terms)
      : rows_(terms.rows()),
        texts_(terms.arena()),
        number_(terms.size() + 1, true),
        classes_(terms.rows()),
        order_(terms.size(), false) {}

  // Meets the term `id`, with its parts first, and answers its number.
  [[gnu::always_inline]] uint32_t meet(uint32_t id) {
    if (id >= number_.size()) out_of_bounds(id);
    const uint32_t n = number_[id];
    return n != 0 ? n : meet_new(id);
  }
  // Starts loading what `meet(id)` reads: the term's number and class.
  void prefetch(uint32_t id) const {
    if (id < number_.size()) {
      __builtin_prefetch(&number_[id]);
      classes_.prefetch(id);
    }
  }
  // The number of a met term, 0 for one never met.
  uint32_t number(uint32_t id) const { return id < number_.size() ? number_[id] : 0; }
  uint32_t count() const { return count_; }
  // Whether some met term is a triple term.
  bool met_triple() const { return met_triple_; }
  // Hands back the memory only the walk needs, then all of it.
  void release_classes() { classes_.release(); }
  void release() {
    classes_.release();
    order_.release();
    number_.release();
  }

  // A copy of the met terms in their order, with their parts renamed: row n - 1 holds term n.
  // Not indexed yet.
  TermTable copy_terms() const {
    TermTable table;
    table.fill_unique_rows(count_, Source(*this));
    if (table.size() != count_) base::throw_internal_failure("a refrozen term's row is its number");
    return table;
  }

 private:
  // The met terms as the rows of a fill: row k is the base row of the term numbered k + 1 with
  // its parts renamed, its texts in the base's arena.
  class Source final : public TermTable::FillSource {
   public:
    explicit Source(const MeetingOrder& order) : order_(order) {}
    InternedTerm row(std::size_t k) const override {
      InternedTerm row = order_.rows_[order_.order_[k] - 1];
      if (row.is_literal()) {
        row.w[3] = order_.number_[row.w[3]];
      } else if (row.is_triple()) {
        for (int j = 1; j <= 3; ++j) row.w[j] = order_.number_[row.w[j]];
      }
      return row;
    }
    std::string_view texts(std::size_t) const override { return order_.texts_; }
    void prefetch(std::size_t k) const override {
      const char* row = reinterpret_cast<const char*>(&order_.rows_[order_.order_[k] - 1]);
      __builtin_prefetch(row);
      __builtin_prefetch(row + sizeof(InternedTerm) - 1);
    }

   private:
    const MeetingOrder& order_;
  };

  [[noreturn]] void out_of_bounds(uint32_t id) const {
    base::throw_internal_failure("index out of bounds: the dataset has no term " +
                                 std::to_string(id));
  }

  // Numbers the term `id`, whose parts are numbered.
  uint32_t take_number(uint32_t id) {
    order_[count_] = id;
    return number_[id] = ++count_;
  }

  [[gnu::noinline]] uint32_t meet_new(uint32_t root) {
    if (root == 0) out_of_bounds(root);
    const uint8_t c = classes_[root];
    if (c == TermClasses::kLeaf) return take_number(root);  // most terms: no parts
    if (c >= TermClasses::kFirstLiteral) {
      const uint32_t datatype = classes_.datatype(c);
      if (number_[datatype] == 0) take_number(datatype);
      return take_number(root);
    }
    const InternedTerm& leaf = rows_[root - 1];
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
        met_triple_ = true;  // numbered once its parts are, on the next visit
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
      base::throw_internal_failure(
          "internal error: entered unreachable code: a literal datatype must resolve to an IRI");
    }
    if (number_[datatype] == 0) take_number(datatype);
    return take_number(id);
  }

  std::span<const InternedTerm> rows_;
  std::string_view texts_;
  ScratchArray<uint32_t> number_;
  TermClasses classes_;
  // order_[k] is the base id of the term numbered k + 1.
  ScratchArray<uint32_t> order_;
  uint32_t count_ = 0;
  bool met_triple_ = false;
  // Pending terms of a walk: a term id, and whether its parts have already been met.
  std::vector<std::pair<uint32_t, bool>> work_;
};

// Sorts the first `count` runs given as (key << 32 | payload) by key, `max_key` the largest key,
// in a few stable radix passes of at most 11 bits.
void sort_by_high_word(ScratchArray<uint64_t>& runs, size_t count, uint32_t max_key) {
  const int bits = std::max(1, static_cast<int>(std::bit_width(max_key)));
  const int passes = (bits + 10) / 11;
  const int width = (bits + passes - 1) / passes;
  const size_t buckets = size_t{1} << width;
  const uint64_t mask = buckets - 1;
  ScratchArray<uint64_t> scratch(count, false);
  std::vector<size_t> tally(buckets);
  for (int k = 0; k < passes; ++k) {
    const int shift = 32 + k * width;
    std::fill(tally.begin(), tally.end(), 0);
    for (size_t i = 0; i < count; ++i) ++tally[(runs[i] >> shift) & mask];
    if (count == 0 || tally[(runs[0] >> shift) & mask] == count) continue;
    size_t sum = 0;
    for (size_t& c : tally) sum += std::exchange(c, sum);
    for (size_t i = 0; i < count; ++i) scratch[tally[(runs[i] >> shift) & mask]++] = runs[i];
    runs.swap(scratch);
  }
}

// Sorts the rows of one subject (all equal in `s`) by predicate, object and graph, and answers
// whether they are distinct. Runs are short as a rule; a long one goes to the library sort.
bool sort_run(std::span<QuadRow> run) {
  auto less = [](const QuadRow& a, const QuadRow& b) {
    const uint64_t x = uint64_t{a.p} << 32 | a.o;
    const uint64_t y = uint64_t{b.p} << 32 | b.o;
    return x < y || (x == y && a.g < b.g);
  };
  if (run.size() > 24) {
    std::sort(run.begin(), run.end(), less);
    return std::adjacent_find(run.begin(), run.end()) == run.end();
  }
  bool distinct = true;
  for (size_t i = 1; i < run.size(); ++i) {
    const QuadRow row = run[i];
    size_t j = i;
    for (; j > 0 && less(row, run[j - 1]); --j) run[j] = run[j - 1];
    // The row stops above one not greater than it: an equal one is a duplicate.
    if (j > 0 && !less(run[j - 1], row)) distinct = false;
    run[j] = row;
  }
  return distinct;
}

}  // namespace

std::shared_ptr<const RdfDataset> refreeze_base(const RdfDataset& base) {
  if (!base.reifiers().empty() || !base.annotations().empty() || !base.locations().empty()) {
    return nullptr;
  }
  const std::span<const QuadRow> quads = base.quads();
  const size_t n = quads.size();
  if (n >= UINT32_MAX) {
    base::throw_internal_failure("a frozen dataset's quad positions fit in 32 bits");
  }

  RdfDatasetBuilder builder;
  // The rows leave in ascending SPOG order and distinct (the base's rows are), so they go to the
  // frozen dataset as they are, neither indexed nor sorted again.
  LargeArray<QuadRow> sorted;
  TermTable table;
  // What the walk establishes on its way, handed to the freeze so that it does not scan the rows
  // and terms again: the rows' order (subjects' runs ascend by distinct new subjects, each run's
  // rows distinct), whether some row is in a named graph (every row's graph is one of the
  // base's named graphs, which are all declared), and whether some kept term is a triple term.
  SortedFreezeFacts facts;
  bool runs_distinct = true;
  bool rows_in_named_graphs = false;
  {
    // 1. The numbering: the rows in stored order, then the named graphs ascending by base id.
    // Objects are the terms a walk meets far apart: their numbers and classes are fetched ahead.
    // Each subject's rows form one run (the rows ascend by subject); a run is kept as
    // (new subject << 32 | first row).
    MeetingOrder order(base.terms());
    // At most one run per row; only the runs written take memory.
    ScratchArray<uint64_t> runs(n, false);
    size_t run_count = 0;
    // The new id of every row's object, so that ordering the rows reads no scattered numbers.
    ScratchArray<uint32_t> objects(n, false);
    TermId last_subject = kNoTerm;
    auto meet_row = [&](size_t i) __attribute__((always_inline)) {
      const QuadRow& q = quads[i];
      const uint32_t s = order.meet(q.s);
      if (q.s != last_subject) {
        if (q.s < last_subject) {
          base::throw_internal_failure("a frozen dataset's quads ascend by subject");
        }
        last_subject = q.s;
        runs[run_count++] = uint64_t{s} << 32 | i;
      }
      order.meet(q.p);
      objects[i] = order.meet(q.o);
      if (q.g != kNoTerm) {
        order.meet(q.g);
        rows_in_named_graphs = true;
      }
    };
    constexpr size_t kAhead = 32;
    size_t i = 0;
    for (; i + kAhead < n; ++i) {
      const QuadRow& ahead = quads[i + kAhead];
      order.prefetch(ahead.o);
      if (ahead.s != quads[i + kAhead - 1].s) order.prefetch(ahead.s);
      meet_row(i);
    }
    for (; i < n; ++i) meet_row(i);
    std::vector<TermId> graphs;
    graphs.reserve(base.named_graphs().size());
    for (TermId g : base.named_graphs()) graphs.push_back(order.meet(g));
    for (TermId g : graphs) builder.declare_named_graph(g);
    order.release_classes();

    // 2. The rows in order: the runs ascending by new subject, each run's rows renamed and
    // sorted in place. Predicates and graphs are few, so their numbers stay in cache; a run's
    // rows and objects are fetched a few runs ahead.
    sort_by_high_word(runs, run_count, order.count());
    sorted.reserve(n);
    constexpr size_t kRunsAhead = 8;
    for (size_t r = 0; r < run_count; ++r) {
      if (r + kRunsAhead < run_count) {
        const size_t ahead = static_cast<uint32_t>(runs[r + kRunsAhead]);
        __builtin_prefetch(&quads[ahead]);
        __builtin_prefetch(&quads[ahead] + 4);
        __builtin_prefetch(&quads[ahead] + 8);
        __builtin_prefetch(&objects[ahead]);
      }
      const uint32_t s = static_cast<uint32_t>(runs[r] >> 32);
      const size_t first = static_cast<uint32_t>(runs[r]);
      const TermId subject = quads[first].s;
      const size_t begin = sorted.size();
      for (size_t j = first; j < n && quads[j].s == subject; ++j) {
        const QuadRow& q = quads[j];
        sorted.push_back(
            {s, order.number(q.p), objects[j], q.g == kNoTerm ? kNoTerm : order.number(q.g)});
      }
      runs_distinct &= sort_run(std::span<QuadRow>(sorted).subspan(begin));
    }
    // The rows' memory goes back before the new table takes its own.
    objects.release();
    runs.release();

    // 3. The terms, copied in their new order.
    table = order.copy_terms();
    facts.holds_triple_term = order.met_triple();
    order.release();
  }
  // A row set that is not distinct is left to the freeze's own check, which refuses it.
  facts.quads_ascending = runs_distinct;
  facts.quads_in_named_graphs = rows_in_named_graphs;

  // 4. The terms, indexed once the walk's memory is handed back. Every row and term came from a
  // validated dataset, so the builder is frozen directly.
  table.reindex();
  return dataset_builder_freeze_sorted(std::move(builder), std::move(table), std::move(sorted),
                                       facts);
}

}  // namespace korvan::rdf_core::internal
