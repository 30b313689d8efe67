#include "datalog/join.h"

#include "base/internal_failure.h"

namespace korvan::datalog {
namespace {

[[noreturn]] void slot_out_of_bounds() {
  base::throw_internal_failure("index out of bounds: a frame slot lies below the row's slot count");
}

}  // namespace

BindingRow binding_row_new(size_t slot_count) {
  BindingRow row;
  row.slots = lex::SmallVector<uint32_t, 8>(slot_count, 0u);
  return row;
}

BindingRow binding_row_clone(const BindingRow& row) { return row; }

HoistedResolution datalog_hoist_operator_constants(const PhysicalOperator& op,
                                                   const DatalogStore& store) {
  HoistedResolution h;
  for (size_t i = 0; i < 4; ++i) {
    const OperatorTerm& term = op.term(i);
    if (!term.is_constant()) continue;
    const uint32_t id = datalog_id_space_lookup(store.ids(), term.text);
    h.state[i] = id != 0 ? HoistedResolution::State::Found : HoistedResolution::State::Absent;
    h.id[i] = id;
  }
  using State = HoistedResolution::State;
  if (h.state[1] == State::Found && h.state[3] == State::Found) {
    h.pair_known = true;
    h.relation = store.find_relation(h.id[1], h.id[3]);
  }
  return h;
}

bool datalog_rule_has_delta(const PhysicalOperator& op, const DatalogStore& store, uint64_t lo) {
  const HoistedResolution h = datalog_hoist_operator_constants(op, store);
  using State = HoistedResolution::State;
  if (h.state[1] == State::Absent || h.state[3] == State::Absent) return false;
  const auto admits = [&](uint32_t index) {
    const uint32_t m = store.relation(index).max_serial();
    return m != 0 && uint64_t{m} - 1 >= lo;
  };
  if (h.pair_known) return h.relation && admits(*h.relation);
  for (const uint32_t index : store.relations_by_name()) {
    const auto [p, g] = store.relation_key(index);
    if (h.state[1] == State::Found && p != h.id[1]) continue;
    if (h.state[3] == State::Found && g != h.id[3]) continue;
    if (admits(index)) return true;
  }
  return false;
}

bool AtomScan::open(const DatalogStore& store, const PhysicalOperator& op,
                    const HoistedResolution& hoisted, std::span<const uint32_t> slots,
                    DeltaRole role, DeltaWindow window) {
  uint32_t known[4];
  for (size_t i = 0; i < 4; ++i) {
    const OperatorTerm& term = op.term(i);
    switch (term.kind) {
      case OperatorTerm::Kind::Constant:
        if (hoisted.state[i] == HoistedResolution::State::NotConstant) {
          base::throw_internal_failure("a constant position always has a hoisted resolution");
        }
        if (hoisted.state[i] == HoistedResolution::State::Absent) return false;
        known[i] = hoisted.id[i];
        break;
      case OperatorTerm::Kind::Bound:
        if (term.slot >= slots.size()) slot_out_of_bounds();
        known[i] = slots[term.slot];
        if (known[i] == 0) return false;
        break;
      case OperatorTerm::Kind::Fresh:
        known[i] = 0;
        break;
    }
  }
  store_ = &store;
  op_ = &op;
  role_ = role;
  window_ = window;
  subject_ = known[0];
  object_ = known[2];
  predicate_filter_ = known[1];
  graph_filter_ = known[3];
  cursor_open_ = false;
  position_ = 0;
  if (predicate_filter_ != 0 && graph_filter_ != 0) {
    single_ = true;
    held_ = hoisted.pair_known && op.predicate.is_constant() && op.graph.is_constant()
                ? hoisted.relation
                : store.find_relation(predicate_filter_, graph_filter_);
  } else {
    single_ = false;
  }
  return true;
}

bool AtomScan::next_relation() {
  uint32_t index;
  if (single_) {
    if (!held_) return false;
    index = *held_;
    held_.reset();
  } else {
    const std::span<const uint32_t> order = store_->relations_by_name();
    while (true) {
      if (position_ >= order.size()) return false;
      index = order[position_++];
      const auto [p, g] = store_->relation_key(index);
      if (predicate_filter_ != 0 && p != predicate_filter_) continue;
      if (graph_filter_ != 0 && g != graph_filter_) continue;
      break;
    }
  }
  std::tie(relation_predicate_, relation_graph_) = store_->relation_key(index);
  const uint32_t first = op_->access == AccessMode::ObjectBound ? object_ : subject_;
  cursor_ = RelationCursor(*store_, index, op_->access, first, object_, role_, window_);
  cursor_open_ = true;
  return true;
}

bool AtomScan::next(uint32_t (&quad)[4], uint32_t& serial) {
  while (true) {
    if (!cursor_open_ && !next_relation()) return false;
    uint32_t s, o, t;
    while (cursor_.next(s, o, t)) {
      quad[0] = s;
      quad[1] = relation_predicate_;
      quad[2] = o;
      quad[3] = relation_graph_;
      bool equal = true;
      for (const auto& [a, b] : op_->equal_positions) {
        if (a > 3 || b > 3) {
          base::throw_internal_failure("index out of bounds: an equal-position pair names a position");
        }
        if (quad[a] != quad[b]) {
          equal = false;
          break;
        }
      }
      if (!equal) continue;
      serial = t;
      return true;
    }
    cursor_open_ = false;
  }
}

std::vector<BindingRow> datalog_join_positive_atom(const PhysicalOperator& op,
                                                   const DatalogStore& store, uint64_t lo,
                                                   uint64_t hi, DeltaRole role,
                                                   std::span<const BindingRow> rows,
                                                   JoinStepCounter& counter) {
  const HoistedResolution hoisted = datalog_hoist_operator_constants(op, store);
  std::vector<BindingRow> out;
  AtomScan scan;
  for (const BindingRow& row : rows) {
    if (counter.exhausted()) break;
    if (!scan.open(store, op, hoisted, std::span<const uint32_t>(row.slots.data(), row.slots.size()),
                   role, DeltaWindow{lo, hi})) {
      continue;
    }
    uint32_t quad[4], serial;
    while (scan.next(quad, serial)) {
      if (counter.exhausted()) return out;
      BindingRow extended = binding_row_clone(row);
      for (size_t i = 0; i < 4; ++i) {
        const OperatorTerm& term = op.term(i);
        if (!term.is_fresh()) continue;
        if (term.slot >= extended.slots.size()) slot_out_of_bounds();
        extended.slots[term.slot] = quad[i];
      }
      extended.premises.push_back(
          PremiseFact{op.atom, quad[0], quad[1], quad[2], quad[3], serial});
      counter.step();
      out.push_back(std::move(extended));
    }
  }
  return out;
}

}  // namespace korvan::datalog
