// Code-point sets; see xsd_regex_charset.h.
#include "rdf-core/xsd_regex/xsd_regex_charset.h"

#include <algorithm>

namespace korvan::rdf_core {

CodePointSet CodePointSet::of(char32_t first, char32_t last) {
  CodePointSet s;
  s.add(first, last);
  return s;
}

CodePointSet CodePointSet::all() { return of(0, kMaxCodePoint); }

void CodePointSet::add(char32_t first, char32_t last) {
  if (first > last) return;
  if (!dirty_ && !ranges_.empty() && ranges_.back().last < first &&
      ranges_.back().last + 1 < first) {
    ranges_.push_back({first, last});  // stays sorted
    return;
  }
  ranges_.push_back({first, last});
  dirty_ = true;
}

void CodePointSet::add_set(const CodePointSet& other) {
  for (const lex::CodePointRange& r : other.ranges()) add(r.first, r.last);
}

const std::vector<lex::CodePointRange>& CodePointSet::normalized() const {
  if (!dirty_) return ranges_;
  std::sort(
      ranges_.begin(), ranges_.end(),
      [](const lex::CodePointRange& a, const lex::CodePointRange& b) { return a.first < b.first; });
  std::vector<lex::CodePointRange> out;
  out.reserve(ranges_.size());
  for (const lex::CodePointRange& r : ranges_) {
    if (!out.empty() && r.first <= out.back().last + 1) {
      out.back().last = std::max(out.back().last, r.last);
    } else {
      out.push_back(r);
    }
  }
  ranges_ = std::move(out);
  dirty_ = false;
  return ranges_;
}

CodePointSet CodePointSet::complement() const {
  CodePointSet out;
  char32_t next = 0;
  for (const lex::CodePointRange& r : ranges()) {
    if (r.first > next) out.ranges_.push_back({next, r.first - 1});
    next = r.last + 1;
  }
  if (next <= kMaxCodePoint) out.ranges_.push_back({next, kMaxCodePoint});
  return out;
}

CodePointSet CodePointSet::minus(const CodePointSet& other) const {
  // Intersection with the complement of `other`, by a merge of the two sorted lists.
  const CodePointSet keep = other.complement();
  const auto& a = ranges();
  const auto& b = keep.ranges();
  CodePointSet out;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t lo = std::max(a[i].first, b[j].first);
    const char32_t hi = std::min(a[i].last, b[j].last);
    if (lo <= hi) out.ranges_.push_back({lo, hi});
    if (a[i].last < b[j].last) {
      ++i;
    } else {
      ++j;
    }
  }
  return out;
}

bool CodePointSet::contains(char32_t c) const {
  const auto& rs = ranges();
  auto it = std::upper_bound(rs.begin(), rs.end(), c,
                             [](char32_t v, const lex::CodePointRange& r) { return v < r.first; });
  return it != rs.begin() && c <= (it - 1)->last;
}

bool CodePointSet::is_single(char32_t* c) const {
  const auto& rs = ranges();
  if (rs.size() != 1 || rs[0].first != rs[0].last) return false;
  *c = rs[0].first;
  return true;
}

namespace {

struct FoldPair {
  char32_t target;  // the folding
  char32_t source;  // a code point folding to it
};

// Every (folding, code point) pair of the simple case folding, sorted by folding.
const std::vector<FoldPair>& fold_pairs() {
  static const std::vector<FoldPair> pairs = [] {
    std::vector<FoldPair> out;
    for (const lex::CaseRun& run : lex::case_fold_runs()) {
      for (char32_t c = run.first; c <= run.last; c += run.stride) {
        out.push_back({static_cast<char32_t>(static_cast<int32_t>(c) + run.delta), c});
      }
    }
    std::sort(out.begin(), out.end(), [](const FoldPair& a, const FoldPair& b) {
      return a.target != b.target ? a.target < b.target : a.source < b.source;
    });
    return out;
  }();
  return pairs;
}

}  // namespace

void CodePointSet::case_orbit(char32_t c, std::vector<char32_t>& out) {
  const char32_t f = lex::simple_case_fold(c);
  const auto& pairs = fold_pairs();
  auto it = std::lower_bound(pairs.begin(), pairs.end(), f,
                             [](const FoldPair& p, char32_t v) { return p.target < v; });
  const size_t first = out.size();
  out.push_back(f);
  for (; it != pairs.end() && it->target == f; ++it) out.push_back(it->source);
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

void CodePointSet::case_close() {
  // A code point belongs to the closure when its folding equals the folding of a member. Fold
  // targets map to themselves, so collect the targets reached from the set, then add every code
  // point folding to one of them.
  const auto& pairs = fold_pairs();
  CodePointSet targets;
  for (const FoldPair& p : pairs) {
    if (contains(p.source) || contains(p.target)) targets.add(p.target);
  }
  if (targets.empty()) return;
  CodePointSet added = targets;
  for (const FoldPair& p : pairs) {
    if (targets.contains(p.target)) added.add(p.source);
  }
  add_set(added);
}

}  // namespace korvan::rdf_core
