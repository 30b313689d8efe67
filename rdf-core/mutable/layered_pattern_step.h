// The per-row step of basic-graph-pattern evaluation over the layered view of a mutable
// dataset: for one solution row and one triple pattern, every statement of the view that
// matches under the row's bindings (stored quads, then reifier statements, then annotation
// statements) extends a copy of the row, and the extended rows go to an output sink.
//
//   TriplePattern tp{PatternTerm::variable(0), PatternTerm::constant(knows),
//                    PatternTerm::variable(1)};
//   BgpStepContext ctx{&tp, BgpGraphSelector{}, &view, &governor};
//   BgpSink sink;
//   uint64_t examined = 0;
//   bgp_step_layered(ctx, sink, examined, BgpRow{RowSlot::free(), RowSlot::free()});
#ifndef KORVAN_RDF_CORE_MUTABLE_LAYERED_PATTERN_STEP_H_
#define KORVAN_RDF_CORE_MUTABLE_LAYERED_PATTERN_STEP_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "lex/small_vector.h"
#include "rdf-core/mutable/delta_view.h"
#include "rdf-core/mutable/eval_view_terms.h"
#include "rdf-core/dataset/scan_vocabulary.h"

namespace korvan::rdf_core {

// A row slot: kind -1 free, 0 or 1 bound to that view reference, 2 bound to a value no stored
// statement carries.
struct RowSlot {
  int32_t kind = -1;
  uint32_t id = 0;
  static constexpr RowSlot free() { return {-1, 0}; }
  friend constexpr bool operator==(const RowSlot&, const RowSlot&) = default;
};
using BgpRow = lex::SmallVector<RowSlot, 4>;

// One position of a triple pattern: a variable (slot index), a constant, or a nested triple
// pattern that matches a triple term part by part. Nested cells are released without recursion.
class PatternTerm {
 public:
  enum class Tag : uint32_t { Variable = 0, Constant = 1, Nested = 2 };

  static PatternTerm variable(uint64_t slot);
  static PatternTerm constant(LocalSlot ref);
  static PatternTerm nested(PatternTerm s, PatternTerm p, PatternTerm o);

  PatternTerm() = default;  // the variable of slot 0
  PatternTerm(PatternTerm&&) noexcept = default;
  PatternTerm& operator=(PatternTerm&&) noexcept;
  ~PatternTerm();

  Tag tag() const { return tag_; }
  uint64_t slot() const { return slot_; }
  LocalSlot ref() const { return ref_; }
  const std::array<PatternTerm, 3>& parts() const { return *nested_; }

 private:
  void release();

  Tag tag_ = Tag::Variable;
  uint64_t slot_ = 0;
  LocalSlot ref_;
  std::unique_ptr<std::array<PatternTerm, 3>> nested_;
};

struct TriplePattern {
  PatternTerm s, p, o;
};

// One graph selector (a pattern graph slot), or the list of graphs whose merge is searched.
struct BgpGraphSelector {
  LocalSlot one = LocalSlot::unbound();
  std::optional<std::vector<LocalSlot>> list;
};

struct BgpStepContext {
  const TriplePattern* pattern = nullptr;
  BgpGraphSelector selector;
  const DeltaView* view = nullptr;
  GovernorState* governor = nullptr;
};

struct BgpSink {
  uint64_t capacity = ~uint64_t{0};
  std::vector<BgpRow> rows;
  bool bounded = true;
  bool overflowed = false;
  bool full() const { return bounded ? rows.size() >= capacity : overflowed; }
};

// The row extended by the statement, or none when the statement does not match.
std::optional<BgpRow> bgp_row_bind(const BgpRow& row, const TriplePattern& pattern,
                                   const LocalQuad& statement, const DeltaView& view);

// Runs the step for one row; `examined` counts the candidates (saturating).
void bgp_step_layered(const BgpStepContext& ctx, BgpSink& sink, uint64_t& examined,
                      const BgpRow& row);

// An upper bound of the statements matching the pattern (constants bound, everything else
// unbound); for a list of graphs the sum over the listed graphs. Reads no row.
uint64_t pattern_cardinality_layered(const DeltaView& view, const TriplePattern& pattern,
                                     const BgpGraphSelector& selector);

// The step for each row of a run, with per-row (examined, appended) pairs when `accounting`.
std::pair<std::vector<BgpRow>, std::vector<std::pair<uint64_t, uint64_t>>> bgp_step_layered_run(
    std::span<const BgpRow> rows, bool accounting, const BgpStepContext& ctx);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_MUTABLE_LAYERED_PATTERN_STEP_H_
