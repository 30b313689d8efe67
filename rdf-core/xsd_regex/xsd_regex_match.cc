// Matching with the literal prefilter and the engine; see xsd_regex_match.h.
#include "rdf-core/xsd_regex/xsd_regex_match.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "lex/text/byte_scan.h"
#include "lex/text/utf8.h"

namespace korvan::rdf_core {
namespace {

constexpr size_t kDenseFailures = 16;
constexpr size_t kDenseSpacing = 32;
constexpr size_t kMaxWindows = 16;
constexpr size_t kDensityLiteralLimit = 64;

bool dense(size_t failed, size_t candidate) {
  return failed > kDenseFailures && candidate < kDenseSpacing * failed;
}

// Compares `lit` with text at `at`: whole 8-byte words, then the last 8 bytes, for literals of 8
// bytes or more; byte by byte for shorter ones.
bool literal_at(std::string_view text, size_t at, std::string_view lit) {
  const char* t = text.data() + at;
  const size_t n = lit.size();
  if (n < 8) return std::memcmp(t, lit.data(), n) == 0;
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, t + i, 8);
    std::memcpy(&b, lit.data() + i, 8);
    if (a != b) return false;
  }
  uint64_t a, b;
  std::memcpy(&a, t + n - 8, 8);
  std::memcpy(&b, lit.data() + n - 8, 8);
  return a == b;
}

enum class LiteralScan { Found, Absent, Dense };

// The literal scan; on Dense, `*dense_at` is the candidate start where the scan stopped.
LiteralScan scan_literal(const LiteralMatcher& m, std::string_view text, size_t* dense_at) {
  const size_t n = m.bytes.size();
  if (text.size() < n) return LiteralScan::Absent;
  const size_t last_hit = text.size() - n + m.anchor1_offset;  // the literal still fits
  const size_t distance = m.anchor2_offset - m.anchor1_offset;
  size_t from = m.anchor1_offset;
  size_t failed = 0;
  while (from <= last_hit) {
    std::optional<size_t> rel;
    if (m.pair) {
      rel =
          lex::scan_find_pair_at_distance(text.substr(from, last_hit + distance + 1 - from),
                                          {m.anchor1, m.anchor1}, {m.anchor2, m.anchor2}, distance);
    } else {
      rel = lex::scan_find_byte(text.substr(from, last_hit + 1 - from), m.anchor1);
    }
    if (!rel) return LiteralScan::Absent;
    const size_t hit = from + *rel;
    from = hit + 1;
    const size_t cand = hit - m.anchor1_offset;
    if (literal_at(text, cand, m.bytes)) return LiteralScan::Found;
    ++failed;
    if (n <= kDensityLiteralLimit && dense(failed, cand)) {
      *dense_at = cand;
      return LiteralScan::Dense;
    }
  }
  return LiteralScan::Absent;
}

std::array<uint8_t, 4> as_ranges(const ByteMatcher& m) {
  if (m.kind == ByteMatcher::Kind::ByteValues) return {m.v1, m.v1, m.v2, m.v2};
  return {m.lo1, m.hi1, m.lo2, m.hi2};
}

// The next position at or after `from` where anchor 1 matches (and anchor 2 at its distance).
std::optional<size_t> find_anchors(const RunMatcher& m, std::string_view text, size_t from) {
  if (from >= text.size()) return std::nullopt;
  const std::string_view rest = text.substr(from);
  const ByteMatcher& a1 = m.anchor1.matcher;
  std::optional<size_t> rel;
  if (m.anchor2) {
    const ByteMatcher& a2 = m.anchor2->matcher;
    const size_t d = m.anchor2->offset - m.anchor1.offset;
    if (a1.kind == ByteMatcher::Kind::ByteValues && a2.kind == ByteMatcher::Kind::ByteValues) {
      rel = lex::scan_find_pair_at_distance(rest, {a1.v1, a1.v2}, {a2.v1, a2.v2}, d);
    } else {
      rel = lex::scan_find_range_pair_at_distance(rest, as_ranges(a1), as_ranges(a2), d);
    }
  } else if (a1.kind == ByteMatcher::Kind::ByteValues) {
    rel = a1.v1 == a1.v2 ? lex::scan_find_byte(rest, a1.v1)
                         : lex::scan_find_byte_pair(rest, a1.v1, a1.v2);
  } else {
    rel = lex::scan_find_range_pair_at_distance(rest, as_ranges(a1), as_ranges(a1), 0);
  }
  if (!rel) return std::nullopt;
  return from + *rel;
}

bool verify_run(const RunMatcher& m, std::string_view text, size_t at) {
  if (m.literal) return literal_at(text, at, *m.literal);
  for (size_t i = 0; i < m.positions.size(); ++i) {
    if (!m.positions[i].test(static_cast<unsigned char>(text[at + i]))) return false;
  }
  return true;
}

size_t earliest_start(const RunMatcher& m, std::string_view text, size_t r) {
  if (!m.back_pieces) return 0;
  size_t pos = r;
  for (size_t k = m.back_pieces->size(); k-- > 0;) {
    const BackPiece& p = (*m.back_pieces)[k];
    if (p.kind == BackPiece::Kind::SetRunPiece) {
      while (pos > 0 && p.set.test(static_cast<unsigned char>(text[pos - 1]))) --pos;
    } else {
      pos = p.length >= pos ? 0 : pos - static_cast<size_t>(p.length);
    }
  }
  return lex::utf8_char_start(text, pos);
}

}  // namespace

bool xsd_regex_edge_check(const EdgePiece& piece, std::string_view slice) {
  if (slice.size() < piece.size()) return false;
  if (piece.is_literal) return slice.substr(0, piece.literal.size()) == piece.literal;
  for (size_t i = 0; i < piece.sets.size(); ++i) {
    if (!piece.sets[i].test(static_cast<unsigned char>(slice[i]))) return false;
  }
  return true;
}

RunSearchResult xsd_regex_run_search(const RunMatcher& m, std::string_view text, size_t start,
                                     size_t& failed) {
  const size_t n = m.positions.size();
  const size_t off1 = m.anchor1.offset;
  size_t from = start + off1;
  while (true) {
    const std::optional<size_t> hit = find_anchors(m, text, from);
    if (!hit) return {RunSearchOutcome::NoMoreCandidates};
    const size_t cand = *hit - off1;
    if (cand + n <= text.size() && verify_run(m, text, cand)) {
      return {RunSearchOutcome::Found, cand};
    }
    ++failed;
    if (dense(failed, cand)) return {RunSearchOutcome::GaveUp, cand};
    from = *hit + 1;
  }
}

bool xsd_regex_may_match(const XsdRegexMatcher& matcher, std::string_view text) {
  if (const auto* ps = std::get_if<PrefixSuffixMatcher>(&matcher)) {
    if (text.size() < ps->prefix.size() || text.size() < ps->suffix.size()) return false;
    return xsd_regex_edge_check(ps->prefix, text) &&
           xsd_regex_edge_check(ps->suffix, text.substr(text.size() - ps->suffix.size()));
  }
  if (const auto* lit = std::get_if<LiteralMatcher>(&matcher)) {
    size_t dense_at = 0;
    return scan_literal(*lit, text, &dense_at) != LiteralScan::Absent;
  }
  if (const auto* run = std::get_if<RunMatcher>(&matcher)) {
    size_t failed = 0;
    return xsd_regex_run_search(*run, text, 0, failed).outcome !=
           RunSearchOutcome::NoMoreCandidates;
  }
  return true;
}

bool xsd_regex_is_match(const CompiledXsdRegex& re, std::string_view text) {
  const XsdRegexMatcher& matcher = re.matcher();
  if (const auto* lit = std::get_if<LiteralMatcher>(&matcher)) {
    size_t dense_at = 0;
    switch (scan_literal(*lit, text, &dense_at)) {
      case LiteralScan::Found:
        return true;
      case LiteralScan::Absent:
        return false;
      case LiteralScan::Dense:
        return re.engine().search(text, lex::utf8_char_start(text, dense_at), text.size());
    }
  }
  const XsdRegexEngine& engine = re.engine();
  if (const auto* ps = std::get_if<PrefixSuffixMatcher>(&matcher)) {
    if (!xsd_regex_may_match(matcher, text)) return false;
    if (ps->mode == 0) return true;
    if (ps->mode == 1) return text.size() == ps->prefix.size();
    return engine.search(text, 0, text.size());
  }
  const auto* run = std::get_if<RunMatcher>(&matcher);
  if (run == nullptr) return engine.search(text, 0, text.size());
  size_t failed = 0;
  size_t windows = 0;
  size_t pos = 0;
  while (true) {
    const RunSearchResult r = xsd_regex_run_search(*run, text, pos, failed);
    switch (r.outcome) {
      case RunSearchOutcome::NoMoreCandidates:
        return false;
      case RunSearchOutcome::GaveUp:
        return engine.search(text, earliest_start(*run, text, r.position), text.size());
      case RunSearchOutcome::Found:
        break;
    }
    if (run->complete) return true;
    const size_t from = earliest_start(*run, text, r.position);
    if (!run->bounded || windows >= kMaxWindows) return engine.search(text, from, text.size());
    const uint64_t end64 = static_cast<uint64_t>(r.position) + run->window_span;
    const size_t end = lex::utf8_next_char_start(
        text, end64 >= text.size() ? text.size() : static_cast<size_t>(end64));
    if (engine.search(text, from, end)) return true;
    ++windows;
    pos = r.position + 1;
  }
}

}  // namespace korvan::rdf_core
