#include "datalog/cyclic_join.h"

#include <algorithm>

#include "base/internal_failure.h"

namespace korvan::datalog {
namespace {

const PhysicalOperator& operator_at(const RulePlan& plan, uint64_t position) {
  for (const PhysicalOperator& op : plan.operators) {
    if (op.position == position) return op;
  }
  base::throw_internal_failure("every positive atom has exactly one physical operator");
}

DeltaRole role_of(uint64_t position, uint64_t delta) {
  return position == delta ? DeltaRole::Delta
                           : position < delta ? DeltaRole::Full : DeltaRole::Old;
}

}  // namespace

std::optional<RelationHandle> cycle_edge_relation(const PhysicalOperator& op,
                                                  const DatalogStore& store) {
  if (!op.predicate.is_constant() || !op.graph.is_constant()) {
    base::throw_internal_failure(
        "internal error: entered unreachable code: cycle certification admits only "
        "constant-predicate, constant-graph atoms");
  }
  const uint32_t p = datalog_id_space_lookup(store.ids(), op.predicate.text);
  if (p == 0) return std::nullopt;
  const uint32_t g = datalog_id_space_lookup(store.ids(), op.graph.text);
  if (g == 0) return std::nullopt;
  const std::optional<uint32_t> index = store.find_relation(p, g);
  if (!index) return std::nullopt;
  return relation_handle(store, *index);
}

struct GroupJoin::Member {
  uint64_t body_index = 0;
  uint64_t position = 0;
  uint64_t subject_slot = 0;
  uint64_t object_slot = 0;
  std::optional<RelationHandle> relation;
};

struct GroupJoin::ValueIterator {
  FrontierCursor frontier;
  DeltaRole role;
  DeltaWindow window;
  uint32_t current = 0;

  // Pops rows until one passes the role; its key, or 0 when none is left.
  uint32_t next_accepted() {
    while (auto row = frontier.pop()) {
      if (role_admits(role, window, row->second)) return row->first;
    }
    return 0;
  }
  uint32_t seek(uint32_t target) {
    if (current >= target) return current;
    frontier.seek(target);
    current = next_accepted();
    return current;
  }
  void advance_past(uint32_t value) {
    while (auto row = frontier.pop()) {
      if (role_admits(role, window, row->second) && row->first != value) {
        current = row->first;
        return;
      }
    }
    current = 0;
  }
};

struct GroupJoin::Level {
  enum class Phase : uint8_t { Enter, Leap, AfterLeapChild, AfterBoundChild, Closed };
  size_t position = 0;
  Phase phase = Phase::Enter;
  uint64_t slot = 0;
  std::vector<ValueIterator> iterators;
};

GroupJoin::GroupJoin(const PhysicalGroup& group, const RulePlan& plan, const DatalogStore& store)
    : group_(&group), store_(&store) {
  for (const auto& [body_index, position] : group.members) {
    const PhysicalOperator& op = operator_at(plan, position);
    if (op.subject.is_constant() || op.object.is_constant()) {
      base::throw_internal_failure(
          "internal error: entered unreachable code: cycle certification admits only distinct "
          "variable-variable atoms");
    }
    members_.push_back(
        Member{body_index, position, op.subject.slot, op.object.slot, cycle_edge_relation(op, store)});
  }
}

GroupJoin::GroupJoin(GroupJoin&&) noexcept = default;
GroupJoin& GroupJoin::operator=(GroupJoin&&) noexcept = default;
GroupJoin::~GroupJoin() = default;

void GroupJoin::start(std::span<uint32_t> slots, uint64_t delta, DeltaWindow window,
                      JoinStepCounter& counter) {
  slots_ = slots;
  delta_ = delta;
  window_ = window;
  counter_ = &counter;
  stack_.clear();
  premises_.clear();
  // A member whose relation the store lacks admits no value: no solution, no step.
  for (const Member& member : members_) {
    if (!member.relation) return;
  }
  push_level(0);
}

bool GroupJoin::enter(Level& level) {
  if (level.position >= group_->slots.size()) {
    base::throw_internal_failure("index out of bounds: a group position names a variable");
  }
  const uint64_t v = group_->slots[level.position];
  if (v >= slots_.size()) {
    base::throw_internal_failure("index out of bounds: a frame slot lies below the row's slot count");
  }
  level.slot = v;
  const uint32_t bound = slots_[v];
  for (const Member& member : members_) {
    const bool subject_values = member.subject_slot == v;
    if (!subject_values && member.object_slot != v) continue;
    const uint64_t other_slot = subject_values ? member.object_slot : member.subject_slot;
    if (other_slot >= slots_.size()) {
      base::throw_internal_failure(
          "index out of bounds: a frame slot lies below the row's slot count");
    }
    const uint32_t w = slots_[other_slot];
    const DeltaRole role = role_of(member.position, delta_);
    const DatalogRelation& relation = store_->relation(member.relation->index);
    std::vector<FrontierSource> sources;
    for (const auto& run_ptr : relation.runs()) {
      const SortedRun& run = *run_ptr;
      if (!role_admits_some(role, window_, run.min_serial(), run.max_serial())) continue;
      FrontierSource source;
      source.run = &run;
      if (subject_values && w != 0) {
        source.kind = FrontierSource::Kind::RunRows;
        source.rows = run_object_rows(run, w);
        source.end = source.rows.size();
      } else if (subject_values) {
        source.kind = FrontierSource::Kind::RunRange;
        source.end = run.size();
      } else if (w != 0) {
        const auto [lo, hi] = column_equal_range(run.subjects(), w);
        source.kind = FrontierSource::Kind::RunRange;
        source.position = lo;
        source.end = hi;
      } else {
        source.kind = FrontierSource::Kind::RunRows;
        source.rows = run.object_permutation();
        source.end = source.rows.size();
      }
      if (source.position < source.end) sources.push_back(std::move(source));
    }
    const auto tail_s = relation.tail_subjects();
    const auto tail_o = relation.tail_objects();
    const auto tail_serials = relation.tail_serials();
    if (!tail_serials.empty() && role_admits_some(role, window_, relation.tail_min_serial(),
                                                  relation.tail_max_serial())) {
      FrontierSource source;
      source.kind = FrontierSource::Kind::TailRows;
      source.relation = &relation;
      for (uint32_t row = 0; row < tail_serials.size(); ++row) {
        if (w != 0 && (subject_values ? tail_o[row] : tail_s[row]) != w) continue;
        source.tail_rows.push_back(row);
      }
      const auto key = [&](uint32_t row) { return subject_values ? tail_s[row] : tail_o[row]; };
      std::sort(source.tail_rows.begin(), source.tail_rows.end(), [&](uint32_t a, uint32_t b) {
        if (key(a) != key(b)) return key(a) < key(b);
        return tail_serials[a] < tail_serials[b];
      });
      source.end = source.tail_rows.size();
      if (source.end > 0) sources.push_back(std::move(source));
    }
    ValueIterator it{FrontierCursor(subject_values ? FrontierCursor::Key::Subject
                                                   : FrontierCursor::Key::Object,
                                    std::move(sources)),
                     role, window_, 0};
    it.frontier.rebuild();
    it.current = it.next_accepted();
    level.iterators.push_back(std::move(it));
  }
  if (level.iterators.empty()) return false;
  if (bound != 0) {
    for (ValueIterator& it : level.iterators) {
      if (it.seek(bound) != bound) return false;
    }
    level.phase = Level::Phase::AfterBoundChild;
    return true;
  }
  level.phase = Level::Phase::Leap;
  return true;
}

bool GroupJoin::leapfrog(Level& level) {
  auto& its = level.iterators;
  size_t first = 0;
  while (first < its.size() && its[first].current == 0) ++first;
  if (first == its.size()) return false;
  uint32_t u = 0;
  for (size_t i = first; i < its.size(); ++i) u = std::max(u, its[i].current);
  while (true) {
    bool all_equal = true;
    uint32_t greatest = u;
    for (ValueIterator& it : its) {
      const uint32_t r = it.seek(u);
      if (r == 0) return false;
      if (r != u) all_equal = false;
      greatest = std::max(greatest, r);
    }
    if (all_equal) break;
    u = greatest;
  }
  its.front().advance_past(u);
  slots_[level.slot] = u;
  level.phase = Level::Phase::AfterLeapChild;
  return true;
}

bool GroupJoin::close(Level&) {
  premises_.clear();
  for (const Member& member : members_) {
    if (member.subject_slot >= slots_.size() || member.object_slot >= slots_.size()) {
      base::throw_internal_failure(
          "index out of bounds: a frame slot lies below the row's slot count");
    }
    const uint32_t s = slots_[member.subject_slot];
    const uint32_t o = slots_[member.object_slot];
    if (s == 0 || o == 0 || !member.relation) {
      premises_.clear();
      return false;
    }
    const uint32_t serial = store_->find_row(member.relation->index, s, o);
    if (serial == 0 || !role_admits(role_of(member.position, delta_), window_, serial)) {
      premises_.clear();
      return false;
    }
    premises_.emplace_back(member.body_index, serial);
  }
  counter_->step();
  return true;
}

void GroupJoin::push_level(size_t position) {
  Level level;
  level.position = position;
  stack_.push_back(std::move(level));
}

bool GroupJoin::next() {
  using Phase = Level::Phase;
  while (!stack_.empty()) {
    const size_t top = stack_.size() - 1;
    switch (stack_[top].phase) {
      case Phase::Enter:
        if (counter_->exhausted()) {
          stack_.pop_back();
          break;
        }
        if (stack_[top].position == group_->slots.size()) {
          if (close(stack_[top])) {
            stack_[top].phase = Phase::Closed;
            return true;
          }
          stack_.pop_back();
          break;
        }
        if (!enter(stack_[top])) {
          stack_.pop_back();
          break;
        }
        if (stack_[top].phase == Phase::AfterBoundChild) {
          push_level(stack_[top].position + 1);
        }
        break;
      case Phase::Leap:
        if (!leapfrog(stack_[top])) {
          stack_.pop_back();
          break;
        }
        push_level(stack_[top].position + 1);
        break;
      case Phase::AfterLeapChild:
        slots_[stack_[top].slot] = 0;
        if (counter_->exhausted()) {
          stack_.pop_back();
        } else {
          stack_[top].phase = Phase::Leap;
        }
        break;
      case Phase::AfterBoundChild:
        stack_.pop_back();
        break;
      case Phase::Closed:
        premises_.clear();
        stack_.pop_back();
        break;
    }
  }
  return false;
}

void cyclic_group_join(const PhysicalGroup& group, const RulePlan& plan, const DatalogStore& store,
                       uint64_t delta, DeltaWindow window, BindingRow& row,
                       std::vector<BindingRow>& output, JoinStepCounter& counter) {
  GroupJoin join(group, plan, store);
  join.start(std::span<uint32_t>(row.slots.data(), row.slots.size()), delta, window, counter);
  while (join.next()) {
    BindingRow extended = binding_row_clone(row);
    for (const auto& [body_index, serial] : join.premises()) {
      const auto [p, g] = store.relation_key(store.fact_relation(serial));
      extended.premises.push_back(PremiseFact{body_index, store.fact_subject(serial), p,
                                              store.fact_object(serial), g, serial});
    }
    output.push_back(std::move(extended));
  }
}

}  // namespace korvan::datalog
