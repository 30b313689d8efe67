#include "sparql-eval/bgp/bgp_eval.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "base/try.h"
#include "hash/flat_hash_map.h"
#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/terms/term_lookup.h"
#include "sparql-eval/engine/parallel.h"
#include "sparql-eval/expr/expr_program.h"
#include "sparql-eval/scratch/scratch_terms.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;
using rdf_core::GraphMode;
using rdf_core::QuadRow;
using rdf_core::RdfTerm;
using rdf_core::TermKind;

constexpr std::string_view kSlotKeysRegistered = "every slot key was registered in pass 1";

// One compiled position: a row column, a dataset term, or a nested triple (an index into the
// pattern's nested table).
struct CTerm {
  enum Kind : uint8_t { Column, Const, Nested };
  Kind kind = Column;
  uint32_t value = 0;
};

struct CTriple {
  CTerm s, p, o;
};

struct CompiledPattern {
  CTriple root;
  std::vector<CTriple> nested;
};

// ---- Pass 1: slot keys ----

// Appends the slot keys of a triple pattern in the order subject, predicate, object, nested
// triple terms entered where they stand.
void collect_slot_keys(const alg::TriplePattern& tp, std::vector<std::string>& keys) {
  std::vector<const alg::TriplePattern*> work{&tp};
  // Pending positions, taken last first: (term, predicate) entries.
  struct Item {
    const alg::TermPattern* term = nullptr;
    const alg::NamedNodePattern* predicate = nullptr;
  };
  std::vector<Item> items;
  auto push_triple = [&](const alg::TriplePattern& t) {
    items.push_back({&t.object, nullptr});
    items.push_back({nullptr, &t.predicate});
    items.push_back({&t.subject, nullptr});
  };
  push_triple(tp);
  while (!items.empty()) {
    Item item = items.back();
    items.pop_back();
    if (item.predicate != nullptr) {
      if (item.predicate->is_variable()) keys.push_back(item.predicate->text().str());
      continue;
    }
    switch (item.term->kind()) {
      case alg::TermPatternKind::Variable:
        keys.push_back(item.term->as<alg::Variable>().name.str());
        break;
      case alg::TermPatternKind::BlankNode:
        keys.push_back(blank_node_key(item.term->as<alg::BlankNode>().label.view()));
        break;
      case alg::TermPatternKind::Triple:
        push_triple(*item.term->as<alg::TermPattern::Triple>());
        break;
      default:
        break;
    }
  }
}

// ---- Pass 2: compilation ----

bool mentions_variable(const alg::TermPattern& term) {
  std::vector<const alg::TermPattern*> work{&term};
  while (!work.empty()) {
    const alg::TermPattern* t = work.back();
    work.pop_back();
    switch (t->kind()) {
      case alg::TermPatternKind::Variable:
      case alg::TermPatternKind::BlankNode:
        return true;
      case alg::TermPatternKind::Triple: {
        const alg::TriplePattern& tp = *t->as<alg::TermPattern::Triple>();
        if (tp.predicate.is_variable()) return true;
        work.push_back(&tp.object);
        work.push_back(&tp.subject);
        break;
      }
      default:
        break;
    }
  }
  return false;
}

size_t nesting_depth(const alg::TermPattern& term) {
  size_t deepest = 0;
  std::vector<std::pair<const alg::TermPattern*, size_t>> work{{&term, 0}};
  while (!work.empty()) {
    auto [t, depth] = work.back();
    work.pop_back();
    if (t->kind() != alg::TermPatternKind::Triple) continue;
    deepest = std::max(deepest, depth + 1);
    if (deepest > kMaxTripleNesting) return deepest;
    const alg::TriplePattern& tp = *t->as<alg::TermPattern::Triple>();
    work.push_back({&tp.subject, depth + 1});
    work.push_back({&tp.object, depth + 1});
  }
  return deepest;
}

// The owned term of a term pattern without variables, nested triple terms folded bottom-up.
RdfTerm ground_pattern_to_owned(const alg::TermPattern& root) {
  struct Step {
    const alg::TermPattern* term;  // null: assemble a triple from the last three results
    const alg::NamedNodePattern* predicate;
  };
  std::vector<Step> work{{&root, nullptr}};
  std::vector<RdfTerm> results;
  while (!work.empty()) {
    Step step = work.back();
    work.pop_back();
    if (step.predicate != nullptr) {
      results.push_back(RdfTerm::iri(step.predicate->text().str()));
      continue;
    }
    if (step.term == nullptr) {
      RdfTerm o = std::move(results.back());
      results.pop_back();
      RdfTerm p = std::move(results.back());
      results.pop_back();
      RdfTerm s = std::move(results.back());
      results.pop_back();
      results.push_back(RdfTerm::triple(std::move(s), std::move(p), std::move(o)));
      continue;
    }
    const alg::TermPattern& t = *step.term;
    switch (t.kind()) {
      case alg::TermPatternKind::NamedNode:
        results.push_back(RdfTerm::iri(t.as<alg::NamedNode>().iri.str()));
        break;
      case alg::TermPatternKind::Literal:
        results.push_back(literal_to_owned(t.as<alg::AlgebraLiteral>()));
        break;
      case alg::TermPatternKind::Triple: {
        const alg::TriplePattern& tp = *t.as<alg::TermPattern::Triple>();
        work.push_back({nullptr, nullptr});
        work.push_back({&tp.object, nullptr});
        work.push_back({nullptr, &tp.predicate});
        work.push_back({&tp.subject, nullptr});
        break;
      }
      default:
        base::throw_internal_failure("a ground term pattern holds no variable");
    }
  }
  return std::move(results.back());
}

class PatternCompiler {
 public:
  PatternCompiler(const SolutionSchema& schema, const RdfDataset& dataset)
      : schema_(schema), dataset_(dataset) {}

  // The compiled pattern, or nothing when it can never match.
  std::optional<CompiledPattern> compile(const alg::TriplePattern& tp) {
    if (nesting_depth(tp.subject) > kMaxTripleNesting ||
        nesting_depth(tp.object) > kMaxTripleNesting) {
      return std::nullopt;
    }
    CompiledPattern out;
    std::optional<CTriple> root = compile_triple(tp, out.nested);
    if (!root) return std::nullopt;
    out.root = *root;
    return out;
  }

 private:
  uint32_t column(std::string_view key) const {
    for (uint32_t c = 0; c < schema_.names.size(); ++c) {
      if (*schema_.names[c] == key) return c;
    }
    base::throw_internal_failure(kSlotKeysRegistered);
  }

  std::optional<CTerm> constant(const RdfTerm& term) const {
    const rdf_core::TermId id = rdf_core::rdf_dataset_find_term(dataset_.terms(), term);
    if (id == rdf_core::kNoTerm) return std::nullopt;
    return CTerm{CTerm::Const, id};
  }

  std::optional<CTerm> predicate(const alg::NamedNodePattern& p) const {
    if (p.is_variable()) return CTerm{CTerm::Column, column(p.text().view())};
    const rdf_core::TermId id = rdf_core::rdf_dataset_find_iri(dataset_.terms(), p.text().view());
    if (id == rdf_core::kNoTerm) return std::nullopt;
    return CTerm{CTerm::Const, id};
  }

  // A subject or object position that is not a structurally compiled triple term.
  std::optional<CTerm> leaf(const alg::TermPattern& t) const {
    switch (t.kind()) {
      case alg::TermPatternKind::Variable:
        return CTerm{CTerm::Column, column(t.as<alg::Variable>().name.view())};
      case alg::TermPatternKind::BlankNode:
        return CTerm{CTerm::Column, column(blank_node_key(t.as<alg::BlankNode>().label.view()))};
      default:
        return constant(ground_pattern_to_owned(t));
    }
  }

  // Compiles one triple with an explicit stack of frames over its nested triple terms.
  std::optional<CTriple> compile_triple(const alg::TriplePattern& root,
                                        std::vector<CTriple>& nested) {
    struct Frame {
      const alg::TriplePattern* tp;
      std::optional<CTerm> s;
      std::optional<CTerm> p;
    };
    std::vector<Frame> frames{{&root, std::nullopt, std::nullopt}};
    std::optional<CTerm> pending;  // a completed child, to be placed in the frame below
    while (true) {
      Frame& f = frames.back();
      std::optional<CTerm> result;
      if (pending) {
        result = pending;
        pending.reset();
      } else if (!f.s) {
        const alg::TermPattern& s = f.tp->subject;
        if (s.kind() == alg::TermPatternKind::Triple && mentions_variable(s)) {
          frames.push_back({&*s.as<alg::TermPattern::Triple>(), std::nullopt, std::nullopt});
          continue;
        }
        result = leaf(s);
        if (!result) return std::nullopt;
      } else if (!f.p) {
        f.p = predicate(f.tp->predicate);
        if (!f.p) return std::nullopt;
        continue;
      } else {
        const alg::TermPattern& o = f.tp->object;
        if (o.kind() == alg::TermPatternKind::Triple && mentions_variable(o)) {
          frames.push_back({&*o.as<alg::TermPattern::Triple>(), std::nullopt, std::nullopt});
          continue;
        }
        result = leaf(o);
        if (!result) return std::nullopt;
      }
      Frame& top = frames.back();
      if (!top.s) {
        top.s = result;
        continue;
      }
      if (!top.p) base::throw_internal_failure("the predicate is compiled before the object");
      const CTriple done{*top.s, *top.p, *result};
      frames.pop_back();
      if (frames.empty()) return done;
      nested.push_back(done);
      pending = CTerm{CTerm::Nested,
                      base::to_u32_or_fail(nested.size() - 1,
                                           "a pattern's nested triples are numbered in 32 bits")};
    }
  }

  const SolutionSchema& schema_;
  const RdfDataset& dataset_;
};

// ---- Matching ----

// The graph scope of a BGP.
struct Scope {
  enum Kind : uint8_t { Default, One, List } kind = Default;
  rdf_core::TermId graph = 0;
  std::vector<rdf_core::TermId> list;
};

// Where the previous subject lookup of one pattern ended in the quad table: rows before `pos`
// order below that lookup's key. Rows reaching a pattern often come in ascending subject order
// (a star of patterns on one subject), so the next lookup searches forward from here through a
// few nearby rows instead of the whole table.
struct Finger {
  size_t pos = 0;
};

// (s, p, o) of a quad-table row against a lookup key, with 0 in the key below every id.
bool row_before(const QuadRow& row, uint32_t s, uint32_t p, uint32_t o) {
  if (row.s != s) return row.s < s;
  if (row.p != p) return row.p < p;
  return row.o < o;
}

// The first row of `quads` (in SPOG order) not before the key, searched forward from the finger
// when the key lies past it (doubling steps, then halving), else over the rows before it.
size_t lower_bound_from(std::span<const QuadRow> quads, size_t from, uint32_t s, uint32_t p,
                        uint32_t o) {
  auto before = [&](const QuadRow& row, int) { return row_before(row, s, p, o); };
  const size_t n = quads.size();
  if (from > n) from = 0;
  if (from > 0 && !row_before(quads[from - 1], s, p, o)) {
    return static_cast<size_t>(std::lower_bound(quads.begin(), quads.begin() + from, 0, before) -
                               quads.begin());
  }
  size_t lo = from;
  size_t hi = from;
  size_t step = 1;
  while (hi < n && row_before(quads[hi], s, p, o)) {
    lo = hi + 1;
    hi = lo + step;
    step *= 2;
  }
  hi = std::min(hi, n);
  return static_cast<size_t>(std::lower_bound(quads.begin() + static_cast<ptrdiff_t>(lo),
                                              quads.begin() + static_cast<ptrdiff_t>(hi), 0,
                                              before) -
                             quads.begin());
}

// Where one step's matched rows go (`RowAccumulator`). In capped mode matching stops once the
// rows reach the cap; otherwise the first row past the cap is dropped and sets `full`.
struct RowAccumulator {
  std::vector<Row> rows;
  uint64_t cap = ~uint64_t{0};
  bool capped_mode = true;
  bool full = false;

  bool done() const { return capped_mode ? rows.size() >= cap : full; }
  void accept(Row&& row) {
    if (rows.size() < cap) {
      rows.push_back(std::move(row));
    } else {
      full = true;
    }
  }
};

// Per input row: the candidate statements examined and the rows produced.
struct RowRecord {
  uint64_t quads = 0;
  uint64_t rows = 0;
};

// The poll site the probe hears from during pattern matching.
constexpr uint8_t kBgpPollSite = 1;

struct Matcher {
  const RdfDataset& dataset;
  const CompiledPattern& pattern;
  const Scope& scope;
  rdf_core::TermId reifies;
  GovernorState* governor;  // null: ungoverned

  // The id a position scans with: a bound dataset column or a constant; 0 otherwise.
  // `blocked` is set when a column holds a term the dataset does not have.
  uint32_t resolve(const CTerm& t, const Row& row, bool& blocked) const {
    switch (t.kind) {
      case CTerm::Const:
        return t.value;
      case CTerm::Column: {
        const Slot s = row[t.value];
        if (s.kind == Slot::kDataset) return s.id;
        if (s.kind == Slot::kScratch) blocked = true;
        return 0;
      }
      default:
        return 0;
    }
  }

  // The row extended by the statement (s, p, o), or nothing when it does not fit.
  bool extend(const Row& row, uint32_t s, uint32_t p, uint32_t o, Row& out) const {
    auto quick = [&](const CTerm& t, uint32_t id) {
      if (t.kind == CTerm::Const) return t.value == id;
      if (t.kind == CTerm::Column) {
        const Slot cell = row[t.value];
        return cell.is_unbound() || (cell.kind == Slot::kDataset && cell.id == id);
      }
      return true;
    };
    const CTriple& r = pattern.root;
    if (!quick(r.s, s) || !quick(r.p, p) || !quick(r.o, o)) return false;
    out = row;
    if (pattern.nested.empty()) {
      // Constants are checked; a variable repeated in the pattern must take one id.
      auto bind = [&](const CTerm& t, uint32_t id) {
        if (t.kind != CTerm::Column) return true;
        Slot& cell = out[t.value];
        if (cell.is_unbound()) {
          cell = Slot::dataset(id);
          return true;
        }
        return cell.kind == Slot::kDataset && cell.id == id;
      };
      return bind(r.s, s) && bind(r.p, p) && bind(r.o, o);
    }
    lex::SmallVector<std::pair<CTerm, uint32_t>, 8> work;
    work.push_back({r.o, o});
    work.push_back({r.p, p});
    work.push_back({r.s, s});
    while (!work.empty()) {
      auto [t, id] = work.back();
      work.pop_back();
      switch (t.kind) {
        case CTerm::Column: {
          Slot& cell = out[t.value];
          if (cell.is_unbound()) {
            cell = Slot::dataset(id);
          } else if (!(cell.kind == Slot::kDataset && cell.id == id)) {
            return false;
          }
          break;
        }
        case CTerm::Const:
          if (t.value != id) return false;
          break;
        case CTerm::Nested: {
          const rdf_core::TermView v = dataset.terms().get(id);
          if (v.kind != TermKind::Triple || v.s == 0) return false;
          const CTriple& n = pattern.nested[t.value];
          work.push_back({n.o, v.o});
          work.push_back({n.p, v.p});
          work.push_back({n.s, v.s});
          break;
        }
      }
    }
    return true;
  }

  bool graph_fits(uint32_t g) const {
    switch (scope.kind) {
      case Scope::Default:
        return g == 0;
      case Scope::One:
        return g == scope.graph;
      default:
        return false;
    }
  }

  // Appends every extension of `row` to `out`, counting the quads examined in `quads`; ends at
  // a latched stop, a stopping probe or a done accumulator.
  void match_row(const Row& row, RowAccumulator& out, uint64_t& quads, Finger& finger) const {
    bool blocked = false;
    const uint32_t s = resolve(pattern.root.s, row, blocked);
    const uint32_t p = resolve(pattern.root.p, row, blocked);
    const uint32_t o = resolve(pattern.root.o, row, blocked);
    if (blocked) return;  // a column holding a term the dataset lacks matches nothing
    Row extended;
    // A stored quad: the governor's latch and probe are consulted first, and it is counted.
    auto offer = [&](uint32_t qs, uint32_t qp, uint32_t qo) {
      if (out.done()) return false;
      if (governor != nullptr) {
        if (governor->stopped()) return false;
        if (governor->probe && governor->ask_probe(kBgpPollSite) != rdf_core::kProbeContinue) {
          return false;
        }
      }
      if (quads != ~uint64_t{0}) ++quads;
      if (extend(row, qs, qp, qo, extended)) out.accept(std::move(extended));
      return !out.done();
    };
    // A reifier or annotation row, seen as a statement.
    auto offer_row = [&](uint32_t qs, uint32_t qp, uint32_t qo) {
      if (out.done()) return false;
      if (extend(row, qs, qp, qo, extended)) out.accept(std::move(extended));
      return !out.done();
    };
    if (scope.kind == Scope::List) {
      if (scope.list.empty()) return;
      hash::FlatHashSet<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
      for (rdf_core::TermId g : scope.list) {
        rdf_core::QuadMatches m =
            rdf_core::rdf_dataset_quads_for_pattern(dataset, s, p, o, GraphMode::OneGraph, g);
        while (const QuadRow* q = rdf_core::quad_matches_next(m)) {
          if (!seen.insert({q->s, q->p, q->o}).second) continue;
          if (!offer(q->s, q->p, q->o)) return;
        }
      }
      return;
    }
    // Over a dataset without named graphs every quad is in the default graph: the scan need not
    // bind the graph axis, which lets it use the quad table itself for a bound subject.
    GraphMode mode = GraphMode::OneGraph;
    if (scope.kind == Scope::Default) {
      mode = dataset.caps().named_graphs ? GraphMode::DefaultOnly : GraphMode::AllGraphs;
    }
    if (mode == GraphMode::AllGraphs && s != 0 && (p != 0 || o == 0)) {
      // The rows of a bound subject (and predicate) are one run of the table in its own order,
      // the order an index scan would give too.
      const std::span<const QuadRow> quads = dataset.quads();
      size_t i = lower_bound_from(quads, finger.pos, s, p, o);
      finger.pos = i;
      for (; i < quads.size(); ++i) {
        const QuadRow& q = quads[i];
        if (q.s != s || (p != 0 && q.p != p) || (o != 0 && q.o != o)) break;
        if (!offer(q.s, q.p, q.o)) return;
      }
    } else {
      rdf_core::QuadMatches m =
          rdf_core::rdf_dataset_quads_for_pattern(dataset, s, p, o, mode, scope.graph);
      while (const QuadRow* q = rdf_core::quad_matches_next(m)) {
        if (!offer(q->s, q->p, q->o)) return;
      }
    }
    // Reifier rows, as rdf:reifies statements.
    const bool predicate_fits = pattern.root.p.kind == CTerm::Column || (p != 0 && p == reifies);
    bool object_fits = true;
    if (o != 0 && pattern.root.o.kind == CTerm::Const) {
      object_fits = dataset.terms().get(o).kind == TermKind::Triple;
    }
    if (reifies != 0 && predicate_fits && object_fits && (p == 0 || p == reifies)) {
      std::span<const rdf_core::ReifierRow> rows = dataset.reifiers();
      if (s != 0) {
        auto lo = std::lower_bound(
            rows.begin(), rows.end(), s,
            [](const rdf_core::ReifierRow& r, uint32_t v) { return r.reifier < v; });
        auto hi = std::upper_bound(
            lo, rows.end(), s,
            [](uint32_t v, const rdf_core::ReifierRow& r) { return v < r.reifier; });
        rows = std::span<const rdf_core::ReifierRow>(&*lo, static_cast<size_t>(hi - lo));
      }
      for (const rdf_core::ReifierRow& r : rows) {
        if (r.reifier == 0 || (o != 0 && o != r.triple) || !graph_fits(r.graph)) continue;
        if (!offer_row(r.reifier, reifies, r.triple)) return;
      }
    }
    // Annotation rows.
    std::span<const rdf_core::AnnotationRow> notes = dataset.annotations();
    if (notes.empty()) return;
    if (s != 0) {
      auto lo = std::lower_bound(
          notes.begin(), notes.end(), s,
          [](const rdf_core::AnnotationRow& r, uint32_t v) { return r.reifier < v; });
      auto hi = std::upper_bound(
          lo, notes.end(), s,
          [](uint32_t v, const rdf_core::AnnotationRow& r) { return v < r.reifier; });
      notes = std::span<const rdf_core::AnnotationRow>(&*lo, static_cast<size_t>(hi - lo));
    }
    for (const rdf_core::AnnotationRow& r : notes) {
      if (r.reifier == 0 || (p != 0 && p != r.predicate) || (o != 0 && o != r.object) ||
          !graph_fits(r.graph)) {
        continue;
      }
      if (!offer_row(r.reifier, r.predicate, r.object)) return;
    }
  }
};

// The stored quads that match a pattern's constants, variables and nested terms taken as
// unbound: the size of the chosen index's row range (summed over a list of graphs).
double stored_quad_count(const CompiledPattern& pattern, const RdfDataset& dataset,
                         const Scope& scope) {
  auto id_of = [](const CTerm& t) -> uint32_t { return t.kind == CTerm::Const ? t.value : 0; };
  const uint32_t s = id_of(pattern.root.s), p = id_of(pattern.root.p), o = id_of(pattern.root.o);
  auto range_size = [&](GraphMode mode, uint32_t g) {
    const rdf_core::QuadIndexChoice c = rdf_core::choose_quad_index(s != 0, p != 0, o != 0, mode);
    const rdf_core::QuadRange r =
        rdf_core::rdf_dataset_index_prefix_range(dataset, c.prefix_len, c.order, s, p, o, mode, g);
    return static_cast<double>(r.end - r.begin);
  };
  switch (scope.kind) {
    case Scope::Default:
      return range_size(GraphMode::DefaultOnly, 0);
    case Scope::One:
      return range_size(GraphMode::OneGraph, scope.graph);
    default: {
      double sum = 0;
      for (rdf_core::TermId g : scope.list) sum += range_size(GraphMode::OneGraph, g);
      return sum;
    }
  }
}

// Calls `f` with every column a compiled position mentions, nested terms searched through an
// explicit stack.
template <typename F>
void for_each_column(const CTerm& root, const CompiledPattern& pattern, F&& f) {
  lex::SmallVector<CTerm, 8> work;
  work.push_back(root);
  while (!work.empty()) {
    const CTerm t = work.back();
    work.pop_back();
    if (t.kind == CTerm::Column) {
      f(t.value);
    } else if (t.kind == CTerm::Nested) {
      const CTriple& n = pattern.nested[t.value];
      work.push_back(n.o);
      work.push_back(n.p);
      work.push_back(n.s);
    }
  }
}

struct CardinalityEstimate {
  uint64_t rows = 0;
  uint64_t row_bound = 0;
};

uint64_t saturating_u64(double v) {
  if (!(v > 0)) return 0;  // negative or not a number
  if (v >= 18446744073709551616.0) return ~uint64_t{0};
  return static_cast<uint64_t>(v);
}

// `bgp_estimate_cardinality` along `order`, from `start` rows with the columns in `bound` bound.
CardinalityEstimate estimate_cardinality(std::span<const CompiledPattern> patterns,
                                         const RdfDataset& dataset, const Scope& scope,
                                         std::span<const uint32_t> order,
                                         std::vector<uint8_t> bound, uint64_t start) {
  const double terms =
      dataset.terms().size() == 0 ? 1.0 : static_cast<double>(dataset.terms().size());
  uint32_t columns = 0;
  for (const CompiledPattern& p : patterns) {
    for (const CTerm& t : {p.root.s, p.root.p, p.root.o}) {
      for_each_column(t, p, [&](uint32_t c) { columns = std::max(columns, c + 1); });
    }
  }
  if (bound.size() < columns) bound.resize(columns, 0);
  double card = static_cast<double>(start);
  double row_bound = card;
  for (uint32_t j : order) {
    const CompiledPattern& p = patterns[j];
    int k = 0;
    for (const CTerm& t : {p.root.s, p.root.p, p.root.o}) {
      bool any = false;
      for_each_column(t, p, [&](uint32_t c) { any = any || bound[c] != 0; });
      if (any) ++k;
    }
    double divisor = 1;
    for (int i = 0; i < k; ++i) divisor *= terms;
    card = card * stored_quad_count(p, dataset, scope) / divisor;
    if (!std::isnan(card)) row_bound = std::max(row_bound, card);
    for (const CTerm& t : {p.root.s, p.root.p, p.root.o}) {
      for_each_column(t, p, [&](uint32_t c) { bound[c] = 1; });
    }
  }
  return {saturating_u64(card), saturating_u64(row_bound)};
}

Scope scope_of(const EvalCtx& ctx) {
  Scope scope;
  if (!ctx.active_graph.default_graph) {
    scope.kind = Scope::One;
    scope.graph = ctx.active_graph.graph;
  } else if (ctx.default_graph_list) {
    scope.kind = Scope::List;
    scope.list = *ctx.default_graph_list;
  }
  return scope;
}

}  // namespace

std::string blank_node_key(std::string_view label) {
  std::string key("\0bnode:", 7);
  key.append(label);
  return key;
}

[[nodiscard]] std::expected<Solutions, EvalError> bgp_evaluate(
    std::span<const alg::TriplePattern> patterns, EvalCtx& ctx, std::optional<uint64_t> row_cap) {
  // Pass 1: every key gets its column, in order of first appearance.
  std::vector<std::string> keys;
  for (const alg::TriplePattern& tp : patterns) collect_slot_keys(tp, keys);
  auto schema = std::make_shared<SolutionSchema>();
  for (std::string& key : keys) {
    bool present = false;
    for (const SharedText& n : schema->names) {
      if (*n == key) {
        present = true;
        break;
      }
    }
    if (!present) rdf_core::schema_var_intern(*schema, rdf_core::make_shared_text(key));
  }
  // The answer's schema leaves the blank-node keys out.
  std::vector<uint32_t> visible;
  auto answer_schema = std::make_shared<SolutionSchema>();
  for (uint32_t c = 0; c < schema->names.size(); ++c) {
    if (is_blank_key_name(*schema->names[c])) continue;
    visible.push_back(c);
    rdf_core::schema_var_intern(*answer_schema, schema->names[c]);
  }
  const bool has_hidden = visible.size() != schema->names.size();
  auto finish = [&](std::vector<Row> rows) {
    if (has_hidden) {
      for (Row& row : rows) {
        Row out;
        for (uint32_t c : visible) out.push_back(row[c]);
        row = std::move(out);
      }
    }
    return solutions_exact(answer_schema, std::move(rows));
  };
  const size_t width = schema->names.size();
  if (patterns.empty()) {
    std::vector<Row> one(1);
    return solutions_exact(empty_schema(), std::move(one));
  }

  // Pass 2.
  const RdfDataset& dataset = ctx.data();
  PatternCompiler compiler(*schema, dataset);
  std::vector<CompiledPattern> compiled;
  compiled.reserve(patterns.size());
  for (const alg::TriplePattern& tp : patterns) {
    std::optional<CompiledPattern> c = compiler.compile(tp);
    if (!c) return finish({});
    compiled.push_back(std::move(*c));
  }

  const Scope scope = scope_of(ctx);
  const rdf_core::TermId reifies = rdf_core::rdf_dataset_find_iri(dataset.terms(), kRdfReifies);

  // The governor bounds the work: examined quads are fuel, and width x rows stays under the
  // intermediate-cells limit.
  GovernorState* g = ctx.governor.get();
  const bool fuel_metered = g != nullptr && g->has_limit(rdf_core::kDimFuel);
  const bool probed = g != nullptr && static_cast<bool>(g->probe);
  auto record_cells = [&](uint64_t reading) {
    if (g != nullptr)
      (void)rdf_core::governor_observe_peak(*g, rdf_core::kDimIntermediateCells, reading);
  };
  std::optional<uint64_t> cells_cap;
  if (g != nullptr && g->has_limit(rdf_core::kDimIntermediateCells) && width > 0) {
    const uint64_t limit = g->limits[rdf_core::kDimIntermediateCells];
    if (width > limit) {
      record_cells(width);
      return finish({});
    }
    cells_cap = limit / width;
  }

  std::vector<Row> current(1, Row(width, Slot::unbound()));
  for (size_t i = 0; i < compiled.size(); ++i) {
    const bool last = i + 1 == compiled.size();
    const bool windowed = last && row_cap.has_value();
    const Matcher matcher{dataset, compiled[i], scope, reifies, g};
    RowAccumulator acc;
    std::vector<RowRecord> records;
    // Matches rows [begin, end) in order into `into`, each with its own quad counter.
    auto match_run = [&](size_t begin, size_t end, RowAccumulator& into,
                         std::vector<RowRecord>* recs, bool stop_when_done) {
      Finger finger;
      for (size_t r = begin; r < end; ++r) {
        if (stop_when_done && into.done()) break;
        uint64_t quads = 0;
        const size_t before = into.rows.size();
        matcher.match_row(current[r], into, quads, finger);
        if (recs != nullptr) recs->push_back({quads, into.rows.size() - before});
      }
    };
    const bool capped = cells_cap && (!windowed || *cells_cap < *row_cap);
    if (capped) {
      // Sequential, the first row past the cells cap trips it.
      acc.cap = *cells_cap;
      acc.capped_mode = false;
      match_run(0, current.size(), acc, fuel_metered ? &records : nullptr, true);
    } else if (windowed || probed) {
      // Sequential: the last pattern stops at the row window; a probe is heard in order.
      if (windowed) acc.cap = *row_cap;
      match_run(0, current.size(), acc, fuel_metered ? &records : nullptr, true);
    } else if (run_in_parallel(ctx, current.size())) {
      const size_t chunks = parallel_chunk_count(current.size());
      std::vector<RowAccumulator> outputs(chunks);
      std::vector<std::vector<RowRecord>> chunk_records(chunks);
      for_each_chunk(current.size(), [&](size_t begin, size_t end, size_t chunk) {
        match_run(begin, end, outputs[chunk], fuel_metered ? &chunk_records[chunk] : nullptr,
                  false);
      });
      size_t total = 0;
      for (const RowAccumulator& o : outputs) total += o.rows.size();
      acc.rows.reserve(total);
      for (size_t c = 0; c < chunks; ++c) {
        for (Row& row : outputs[c].rows) acc.rows.push_back(std::move(row));
        records.insert(records.end(), chunk_records[c].begin(), chunk_records[c].end());
      }
    } else {
      match_run(0, current.size(), acc, fuel_metered ? &records : nullptr, false);
    }
    current = std::move(acc.rows);
    if (capped && acc.full) {
      uint64_t reading;
      if (__builtin_mul_overflow(current.size() + uint64_t{1}, uint64_t{width}, &reading)) {
        reading = ~uint64_t{0};
      }
      record_cells(reading);
      if (!last) current.clear();
    }
    if (g != nullptr) {
      if (g->stopped()) {
        if (!last) current.clear();
        break;
      }
      if (fuel_metered) {
        std::vector<rdf_core::BatchChargeItem> items;
        items.reserve(records.size());
        for (const RowRecord& r : records) items.push_back({r.quads, r.rows});
        const rdf_core::BatchChargeOutcome charged = rdf_core::governor_charge_batch(*g, items);
        if (!charged.stop.is_none()) {
          current.resize(std::min<uint64_t>(charged.rows_before, current.size()));
          if (!last) current.clear();
          break;
        }
      }
    }
    if (current.empty()) break;
  }
  return finish(std::move(current));
}

[[nodiscard]] std::expected<BgpLeafPlan, EvalError> bgp_plan_leaf(
    std::span<const alg::TriplePattern> patterns, const EvalCtx& ctx, const BgpIncoming& incoming) {
  auto schema = std::make_shared<SolutionSchema>();
  if (incoming.schema) {
    for (const SharedText& n : incoming.schema->names) rdf_core::schema_var_intern(*schema, n);
  }
  std::vector<std::string> keys;
  for (const alg::TriplePattern& tp : patterns) collect_slot_keys(tp, keys);
  for (std::string& key : keys) {
    rdf_core::schema_var_intern(*schema, rdf_core::make_shared_text(key));
  }
  const bool trivial = incoming.bound.empty() &&
                       (!incoming.schema || incoming.schema->names.empty()) && incoming.rows == 1;
  std::vector<uint8_t> bound;
  if (!trivial) {
    bound.assign(schema->names.size(), 0);
    for (uint32_t c = 0; c < schema->names.size(); ++c) {
      for (const std::string& name : incoming.bound) {
        if (*schema->names[c] == name) bound[c] = 1;
      }
    }
  }
  const uint64_t start = trivial ? 1 : incoming.rows;

  BgpLeafPlan plan;
  plan.width = schema->names.size();
  auto output = std::make_shared<SolutionSchema>();
  for (const SharedText& n : schema->names) {
    if (!is_blank_key_name(*n)) rdf_core::schema_var_intern(*output, n);
  }
  plan.output_schema = std::move(output);
  for (uint32_t i = 0; i < patterns.size(); ++i) plan.join_order.push_back(i);

  const RdfDataset& dataset = ctx.data();
  PatternCompiler compiler(*schema, dataset);
  std::vector<CompiledPattern> compiled;
  for (const alg::TriplePattern& tp : patterns) {
    std::optional<CompiledPattern> c = compiler.compile(tp);
    if (!c) return plan;  // never matches: estimate and bound 0
    compiled.push_back(std::move(*c));
  }
  if (compiled.empty()) {
    plan.estimated_rows = plan.row_bound = start;
    return plan;
  }
  const CardinalityEstimate e = estimate_cardinality(compiled, dataset, scope_of(ctx),
                                                     plan.join_order, std::move(bound), start);
  plan.estimated_rows = e.rows;
  plan.row_bound = e.row_bound;
  return plan;
}

}  // namespace korvan::sparql_eval
