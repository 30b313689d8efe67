#include "rdf-core/mutable/layered_pattern_step.h"

#include <set>
#include <tuple>

#include "base/internal_failure.h"
#include "rdf-core/mutable/layered_scan.h"
#include "rdf-core/mutable/view_retention.h"

namespace korvan::rdf_core {
namespace {

constexpr std::string_view kRowSlotInRange = "row slot index is in range";
constexpr uint8_t kBgpCounterKind = 0;

const RowSlot& slot_at(const BgpRow& row, uint64_t index) {
  if (index >= row.size()) base::throw_internal_failure(kRowSlotInRange);
  return row[index];
}

bool slot_holds(const RowSlot& slot, LocalSlot ref) {
  return slot.kind >= 0 && static_cast<uint32_t>(slot.kind) == ref.origin && slot.id == ref.id;
}

// The search slot of one top-level position: bound for constants and bound variables.
LocalSlot resolve(const PatternTerm& t, const BgpRow& row) {
  if (t.tag() == PatternTerm::Tag::Constant) return t.ref();
  if (t.tag() == PatternTerm::Tag::Variable) {
    const RowSlot& s = slot_at(row, t.slot());
    if (s.kind == 0 || s.kind == 1) return {static_cast<uint32_t>(s.kind), s.id};
  }
  return LocalSlot::unbound();
}

}  // namespace

PatternTerm PatternTerm::variable(uint64_t slot) {
  PatternTerm t;
  t.tag_ = Tag::Variable;
  t.slot_ = slot;
  return t;
}

PatternTerm PatternTerm::constant(LocalSlot ref) {
  PatternTerm t;
  t.tag_ = Tag::Constant;
  t.ref_ = ref;
  return t;
}

PatternTerm PatternTerm::nested(PatternTerm s, PatternTerm p, PatternTerm o) {
  PatternTerm t;
  t.tag_ = Tag::Nested;
  t.nested_ = std::make_unique<std::array<PatternTerm, 3>>();
  (*t.nested_)[0] = std::move(s);
  (*t.nested_)[1] = std::move(p);
  (*t.nested_)[2] = std::move(o);
  return t;
}

void PatternTerm::release() {
  // Emptied cells are released one by one; their nested cells first move onto the work list.
  std::vector<std::unique_ptr<std::array<PatternTerm, 3>>> work;
  if (nested_) work.push_back(std::move(nested_));
  while (!work.empty()) {
    std::unique_ptr<std::array<PatternTerm, 3>> cell = std::move(work.back());
    work.pop_back();
    for (PatternTerm& part : *cell) {
      if (part.nested_) work.push_back(std::move(part.nested_));
    }
  }
}

PatternTerm& PatternTerm::operator=(PatternTerm&& other) noexcept {
  if (this != &other) {
    release();
    tag_ = other.tag_;
    slot_ = other.slot_;
    ref_ = other.ref_;
    nested_ = std::move(other.nested_);
  }
  return *this;
}

PatternTerm::~PatternTerm() { release(); }

std::optional<BgpRow> bgp_row_bind(const BgpRow& row, const TriplePattern& pattern,
                                   const LocalQuad& statement, const DeltaView& view) {
  const PatternTerm* top[3] = {&pattern.s, &pattern.p, &pattern.o};
  const LocalSlot values[3] = {statement.s, statement.p, statement.o};
  for (int i = 0; i < 3; ++i) {
    const PatternTerm& t = *top[i];
    if (t.tag() == PatternTerm::Tag::Constant && t.ref() != values[i]) return std::nullopt;
    if (t.tag() == PatternTerm::Tag::Variable) {
      const RowSlot& s = slot_at(row, t.slot());
      if (s.kind == 2) return std::nullopt;
      if (s.kind >= 0 && !slot_holds(s, values[i])) return std::nullopt;
    }
  }
  BgpRow out;
  out.reserve(row.size());
  for (const RowSlot& s : row) out.push_back(s.kind == -1 ? RowSlot::free() : s);

  lex::SmallVector<std::pair<const PatternTerm*, LocalSlot>, 4> work;
  for (int i = 0; i < 3; ++i) {
    work.push_back({top[i], values[i]});
    while (!work.empty()) {
      auto [t, value] = work.back();
      work.pop_back();
      switch (t->tag()) {
        case PatternTerm::Tag::Variable: {
          if (t->slot() >= out.size()) base::throw_internal_failure(kRowSlotInRange);
          RowSlot& s = out[t->slot()];
          if (s.kind == -1) {
            s = {static_cast<int32_t>(value.origin), value.id};
          } else if (!slot_holds(s, value)) {
            return std::nullopt;
          }
          break;
        }
        case PatternTerm::Tag::Constant:
          if (t->ref() != value) return std::nullopt;
          break;
        case PatternTerm::Tag::Nested: {
          if (!value.is_bound()) return std::nullopt;
          const DeltaViewTerm term = delta_view_term_by_ref(view, value);
          if (term.kind != TermKind::Triple) return std::nullopt;
          work.push_back({&t->parts()[2], term.o});
          work.push_back({&t->parts()[1], term.p});
          work.push_back({&t->parts()[0], term.s});
          break;
        }
      }
    }
  }
  return out;
}

void bgp_step_layered(const BgpStepContext& ctx, BgpSink& sink, uint64_t& examined,
                      const BgpRow& row) {
  const TriplePattern& tp = *ctx.pattern;
  const LocalSlot s = resolve(tp.s, row), p = resolve(tp.p, row), o = resolve(tp.o, row);
  std::set<std::tuple<LocalSlot, LocalSlot, LocalSlot>> seen;
  const bool list = ctx.selector.list.has_value();

  // Examines one candidate; false ends the step.
  auto examine = [&](const LocalQuad& q) {
    if (GovernorState* g = ctx.governor) {
      if (g->stopped()) return false;
      if (g->probe && g->ask_probe(kBgpCounterKind) != kProbeContinue) return false;
    }
    examined = saturating_add(examined, uint64_t{1});
    if (list && !seen.insert({q.s, q.p, q.o}).second) return true;
    if (std::optional<BgpRow> bound = bgp_row_bind(row, tp, q, *ctx.view)) {
      if (sink.rows.size() < sink.capacity) {
        sink.rows.push_back(std::move(*bound));
      } else {
        sink.overflowed = true;
      }
    }
    return !sink.full();
  };
  auto walk = [&](ScanLayer layer, LocalSlot graph) {
    LocalQuadCursor cursor = delta_view_layer_cursor(*ctx.view, layer, {s, p, o, graph});
    LocalQuad q;
    while (cursor.next(q)) {
      if (!examine(q)) return false;
    }
    return true;
  };
  if (list) {
    for (LocalSlot g : *ctx.selector.list) {
      if (!walk(ScanLayer::Asserted, g)) return;
    }
    return;
  }
  for (ScanLayer layer :
       {ScanLayer::Asserted, ScanLayer::ReifierBindings, ScanLayer::Annotations}) {
    if (!walk(layer, ctx.selector.one)) return;
  }
}

uint64_t pattern_cardinality_layered(const DeltaView& view, const TriplePattern& pattern,
                                     const BgpGraphSelector& selector) {
  auto constant = [](const PatternTerm& t) {
    return t.tag() == PatternTerm::Tag::Constant ? t.ref() : LocalSlot::unbound();
  };
  LocalQuadPattern p{constant(pattern.s), constant(pattern.p), constant(pattern.o), selector.one};
  if (!selector.list) return delta_view_pattern_cardinality(view, p);
  uint64_t total = 0;
  for (LocalSlot g : *selector.list) {
    p.g = g;
    total = saturating_add(total, delta_view_pattern_cardinality(view, p));
  }
  return total;
}

std::pair<std::vector<BgpRow>, std::vector<std::pair<uint64_t, uint64_t>>> bgp_step_layered_run(
    std::span<const BgpRow> rows, bool accounting, const BgpStepContext& ctx) {
  BgpSink sink;
  std::vector<std::pair<uint64_t, uint64_t>> counts;
  for (const BgpRow& row : rows) {
    uint64_t examined = 0;
    const size_t before = sink.rows.size();
    bgp_step_layered(ctx, sink, examined, row);
    if (accounting) counts.push_back({examined, sink.rows.size() - before});
  }
  return {std::move(sink.rows), std::move(counts)};
}

}  // namespace korvan::rdf_core
