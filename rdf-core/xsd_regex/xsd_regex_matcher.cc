// Literal matcher construction; see xsd_regex_matcher.h.
//
// The walks below descend the pattern tree recursively; the tree's depth is bounded by the
// parser's nesting limit, so the recursion is too.
#include "rdf-core/xsd_regex/xsd_regex_matcher.h"

#include <algorithm>
#include <cstring>

#include "rdf-core/xsd_regex/prefilter_candidate.h"

namespace korvan::rdf_core {
namespace {

using Kind = RegexNodeKind;
using Positions = std::vector<ByteSet>;

constexpr size_t kMaxRunPositions = 64;
constexpr uint64_t kMaxWindowSpan = 4096;

uint64_t sat_add(uint64_t a, uint64_t b) {
  return a > kRegexUnbounded - b ? kRegexUnbounded : a + b;
}

ByteSet single(uint8_t b) {
  ByteSet s;
  s.set(b);
  return s;
}

// The exact byte-level form of a node, or nothing when it has none.
std::optional<Positions> positions_of(const RegexTree& tree, uint32_t id) {
  const RegexNode& n = tree.node(id);
  switch (n.kind) {
    case Kind::Capture:
      return positions_of(tree, n.children[0]);
    case Kind::Literal: {
      Positions p;
      for (char c : n.literal) p.push_back(single(static_cast<uint8_t>(c)));
      return p;
    }
    case Kind::Class: {
      const auto& rs = n.set.ranges();
      if (rs.empty() || rs.back().last >= 128) return std::nullopt;
      ByteSet s;
      for (const lex::CodePointRange& r : rs) {
        for (char32_t c = r.first; c <= r.last; ++c) s.set(c);
      }
      return Positions{s};
    }
    case Kind::Repetition: {
      if (!n.max || *n.max != n.min) return std::nullopt;
      auto body = positions_of(tree, n.children[0]);
      if (!body || static_cast<uint64_t>(body->size()) * n.min > kMaxRunPositions) {
        return std::nullopt;
      }
      Positions p;
      for (uint32_t k = 0; k < n.min; ++k) p.insert(p.end(), body->begin(), body->end());
      return p;
    }
    case Kind::Concat: {
      Positions p;
      for (uint32_t c : n.children) {
        auto part = positions_of(tree, c);
        if (!part || p.size() + part->size() > kMaxRunPositions) return std::nullopt;
        p.insert(p.end(), part->begin(), part->end());
      }
      return p;
    }
    default:
      return std::nullopt;
  }
}

struct Run {
  Positions positions;
  std::optional<std::vector<BackPiece>> back;
  uint64_t after = 0;  // kRegexUnbounded when unbounded
  size_t usable = 0;
};

class RunCollector {
 public:
  explicit RunCollector(const RegexTree& tree) : tree_(tree) {}

  void visit(uint32_t id, const std::optional<std::vector<BackPiece>>& back, uint64_t after);
  std::optional<Run>& best() { return best_; }

 private:
  void offer(Positions positions, const std::optional<std::vector<BackPiece>>& back,
             uint64_t after);

  const RegexTree& tree_;
  std::optional<Run> best_;
};

void RunCollector::offer(Positions positions, const std::optional<std::vector<BackPiece>>& back,
                         uint64_t after) {
  if (positions.size() > kMaxRunPositions) {
    after = sat_add(after, positions.size() - kMaxRunPositions);
    positions.resize(kMaxRunPositions);
  }
  size_t usable = 0;
  for (const ByteSet& s : positions) usable += classify_byte_set(s).has_value();
  if (usable == 0) return;
  Run run{std::move(positions), back, after, usable};
  if (!best_) {
    best_ = std::move(run);
    return;
  }
  const Run& b = *best_;
  const size_t u1 = std::min<size_t>(run.usable, 2), u2 = std::min<size_t>(b.usable, 2);
  bool better;
  if (u1 != u2) {
    better = u1 > u2;
  } else if (run.back.has_value() != b.back.has_value()) {
    better = run.back.has_value();
  } else if ((run.after != kRegexUnbounded) != (b.after != kRegexUnbounded)) {
    better = run.after != kRegexUnbounded;
  } else {
    better = run.positions.size() > b.positions.size();
  }
  if (better) best_ = std::move(run);
}

void RunCollector::visit(uint32_t id, const std::optional<std::vector<BackPiece>>& back,
                         uint64_t after) {
  const RegexNode& n = tree_.node(id);
  switch (n.kind) {
    case Kind::Capture:
      visit(n.children[0], back, after);
      return;
    case Kind::Literal:
    case Kind::Class:
      if (auto p = positions_of(tree_, id)) offer(std::move(*p), back, after);
      return;
    case Kind::Repetition: {
      if (n.min == 0) return;
      const RegexNode& body = tree_.node(n.children[0]);
      uint64_t inner = kRegexUnbounded;
      if (n.max && body.max_len != kRegexUnbounded && after != kRegexUnbounded) {
        const uint64_t k = *n.max - 1;
        if (k == 0 || body.max_len <= kRegexUnbounded / k) {
          inner = sat_add(after, k * body.max_len);
        }
      }
      visit(n.children[0], back, inner);
      return;
    }
    case Kind::Concat: {
      const size_t count = n.children.size();
      // after_i: the concatenation's after bound plus the longest matches of the children after i.
      std::vector<uint64_t> after_of(count);
      uint64_t acc = after;
      for (size_t i = count; i-- > 0;) {
        after_of[i] = acc;
        acc = sat_add(acc, tree_.node(n.children[i]).max_len);
      }
      std::optional<std::vector<BackPiece>> cur = back;
      Positions joined;
      std::optional<std::vector<BackPiece>> joined_back;
      uint64_t joined_after = 0;
      for (size_t i = 0; i < count; ++i) {
        const uint32_t c = n.children[i];
        const RegexNode& child = tree_.node(c);
        if (auto p = positions_of(tree_, c)) {
          if (joined.empty()) joined_back = cur;
          joined.insert(joined.end(), p->begin(), p->end());
          joined_after = after_of[i];
        } else {
          if (!joined.empty()) offer(std::move(joined), joined_back, joined_after);
          joined.clear();
          visit(c, cur, after_of[i]);
        }
        if (!cur) continue;
        if (child.max_len != kRegexUnbounded) {
          if (!cur->empty() && cur->back().kind == BackPiece::Kind::BoundedPiece) {
            cur->back().length = sat_add(cur->back().length, child.max_len);
          } else {
            cur->push_back(BackPiece{BackPiece::Kind::BoundedPiece, child.max_len, {}});
          }
        } else if (child.kind == Kind::Repetition &&
                   tree_.node(child.children[0]).kind == Kind::Class &&
                   positions_of(tree_, child.children[0])) {
          cur->push_back(BackPiece{BackPiece::Kind::SetRunPiece, 0,
                                   (*positions_of(tree_, child.children[0]))[0]});
        } else {
          cur.reset();
        }
      }
      if (!joined.empty()) offer(std::move(joined), joined_back, joined_after);
      return;
    }
    default:
      return;
  }
}

struct AnchorCandidate {
  uint32_t offset;
  ByteMatcher matcher;
  int score;
};

// Anchor 1 is the rarest position; anchor 2 the rarest of the others, far from anchor 1.
std::pair<RunAnchor, std::optional<RunAnchor>> choose_anchors(const Positions& positions) {
  std::vector<PrefilterCandidate> order;
  std::vector<ByteMatcher> matcher_at(positions.size());
  for (uint32_t i = 0; i < positions.size(); ++i) {
    if (auto m = classify_byte_set(positions[i])) {
      matcher_at[i] = *m;
      const bool ranges = m->kind == ByteMatcher::Kind::ByteRanges;
      const uint32_t bytes = ranges ? (uint32_t{m->lo1} | uint32_t{m->hi1} << 8 |
                                       uint32_t{m->lo2} << 16 | uint32_t{m->hi2} << 24)
                                    : (uint32_t{m->v1} | uint32_t{m->v2} << 8);
      order.push_back({i, static_cast<uint8_t>(ranges ? 1 : 0), bytes,
                       static_cast<uint8_t>(byte_set_score(positions[i]))});
    }
  }
  sort_prefilter_candidates(order);
  std::vector<AnchorCandidate> cands;
  cands.reserve(order.size());
  for (const PrefilterCandidate& c : order) {
    const auto offset = static_cast<uint32_t>(c.position);
    cands.push_back({offset, matcher_at[offset], c.rarity});
  }
  const AnchorCandidate& first = cands[0];
  const AnchorCandidate* second = nullptr;
  for (size_t i = 1; i < cands.size(); ++i) {
    const AnchorCandidate& c = cands[i];
    if (second == nullptr || c.score < second->score) {
      second = &c;
      continue;
    }
    if (c.score == second->score) {
      const auto dist = [&](const AnchorCandidate& x) {
        return x.offset > first.offset ? x.offset - first.offset : first.offset - x.offset;
      };
      if (dist(c) > dist(*second)) second = &c;
    }
  }
  RunAnchor a1{first.offset, first.matcher};
  if (second == nullptr) return {a1, std::nullopt};
  RunAnchor a2{second->offset, second->matcher};
  if (a2.offset < a1.offset) std::swap(a1, a2);
  return {a1, a2};
}

EdgePiece edge_of(const Positions& p) {
  EdgePiece e;
  for (const ByteSet& s : p) {
    if (s.count() != 1) e.is_literal = false;
  }
  if (e.is_literal) {
    for (const ByteSet& s : p) {
      for (int b = 0; b < 256; ++b) {
        if (s.test(b)) e.literal.push_back(static_cast<char>(b));
      }
    }
  } else {
    e.sets = p;
  }
  return e;
}

XsdRegexMatcher anchored_matcher(const RegexTree& tree) {
  const RegexNode& root = tree.node(tree.root);
  std::vector<uint32_t> children;
  if (root.kind == Kind::Concat) {
    children = root.children;
  } else {
    children.push_back(tree.root);
  }
  auto is_look = [&](uint32_t id, uint8_t bit) {
    return tree.node(id).kind == Kind::Look && tree.node(id).look == bit;
  };
  size_t lo = 0, hi = children.size();
  const bool leading = hi > 0 && is_look(children[0], kLookStartText);
  if (leading) ++lo;
  const bool trailing = hi > lo && is_look(children[hi - 1], kLookEndText);
  if (trailing) --hi;
  Positions prefix, suffix;
  size_t used_front = lo;
  if (leading) {
    for (; used_front < hi; ++used_front) {
      auto p = positions_of(tree, children[used_front]);
      if (!p) break;
      prefix.insert(prefix.end(), p->begin(), p->end());
    }
  }
  size_t used_back = hi;
  if (trailing) {
    std::vector<Positions> parts;
    for (; used_back > used_front; --used_back) {
      auto p = positions_of(tree, children[used_back - 1]);
      if (!p) break;
      parts.push_back(std::move(*p));
    }
    for (size_t k = parts.size(); k-- > 0;)
      suffix.insert(suffix.end(), parts[k].begin(), parts[k].end());
  }
  if (prefix.empty() && suffix.empty()) return NoMatcher{};
  PrefixSuffixMatcher m;
  m.prefix = edge_of(prefix);
  m.suffix = edge_of(suffix);
  const bool covered = used_front >= used_back;
  m.mode = covered ? (leading && trailing ? 1 : 0) : 2;
  return m;
}

LiteralMatcher literal_matcher(std::string bytes, const Positions& run) {
  auto [a1, a2] = choose_anchors(run);
  LiteralMatcher m;
  m.bytes = std::move(bytes);
  m.anchor1_offset = a1.offset;
  m.anchor1 = a1.matcher.v1;
  if (a2) {
    m.pair = true;
    m.anchor2_offset = a2->offset;
    m.anchor2 = a2->matcher.v1;
  }
  return m;
}

}  // namespace

std::optional<ByteMatcher> classify_byte_set(const ByteSet& set) {
  const size_t count = set.count();
  if (count == 0 || count > 16) return std::nullopt;
  uint8_t values[16];
  size_t k = 0;
  for (int b = 0; b < 256; ++b) {
    if (set.test(b)) values[k++] = static_cast<uint8_t>(b);
  }
  ByteMatcher m;
  if (count <= 2) {
    m.kind = ByteMatcher::Kind::ByteValues;
    m.v1 = values[0];
    m.v2 = values[count - 1];
    return m;
  }
  // Runs of consecutive values.
  uint8_t lo[3], hi[3];
  size_t runs = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && values[i] == values[i - 1] + 1) {
      hi[runs - 1] = values[i];
      continue;
    }
    if (runs == 2) return std::nullopt;
    lo[runs] = hi[runs] = values[i];
    ++runs;
  }
  m.kind = ByteMatcher::Kind::ByteRanges;
  m.lo1 = lo[0];
  m.hi1 = hi[0];
  m.lo2 = lo[runs - 1];
  m.hi2 = hi[runs - 1];
  return m;
}

int byte_set_score(const ByteSet& set) {
  auto any = [&](std::string_view chars) {
    for (char c : chars) {
      if (set.test(static_cast<uint8_t>(c))) return true;
    }
    return false;
  };
  auto any_range = [&](int lo, int hi) {
    for (int b = lo; b <= hi; ++b) {
      if (set.test(b)) return true;
    }
    return false;
  };
  int category;
  if (any(" aehilnorst")) {
    category = 4;
  } else if (any("-./0123456789:_") || any_range('a', 'z')) {
    category = 3;
  } else if (any_range(0x80, 0xFF)) {
    category = 2;
  } else if (any_range('A', 'Z')) {
    category = 1;
  } else {
    category = 0;
  }
  const size_t count = set.count();
  const int size = count < 3 ? 0 : count <= 10 ? 1 : 3;
  return category + size;
}

XsdRegexMatcher xsd_regex_matcher_build(const RegexTree& tree) {
  const RegexNode& root = tree.node(tree.root);
  if ((root.looks_prefix & kLookStartText) || (root.looks_suffix & kLookEndText)) {
    return anchored_matcher(tree);
  }
  RunCollector collector(tree);
  collector.visit(tree.root, std::vector<BackPiece>{}, 0);
  std::optional<Run>& best = collector.best();
  if (!best) return NoMatcher{};
  Run& run = *best;
  if (root.kind == Kind::Literal) return literal_matcher(root.literal, run.positions);
  RunMatcher m;
  auto [a1, a2] = choose_anchors(run.positions);
  m.anchor1 = a1;
  m.anchor2 = a2;
  bool all_single = true;
  for (const ByteSet& s : run.positions) all_single = all_single && s.count() == 1;
  if (all_single) m.literal = edge_of(run.positions).literal;
  m.window_span = sat_add(run.positions.size(), run.after);
  m.bounded = run.after != kRegexUnbounded &&
              (root.looks & ~(kLookStartText | kLookStartLine)) == 0 &&
              m.window_span <= kMaxWindowSpan;
  if (root.looks == 0) {
    auto whole = positions_of(tree, tree.root);
    m.complete = whole && *whole == run.positions;
  }
  m.back_pieces = std::move(run.back);
  m.positions = std::move(run.positions);
  return m;
}

XsdRegexMatcher xsd_regex_matcher_for_literal(std::string_view text) {
  if (text.empty()) return NoMatcher{};
  Positions run;
  for (size_t i = 0; i < text.size() && i < kMaxRunPositions; ++i) {
    run.push_back(single(static_cast<uint8_t>(text[i])));
  }
  return literal_matcher(std::string(text), run);
}

}  // namespace korvan::rdf_core
