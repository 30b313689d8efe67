#include "sparql-eval/plan/plan_survey.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/internal_failure.h"
#include "sparql-algebra/analysis/subpatterns.h"
#include "sparql-algebra/walk/structural_eq.h"

namespace korvan::sparql_eval {

namespace alg = sparql_algebra;
using alg::GraphPattern;

namespace {

constexpr uint32_t kNoSide = std::numeric_limits<uint32_t>::max();

// The pattern children of a node with their positions, and its expression slots in order.
struct Children {
  std::vector<const GraphPattern*> patterns;
  std::vector<const alg::Expression*> expressions;
};

void children_of(const GraphPattern& pattern, Children& out) {
  out.patterns.clear();
  out.expressions.clear();
  auto child = [&out](const GraphPattern& p) { out.patterns.push_back(&p); };
  auto expression = [&out](const alg::Expression& e) { out.expressions.push_back(&e); };
  alg::for_each_operand(pattern, child, expression);
}

struct Frame {
  const GraphPattern* node;
  SurveyEdge edge;
  uint32_t depth;
  std::optional<uint32_t> parent;
  uint32_t side;  // for an EXISTS pattern: the side record of its expression
};

// One endpoint variable of a subtree: open when it could be bound from outside, blocked when a
// Slice or Group in between keeps it from that.
struct EndpointEntry {
  alg::SharedStr name;
  bool open = false;
  bool blocked = false;
};
using EndpointSummary = std::vector<EndpointEntry>;

void merge(EndpointSummary& into, const EndpointSummary& added) {
  for (const EndpointEntry& entry : added) {
    auto same = std::find_if(into.begin(), into.end(),
                             [&entry](const EndpointEntry& e) { return e.name == entry.name; });
    if (same == into.end()) {
      into.push_back(entry);
    } else {
      same->open = same->open || entry.open;
      same->blocked = same->blocked || entry.blocked;
    }
  }
}

void block(EndpointEntry& entry) {
  entry.blocked = entry.blocked || entry.open;
  entry.open = false;
}

EndpointNames names_of(const EndpointSummary& summary, bool open_only) {
  auto names = std::make_shared<std::vector<alg::SharedStr>>();
  for (const EndpointEntry& entry : summary) {
    if (!open_only || (entry.open && !entry.blocked)) names->push_back(entry.name);
  }
  return names;
}

// The endpoint tables, from a pass over the nodes in decreasing id order (children first).
EndpointTables endpoint_tables(const PlanSurvey& survey,
                               const std::vector<const GraphPattern*>& nodes) {
  const size_t n = survey.nodes.size();
  EndpointTables tables;
  tables.operands.resize(n);
  tables.exists.resize(n);
  // Children by parent, in id order; EXISTS children by their side record.
  std::vector<std::vector<uint32_t>> pattern_children(n);
  std::vector<std::vector<uint32_t>> side_exists(survey.side_owners.size());
  std::vector<uint32_t> exists_side(n, kNoSide);
  for (const SurveyExists& e : survey.exists) exists_side[e.node] = e.side;
  for (uint32_t id = 1; id < n; ++id) {
    if (exists_side[id] != kNoSide) {
      side_exists[exists_side[id]].push_back(id);
    } else {
      pattern_children[survey.nodes[id].parent].push_back(id);
    }
  }
  std::vector<std::optional<EndpointSummary>> summaries(n);
  auto take = [&summaries](uint32_t id) {
    if (!summaries[id]) base::throw_internal_failure("every part pushed its summary");
    EndpointSummary s = std::move(*summaries[id]);
    summaries[id].reset();
    return s;
  };
  auto record_operand = [&](uint32_t id, const EndpointSummary& s) {
    tables.operands[id] = names_of(s, true);
  };
  for (uint32_t id = static_cast<uint32_t>(n); id-- > 0;) {
    const SurveyNode& record = survey.nodes[id];
    const GraphPattern& node = *nodes[id];
    // The summaries of the node's expression slots: the merge of their EXISTS patterns.
    EndpointSummary expressions;
    for (uint32_t side = record.first_side; side < record.end_side; ++side) {
      for (uint32_t e : side_exists[side]) {
        EndpointSummary s = take(e);
        tables.exists[e] = names_of(s, false);
        merge(expressions, s);
      }
    }
    std::vector<EndpointSummary> kids;
    for (uint32_t child : pattern_children[id]) kids.push_back(take(child));
    EndpointSummary out;
    switch (node.kind()) {
      case alg::GraphPatternKind::Service: {
        const auto& service = node.as<GraphPattern::Service>();
        if (service.name.is_variable()) out.push_back({service.name.text(), true, false});
        break;
      }
      case alg::GraphPatternKind::Join:
        record_operand(pattern_children[id][0], kids[0]);
        record_operand(pattern_children[id][1], kids[1]);
        out = std::move(kids[0]);
        merge(out, kids[1]);
        break;
      case alg::GraphPatternKind::LeftJoin:
      case alg::GraphPatternKind::Minus:
        record_operand(pattern_children[id][1], kids[1]);
        out = std::move(kids[0]);
        merge(out, kids[1]);
        merge(out, expressions);
        break;
      case alg::GraphPatternKind::Project: {
        const auto& projected = node.as<GraphPattern::Project>().variables;
        for (EndpointEntry& entry : kids[0]) {
          if (std::find(projected.begin(), projected.end(), entry.name) != projected.end()) {
            out.push_back(std::move(entry));
          }
        }
        break;
      }
      case alg::GraphPatternKind::Slice: {
        const auto& slice = node.as<GraphPattern::Slice>();
        out = std::move(kids[0]);
        if (slice.length || slice.start != 0) {
          for (EndpointEntry& entry : out) block(entry);
        }
        break;
      }
      case alg::GraphPatternKind::Group: {
        const auto& keys = node.as<GraphPattern::Group>().variables;
        out = std::move(kids[0]);
        for (EndpointEntry& entry : out) {
          if (std::find(keys.begin(), keys.end(), entry.name) == keys.end()) block(entry);
        }
        merge(out, expressions);
        break;
      }
      default:
        // Lateral, Union, Filter, Extend, Unfold, OrderBy, Graph, Distinct, Reduced: the children
        // merged, then the expressions; leaves: empty.
        for (const EndpointSummary& kid : kids) merge(out, kid);
        merge(out, expressions);
        break;
    }
    summaries[id] = std::move(out);
  }
  if (n > 0) (void)take(0);
  for (const auto& left : summaries) {
    if (left) base::throw_internal_failure("the root's summary is the last one computed");
  }
  return tables;
}

// The nodes of a tree in the survey's pre-order: pattern children, then the EXISTS patterns of
// each expression.
std::vector<const GraphPattern*> preorder(const GraphPattern& root) {
  std::vector<const GraphPattern*> out;
  std::vector<const GraphPattern*> stack{&root};
  std::vector<const GraphPattern*> pushed;
  Children children;
  alg::SubpatternList found;
  while (!stack.empty()) {
    const GraphPattern* node = stack.back();
    stack.pop_back();
    out.push_back(node);
    children_of(*node, children);
    pushed = children.patterns;
    for (const alg::Expression* expression : children.expressions) {
      found.clear();
      alg::enumerate_subpatterns(*expression, found);
      for (const alg::SubpatternItem& item : found) pushed.push_back(item.pattern);
    }
    for (auto it = pushed.rbegin(); it != pushed.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

PlanSurvey build_survey(const GraphPattern& root) {
  PlanSurvey survey;
  survey.root = reinterpret_cast<uintptr_t>(&root);
  std::vector<const GraphPattern*> nodes;
  std::vector<Frame> stack{{&root, {}, 0, std::nullopt, kNoSide}};
  Children children;
  alg::SubpatternList found;
  std::vector<Frame> pushed;
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    if (survey.nodes.size() >= std::numeric_limits<uint32_t>::max()) {
      base::throw_internal_failure("a plan's node count fits the u32 id space");
    }
    const auto id = static_cast<uint32_t>(survey.nodes.size());
    const GraphPattern& node = *frame.node;
    if (node.kind() == alg::GraphPatternKind::Path) survey.path_nodes.push_back(id);
    if (frame.side != kNoSide) survey.exists.push_back(SurveyExists{id, frame.side});
    children_of(node, children);
    pushed.clear();
    for (size_t i = 0; i < children.patterns.size(); ++i) {
      const SurveyEdge edge{static_cast<uint16_t>(node.kind()), static_cast<uint8_t>(i)};
      pushed.push_back(Frame{children.patterns[i], edge, frame.depth + 1, id, kNoSide});
    }
    const auto first_side = static_cast<uint32_t>(survey.side_owners.size());
    for (const alg::Expression* expression : children.expressions) {
      const auto side = static_cast<uint32_t>(survey.side_owners.size());
      survey.side_owners.push_back(id);
      found.clear();
      alg::enumerate_subpatterns(*expression, found);
      for (const alg::SubpatternItem& item : found) {
        pushed.push_back(Frame{item.pattern, SurveyEdge{item.context.code16, item.context.code8},
                               frame.depth + 1, id, side});
      }
    }
    SurveyNode record;
    record.has_parent = frame.parent.has_value();
    record.parent = frame.parent.value_or(0);
    record.first_side = first_side;
    record.end_side = static_cast<uint32_t>(survey.side_owners.size());
    record.identity = reinterpret_cast<uintptr_t>(&node);
    record.depth = frame.depth;
    record.subtree_end = id + 1;
    record.sorted_slot = id;
    record.edge = frame.edge;
    record.kind = node.kind();
    survey.nodes.push_back(record);
    nodes.push_back(&node);
    for (auto it = pushed.rbegin(); it != pushed.rend(); ++it) stack.push_back(*it);
  }
  // Subtree ends, children before parents.
  for (size_t id = survey.nodes.size(); id-- > 1;) {
    SurveyNode& parent = survey.nodes[survey.nodes[id].parent];
    parent.subtree_end = std::max(parent.subtree_end, survey.nodes[id].subtree_end);
  }
  // The identity index.
  std::vector<std::pair<uintptr_t, uint32_t>> by_identity;
  by_identity.reserve(survey.nodes.size());
  for (uint32_t id = 0; id < survey.nodes.size(); ++id) {
    by_identity.emplace_back(survey.nodes[id].identity, id);
  }
  std::sort(by_identity.begin(), by_identity.end());
  for (size_t i = 0; i < by_identity.size(); ++i) {
    survey.nodes[i].sorted_slot = by_identity[i].second;
  }
  survey.side_cells = std::vector<ProgramCell>(survey.side_owners.size());
  survey.exists_cells = std::vector<ProgramCell>(survey.exists.size());
  if (alg::has_variable_service_endpoint(root)) survey.endpoints = endpoint_tables(survey, nodes);
  return survey;
}

SurveyHandle share(PlanSurvey survey) {
  SurveyHandle handle;
  handle.survey = std::make_shared<const PlanSurvey>(std::move(survey));
  handle.serial = alg::next_plan_serial();
  return handle;
}

}  // namespace

std::shared_ptr<const ExprProgram> ProgramCell::get_or_compile(
    const std::function<std::shared_ptr<const ExprProgram>()>& compile) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (program_ == nullptr) program_ = compile();
  return program_;
}

bool ProgramCell::filled() const {
  std::lock_guard<std::mutex> guard(lock_);
  return program_ != nullptr;
}

SurveyHandle plan_survey_summaries(const GraphPattern& root) { return share(build_survey(root)); }

SurveyHandle survey_value_moved_copy(const GraphPattern& retained, const GraphPattern& copy) {
  PlanSurvey survey = build_survey(retained);
  const std::vector<const GraphPattern*> first = preorder(retained);
  const std::vector<const GraphPattern*> second = preorder(copy);
  if (first.size() != survey.nodes.size() || second.size() != survey.nodes.size()) {
    base::throw_internal_failure("a retained tree and its value-moved copy number the same nodes");
  }
  Children a;
  Children b;
  for (size_t i = 0; i < first.size(); ++i) {
    children_of(*first[i], a);
    children_of(*second[i], b);
    if (a.expressions.size() != b.expressions.size()) {
      base::throw_internal_failure(
          "a retained tree and its value-moved copy attach the same expressions");
    }
    for (size_t j = 0; j < a.expressions.size(); ++j) {
      if (alg::algebra_structural_eq(*a.expressions[j], *b.expressions[j])) continue;
      if (survey.expression_changed.empty()) {
        survey.expression_changed.assign(survey.side_owners.size(), 0);
      }
      survey.expression_changed[survey.nodes[i].first_side + j] = 1;
    }
  }
  for (size_t k = 0; k < survey.exists.size(); ++k) {
    const uint32_t node = survey.exists[k].node;
    if (alg::algebra_structural_eq(*first[node], *second[node])) continue;
    if (survey.exists_changed.empty()) survey.exists_changed.assign(survey.exists.size(), 0);
    survey.exists_changed[k] = 1;
  }
  if (!survey.expression_changed.empty()) {
    survey.overrides = std::vector<ProgramCell>(survey.side_owners.size());
  }
  return share(std::move(survey));
}

std::optional<uint32_t> survey_node_id(const PlanSurvey& survey, const GraphPattern& node) {
  const auto sought = reinterpret_cast<uintptr_t>(&node);
  if (sought == survey.root) return 0;
  if (survey.nodes.empty()) return std::nullopt;
  size_t base = 0;
  size_t size = survey.nodes.size();
  auto identity_at = [&survey](size_t slot) {
    const uint32_t id = survey.nodes.at(slot).sorted_slot;
    return survey.nodes.at(id).identity;
  };
  while (size > 1) {
    const size_t half = size / 2;
    const size_t mid = base + half;
    if (identity_at(mid) <= sought) base = mid;
    size -= half;
  }
  const uint32_t candidate = survey.nodes.at(base).sorted_slot;
  if (survey.nodes.at(candidate).identity == sought && candidate != 0) return candidate;
  return std::nullopt;
}

std::optional<alg::RowWindowTable> survey_row_window_table(const SurveyHandle& survey,
                                                           const GraphPattern& start,
                                                           uint64_t window) {
  const std::optional<uint32_t> base = survey_node_id(*survey.survey, start);
  if (!base) return std::nullopt;
  alg::RowWindowEntries walked = alg::row_window_walk(start, window);
  if (walked.windowed.empty()) return std::nullopt;
  alg::RowWindowTable table;
  table.entries = std::move(walked.entries);
  table.serial = survey.serial;
  table.base_id = *base;
  return table;
}

}  // namespace korvan::sparql_eval
