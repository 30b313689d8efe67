#include "datalog/negation.h"

#include <optional>

#include "base/internal_failure.h"
#include "base/try.h"

namespace korvan::datalog {
namespace {

[[noreturn]] void out_of_bounds(std::string_view what) {
  base::throw_internal_failure(std::string("index out of bounds: ") + std::string(what));
}

const std::string* computed_value(const std::vector<std::pair<uint64_t, std::string>>& computed,
                                  uint64_t slot) {
  for (const auto& [s, value] : computed) {
    if (s == slot) return &value;
  }
  return nullptr;
}

AccessMode access_of(uint32_t subject, uint32_t object) {
  return static_cast<AccessMode>((subject != 0 ? 1 : 0) | (object != 0 ? 2 : 0));
}

RelationCursor open_cursor(const DatalogStore& store, uint32_t relation, uint32_t subject,
                           uint32_t object) {
  const AccessMode mode = access_of(subject, object);
  const uint32_t first = mode == AccessMode::ObjectBound ? object : subject;
  return RelationCursor(store, relation, mode, first, object);
}

// The relations an atom with these known predicate and graph ids (0 = any) reads, in sorted
// relation order.
std::vector<uint32_t> relations_for(const DatalogStore& store, uint32_t predicate,
                                    uint32_t graph) {
  std::vector<uint32_t> out;
  if (predicate != 0 && graph != 0) {
    if (const auto index = store.find_relation(predicate, graph)) out.push_back(*index);
    return out;
  }
  for (const uint32_t index : store.relations_by_name()) {
    const auto [p, g] = store.relation_key(index);
    if (predicate != 0 && p != predicate) continue;
    if (graph != 0 && g != graph) continue;
    out.push_back(index);
  }
  return out;
}

struct Local {
  enum class State : uint8_t { Unbound, BoundId, BoundComputed };
  State state = State::Unbound;
  uint32_t id = 0;
  std::string text;
};

struct Frame {
  bool guard = false;
  bool entered = false;
  size_t index = 0;  // atom k or guard g
  // Atom frames.
  uint32_t known[4] = {};
  std::vector<uint32_t> relations;
  size_t next_relation = 0;
  bool cursor_open = false;
  uint32_t relation_predicate = 0;
  uint32_t relation_graph = 0;
  RelationCursor cursor;
  std::vector<uint64_t> bound_locals;  // locals bound by the current fact
  // Guard frames.
  GuardRows rows;
  size_t next_row = 0;
};

}  // namespace

std::vector<std::array<uint32_t, 4>> datalog_resolve_negated_constants(const FiringPlan& plan,
                                                                       const DatalogStore& store) {
  std::vector<std::array<uint32_t, 4>> out;
  out.reserve(plan.negated_atoms.size());
  for (const FiringAtom& atom : plan.negated_atoms) {
    std::array<uint32_t, 4> ids{};
    for (size_t i = 0; i < 4; ++i) {
      if (atom[i].is_constant) ids[i] = datalog_id_space_lookup(store.ids(), atom[i].surface);
    }
    out.push_back(ids);
  }
  return out;
}

bool check_negated_atoms(const FiringPlan& plan,
                         std::span<const std::array<uint32_t, 4>> constants,
                         const DatalogStore& store, std::span<const uint32_t> slots,
                         const std::vector<std::pair<uint64_t, std::string>>& computed) {
  for (size_t a = 0; a < plan.negated_atoms.size(); ++a) {
    const FiringAtom& atom = plan.negated_atoms[a];
    uint32_t known[4];
    bool can_match = true;
    for (size_t i = 0; i < 4 && can_match; ++i) {
      if (atom[i].is_constant) {
        known[i] = constants[a][i];
        if (known[i] == 0) can_match = false;
        continue;
      }
      if (atom[i].slot >= slots.size()) out_of_bounds("a frame slot lies below the slot count");
      known[i] = slots[atom[i].slot];
      if (known[i] == 0 && computed_value(computed, atom[i].slot) != nullptr) can_match = false;
    }
    if (!can_match) continue;
    for (const uint32_t relation : relations_for(store, known[1], known[3])) {
      RelationCursor cursor = open_cursor(store, relation, known[0], known[2]);
      uint32_t s, o, serial;
      if (cursor.next(s, o, serial)) return false;
    }
  }
  return true;
}

[[nodiscard]] std::expected<GroupMatch, DatalogError> negated_group_matches(
    const NegatedGroupPlan& group, const GroupContext& context, JoinStepCounter& counter) {
  const BindingRow& row = *context.row;
  const DatalogStore& store = *context.store;
  std::vector<Local> locals(group.local_count);
  const auto local_at = [&](uint64_t j) -> Local& {
    if (j >= locals.size()) out_of_bounds("a group local lies below the local count");
    return locals[j];
  };

  std::vector<Frame> stack(1);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (!frame.guard && frame.index == group.group_atoms.size()) {
      frame.guard = true;
      frame.index = 0;
    }
    if (!frame.guard) {
      const auto& terms = group.group_atoms[frame.index];
      if (!frame.entered) {
        frame.entered = true;
        bool can_match = true;
        for (size_t i = 0; i < 4 && can_match; ++i) {
          const GroupTerm& term = terms[i];
          switch (term.kind) {
            case GroupTerm::Kind::OuterSlot: {
              if (term.index >= row.slots.size()) {
                out_of_bounds("a frame slot lies below the slot count");
              }
              frame.known[i] = row.slots[term.index];
              if (frame.known[i] == 0) {
                if (row.computed_value(term.index) == nullptr) {
                  base::throw_internal_failure(
                      "internal error: entered unreachable code: an outer group variable is "
                      "bound by the enclosing rule");
                }
                can_match = false;
              }
              break;
            }
            case GroupTerm::Kind::Local: {
              const Local& local = local_at(term.index);
              if (local.state == Local::State::BoundComputed) can_match = false;
              frame.known[i] = local.state == Local::State::BoundId ? local.id : 0;
              break;
            }
            case GroupTerm::Kind::Constant:
              frame.known[i] = datalog_id_space_lookup(store.ids(), term.surface);
              if (frame.known[i] == 0) can_match = false;
              break;
          }
        }
        if (!can_match) {
          stack.pop_back();
          continue;
        }
        frame.relations = relations_for(store, frame.known[1], frame.known[3]);
      }
      // Undo the locals the previous fact bound, then take the next fact that fits.
      for (const uint64_t j : frame.bound_locals) locals[j] = Local{};
      frame.bound_locals.clear();
      bool advanced = false;
      while (!advanced) {
        if (!frame.cursor_open) {
          if (frame.next_relation >= frame.relations.size()) break;
          const uint32_t relation = frame.relations[frame.next_relation++];
          std::tie(frame.relation_predicate, frame.relation_graph) = store.relation_key(relation);
          frame.cursor = open_cursor(store, relation, frame.known[0], frame.known[2]);
          frame.cursor_open = true;
        }
        uint32_t s, o, serial;
        if (!frame.cursor.next(s, o, serial)) {
          frame.cursor_open = false;
          continue;
        }
        const uint32_t values[4] = {s, frame.relation_predicate, o, frame.relation_graph};
        bool fits = true;
        for (size_t i = 0; i < 4 && fits; ++i) {
          if (terms[i].kind != GroupTerm::Kind::Local) continue;
          Local& local = local_at(terms[i].index);
          switch (local.state) {
            case Local::State::Unbound:
              local.state = Local::State::BoundId;
              local.id = values[i];
              frame.bound_locals.push_back(terms[i].index);
              break;
            case Local::State::BoundId:
              if (local.id != values[i]) fits = false;
              break;
            case Local::State::BoundComputed:
              fits = false;
              break;
          }
        }
        if (!fits) {
          for (const uint64_t j : frame.bound_locals) locals[j] = Local{};
          frame.bound_locals.clear();
          continue;
        }
        advanced = true;
      }
      if (!advanced) {
        stack.pop_back();
        continue;
      }
      // Every fact the search binds is one join step.
      if (counter.exhausted()) return GroupMatch::BudgetSpent;
      counter.step();
      const size_t next = frame.index + 1;
      stack.emplace_back();
      stack.back().index = next;
      continue;
    }

    // Guard frames.
    if (frame.index == group.group_guards.size()) return GroupMatch::Match;
    const GroupGuardPlan& plan = group.group_guards[frame.index];
    if (!frame.entered) {
      frame.entered = true;
      if (group.group_index >= context.rule->negated_groups.size() ||
          frame.index >= context.rule->negated_groups[group.group_index].guards.size()) {
        out_of_bounds("a group guard names a guard of the rule");
      }
      const DatalogGuard& guard = context.rule->negated_groups[group.group_index].guards[frame.index];
      GuardCall call;
      call.position = GuardPosition::group_guard(group.group_index, frame.index);
      call.guard = &guard;
      call.store = &store;
      call.rule_index = context.rule_index;
      for (const GroupTerm& term : plan.guard_inputs) {
        switch (term.kind) {
          case GroupTerm::Kind::OuterSlot: {
            if (term.index >= row.slots.size()) {
              out_of_bounds("a frame slot lies below the slot count");
            }
            const uint32_t id = row.slots[term.index];
            if (id != 0) {
              call.inputs.push_back(store.ids().name(id));
            } else if (const std::string* value = row.computed_value(term.index)) {
              call.inputs.push_back(*value);
            } else {
              base::throw_internal_failure("an outer group variable is bound by the enclosing rule");
            }
            break;
          }
          case GroupTerm::Kind::Local: {
            const Local& local = local_at(term.index);
            if (local.state == Local::State::BoundComputed) {
              call.inputs.push_back(local.text);
            } else if (local.state == Local::State::BoundId) {
              call.inputs.push_back(store.ids().name(local.id));
            } else {
              base::throw_internal_failure(
                  "internal error: entered unreachable code: a group guard input is bound before "
                  "it (DlClause scoping)");
            }
            break;
          }
          case GroupTerm::Kind::Constant:
            call.inputs.push_back(term.surface);
            break;
        }
      }
      auto rows = KORVAN_TRY(call_guard_evaluator(*context.evaluator, call));
      frame.rows = std::move(rows);
    }
    for (const uint64_t j : plan.output_locals) local_at(j) = Local{};
    if (frame.next_row >= frame.rows.size()) {
      stack.pop_back();
      continue;
    }
    const auto& answer = frame.rows[frame.next_row++];
    for (size_t k = 0; k < answer.size() && k < plan.output_locals.size(); ++k) {
      Local& local = local_at(plan.output_locals[k]);
      const uint32_t id = datalog_id_space_lookup(store.ids(), answer[k]);
      if (id != 0) {
        local = Local{Local::State::BoundId, id, {}};
      } else {
        local = Local{Local::State::BoundComputed, 0, answer[k]};
      }
    }
    const size_t next = frame.index + 1;
    stack.emplace_back();
    stack.back().guard = true;
    stack.back().index = next;
  }
  return GroupMatch::NoMatch;
}

}  // namespace korvan::datalog
