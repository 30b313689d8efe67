#include "sparql-algebra/analysis/row_windows.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "base/internal_failure.h"
#include "sparql-algebra/analysis/subpatterns.h"

namespace korvan::sparql_algebra {

namespace {

constexpr uint64_t kNoBound = std::numeric_limits<uint64_t>::max();

std::atomic<uint64_t> plan_serials{0};

struct Frame {
  const GraphPattern* node;
  bool inherits;
  uint64_t window;
};

// The child slots of a node in the order of the copy-map walk: pattern children first, then the
// EXISTS patterns of its expressions.
void children_of(const GraphPattern& pattern, SubpatternList& out) {
  SubpatternList expressions;
  auto child = [&out](const GraphPattern& p) { enumerate_subpatterns(p, {}, out); };
  auto expression = [&expressions](const Expression& e) { enumerate_subpatterns(e, expressions); };
  for_each_operand(pattern, child, expression);
  for (const SubpatternItem& item : expressions) out.push_back(item);
}

}  // namespace

uint64_t next_plan_serial() { return plan_serials.fetch_add(1, std::memory_order_relaxed); }

RowWindowTable build_row_window_table(const GraphPattern& slice) {
  RowWindowEntries walked = row_window_walk(slice, kNoBound);
  RowWindowTable table;
  table.entries = std::move(walked.entries);
  for (const auto& [node, id] : walked.windowed) table.ids.insert_or_assign(node, id);
  table.serial = next_plan_serial();
  return table;
}

RowWindowEntries row_window_walk(const GraphPattern& start, uint64_t window) {
  RowWindowEntries table;
  std::vector<Frame> stack{{&start, true, window}};
  SubpatternList children;
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    const GraphPattern& node = *frame.node;
    // The window this node passes on to its inner pattern, if it passes one on.
    std::optional<uint64_t> passed;
    if (frame.inherits) {
      if (frame.window != kNoBound) {
        if (table.entries.size() > std::numeric_limits<uint32_t>::max()) {
          base::throw_internal_failure("a plan's node count fits the u32 id space");
        }
        table.windowed.emplace_back(reinterpret_cast<uintptr_t>(&node),
                                    static_cast<uint32_t>(table.entries.size()));
        table.entries.emplace_back(frame.window);
      } else {
        table.entries.emplace_back(std::nullopt);
      }
      passed = frame.window;
    } else {
      table.entries.emplace_back(std::nullopt);
      if (const auto* s = node.get_if<GraphPattern::Slice>(); s != nullptr && s->length) {
        passed = kNoBound;
      }
    }
    std::optional<uint64_t> inner_window;
    if (passed) {
      if (const auto* s = node.get_if<GraphPattern::Slice>()) {
        const uint64_t wanted = s->length ? std::min(*s->length, *passed) : *passed;
        uint64_t sum = 0;
        inner_window =
            (wanted == kNoBound || __builtin_add_overflow(s->start, wanted, &sum)) ? kNoBound : sum;
      } else if (node.is<GraphPattern::Graph>() || node.is<GraphPattern::Extend>() ||
                 node.is<GraphPattern::Project>()) {
        inner_window = *passed;
      }
    }
    children.clear();
    children_of(node, children);
    for (size_t i = children.size(); i > 0; --i) {
      const bool first_inherits = i == 1 && inner_window.has_value();
      stack.push_back(Frame{children[i - 1].pattern, first_inherits,
                            first_inherits ? *inner_window : kNoBound});
    }
  }
  return table;
}

std::optional<uint64_t> row_window_of(const RowWindowTable& table, const GraphPattern& node) {
  auto found = table.ids.find(reinterpret_cast<uintptr_t>(&node));
  if (found == table.ids.end()) return std::nullopt;
  const uint32_t id = found->second;
  if (id < table.base_id || id - table.base_id >= table.entries.size()) return std::nullopt;
  return table.entries[id - table.base_id];
}

}  // namespace korvan::sparql_algebra
