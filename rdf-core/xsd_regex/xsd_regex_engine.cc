// RE2 form of XSD patterns; see xsd_regex_engine.h.
#include "rdf-core/xsd_regex/xsd_regex_engine.h"

#include <re2/re2.h>

#include <algorithm>

#include "base/try.h"

namespace korvan::rdf_core {
namespace {

using Kind = RegexNodeKind;

// RE2 refuses counts above 1000, and a nesting of counted repetitions whose counts multiply
// beyond 1000. Larger counts are written as sequences of repetitions of at most the remaining
// budget.
constexpr uint32_t kRepeatBudget = 1000;

// RE2 gives its compiled program about two thirds of max_mem at 8 bytes per instruction; a tree
// whose lower-bound instruction count passes that is refused before any text is written.
constexpr uint64_t kMaxProgramCost = static_cast<uint64_t>(kXsdRegexSizeLimit) * 2 / 3 / 8;

// Upper bound of the written RE2 text, a second guard against pathological expansion.
constexpr size_t kMaxEmittedBytes = size_t{64} << 20;

std::string size_limit_message() {
  return "Compiled regex exceeds size limit of " + std::to_string(kXsdRegexSizeLimit) + " bytes.";
}

void put_hex(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x{";
  int shift = 20;
  while (shift > 0 && ((c >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
  out.push_back('}');
}

void put_char(std::string& out, char32_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    out.push_back(static_cast<char>(c));
  } else {
    put_hex(out, c);
  }
}

class Emitter {
 public:
  explicit Emitter(const RegexTree& tree) : tree_(tree) {}

  bool emit(uint32_t id, uint32_t budget, bool strip_captures);
  std::string& out() { return out_; }

 private:
  bool emit_repeat(const RegexNode& body_node, uint32_t body, uint32_t min,
                   std::optional<uint32_t> max, bool greedy, uint32_t budget, bool strip);
  bool emit_counted(uint32_t body, uint32_t min, std::optional<uint32_t> max, bool greedy,
                    uint32_t budget, bool strip);
  bool emit_group(uint32_t id, uint32_t budget, bool strip) {
    out_ += "(?:";
    if (!emit(id, budget, strip)) return false;
    out_ += ')';
    return true;
  }

  const RegexTree& tree_;
  std::string out_;
};

bool Emitter::emit(uint32_t id, uint32_t budget, bool strip) {
  if (out_.size() > kMaxEmittedBytes) return false;
  const RegexNode& n = tree_.node(id);
  switch (n.kind) {
    case Kind::Empty:
      out_ += "(?:)";
      return true;
    case Kind::Literal: {
      std::string_view s = n.literal;
      size_t i = 0;
      while (i < s.size()) {
        // The literal bytes are UTF-8 written by the parser.
        const auto b0 = static_cast<unsigned char>(s[i]);
        const size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b0 : len == 2 ? b0 & 0x1F : len == 3 ? b0 & 0x0F : b0 & 0x07;
        for (size_t k = 1; k < len; ++k)
          c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        put_char(out_, c);
        i += len;
      }
      return true;
    }
    case Kind::Class: {
      // Surrogates never occur in UTF-8 text; RE2 is given the scalar values only.
      const CodePointSet set = n.set.minus(CodePointSet::of(0xD800, 0xDFFF));
      const auto& rs = set.ranges();
      if (rs.empty()) {
        out_ += "[^\\x00-\\x{10ffff}]";
        return true;
      }
      char32_t single;
      if (set.is_single(&single)) {
        put_char(out_, single);
        return true;
      }
      out_ += '[';
      for (const lex::CodePointRange& r : rs) {
        put_hex(out_, r.first);
        if (r.last != r.first) {
          out_ += '-';
          put_hex(out_, r.last);
        }
      }
      out_ += ']';
      return true;
    }
    case Kind::Look:
      out_ += n.look == kLookStartText   ? "\\A"
              : n.look == kLookEndText   ? "\\z"
              : n.look == kLookStartLine ? "(?m:^)"
                                         : "(?m:$)";
      return true;
    case Kind::Repetition:
      return emit_repeat(tree_.node(n.children[0]), n.children[0], n.min, n.max, n.greedy, budget,
                         strip);
    case Kind::Capture:
      out_ += strip ? "(?:" : "(";
      if (!emit(n.children[0], budget, strip)) return false;
      out_ += ')';
      return true;
    case Kind::Concat:
      for (uint32_t c : n.children) {
        const bool wrap = tree_.node(c).kind == Kind::Alternation;
        if (!(wrap ? emit_group(c, budget, strip) : emit(c, budget, strip))) return false;
      }
      return true;
    case Kind::Alternation:
      for (size_t i = 0; i < n.children.size(); ++i) {
        if (i > 0) out_ += '|';
        if (!emit(n.children[i], budget, strip)) return false;
      }
      return true;
  }
  return false;
}

bool Emitter::emit_repeat(const RegexNode& body_node, uint32_t body, uint32_t min,
                          std::optional<uint32_t> max, bool greedy, uint32_t budget, bool strip) {
  if (max && *max == 0) {
    // Matches nothing but keeps its capture groups, so later groups keep their numbers.
    if (!body_node.has_capture) {
      out_ += "(?:)";
      return true;
    }
    if (!emit_group(body, budget, strip)) return false;
    out_ += "{0}";
    return true;
  }
  if (body_node.max_len == 0) {
    // A body that only matches the empty string: one pass is as good as many.
    if (min >= 1) return emit_group(body, budget, strip);
    if (!emit_group(body, budget, strip)) return false;
    out_ += greedy ? "?" : "??";
    return true;
  }
  const uint32_t times = max ? *max : min;
  if (times <= budget || !body_node.has_capture || strip) {
    return emit_counted(body, min, max, greedy, budget, strip);
  }
  // Counts beyond the budget with capture groups inside: every pass but the last is written
  // without its groups, and the last pass keeps them, so the groups report the last iteration
  // and the number of groups stays that of the pattern.
  if (min >= 1) {
    const std::optional<uint32_t> rest_max = max ? std::optional<uint32_t>(*max - 1) : max;
    if (!emit_counted(body, min - 1, rest_max, greedy, budget, true)) return false;
    return emit_group(body, budget, strip);
  }
  out_ += "(?:";
  if (!emit_counted(body, 0, *max - 1, greedy, budget, true)) return false;
  if (!emit_group(body, budget, strip)) return false;
  out_ += greedy ? ")?" : ")??";
  return true;
}

bool Emitter::emit_counted(uint32_t body, uint32_t min, std::optional<uint32_t> max, bool greedy,
                           uint32_t budget, bool strip) {
  const char* lazy = greedy ? "" : "?";
  auto one = [&](uint32_t lo, std::optional<uint32_t> hi) -> bool {
    const uint32_t times = hi ? *hi : lo;
    const uint32_t inner = times > 0 ? budget / times : budget;
    if (!emit_group(body, inner, strip)) return false;
    if (!hi) {
      out_ += lo == 0 ? "*" : lo == 1 ? "+" : "{" + std::to_string(lo) + ",}";
    } else if (lo == 0 && *hi == 1) {
      out_ += "?";
    } else if (lo == *hi) {
      out_ += "{" + std::to_string(lo) + "}";
      return true;  // an exact count has no lazy form
    } else {
      out_ += "{" + std::to_string(lo) + "," + std::to_string(*hi) + "}";
    }
    out_ += lazy;
    return true;
  };
  const uint32_t times = max ? *max : min;
  if (times <= budget) {
    if (max && *max == 1 && min == 1) return emit(body, budget, strip);
    return one(min, max);
  }
  // Split into consecutive repetitions of at most `budget` passes each.
  const uint32_t k = std::max<uint32_t>(budget, 1);
  for (uint32_t left = min; left > 0;) {
    const uint32_t step = std::min(left, k);
    if (!one(step, step)) return false;
    left -= step;
    if (out_.size() > kMaxEmittedBytes) return false;
  }
  if (!max) return one(0, std::nullopt);
  for (uint32_t left = *max - min; left > 0;) {
    const uint32_t step = std::min(left, k);
    if (!one(0, step)) return false;
    left -= step;
    if (out_.size() > kMaxEmittedBytes) return false;
  }
  return true;
}

}  // namespace

[[nodiscard]] std::expected<std::string, std::string> emit_re2_pattern(const RegexTree& tree) {
  if (tree.node(tree.root).cost > kMaxProgramCost) return std::unexpected(size_limit_message());
  Emitter e(tree);
  if (!e.emit(tree.root, kRepeatBudget, false)) return std::unexpected(size_limit_message());
  return std::move(e.out());
}

XsdRegexEngine::~XsdRegexEngine() = default;

[[nodiscard]] std::expected<std::unique_ptr<const XsdRegexEngine>, std::string>
XsdRegexEngine::build(std::string_view translated, RegexFlags flags) {
  const auto tree = KORVAN_TRY(parse_regex_tree(translated, flags));
  return build(tree);
}

[[nodiscard]] std::expected<std::unique_ptr<const XsdRegexEngine>, std::string>
XsdRegexEngine::build(const RegexTree& tree) {
  const auto text = KORVAN_TRY(emit_re2_pattern(tree));
  RE2::Options options;
  options.set_max_mem(kXsdRegexSizeLimit);
  options.set_log_errors(false);
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_case_sensitive(true);
  auto re = std::make_unique<RE2>(text, options);
  if (!re->ok()) {
    if (re->error_code() == RE2::ErrorPatternTooLarge) {
      return std::unexpected(size_limit_message());
    }
    return std::unexpected(re->error());
  }
  std::unique_ptr<XsdRegexEngine> engine(new XsdRegexEngine());
  engine->captures_ = static_cast<uint32_t>(re->NumberOfCapturingGroups());
  engine->re_ = std::move(re);
  return std::unique_ptr<const XsdRegexEngine>(std::move(engine));
}

bool XsdRegexEngine::search(std::string_view text, size_t start, size_t end) const {
  end = std::min(end, text.size());
  if (start > end) return false;
  const re2::StringPiece cut(text.data() != nullptr ? text.data() : "", end);
  return re_->Match(cut, start, end, RE2::UNANCHORED, nullptr, 0);
}

bool XsdRegexEngine::find(std::string_view text, size_t start,
                          std::vector<RegexSpan>& groups) const {
  const size_t n = captures_ + 1;
  std::vector<re2::StringPiece> sub(n);
  groups.assign(n, RegexSpan{});
  if (start > text.size()) return false;
  const char* base = text.data() != nullptr ? text.data() : "";
  const re2::StringPiece whole(base, text.size());
  if (!re_->Match(whole, start, text.size(), RE2::UNANCHORED, sub.data(), static_cast<int>(n))) {
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    if (sub[i].data() == nullptr) continue;
    groups[i].start = static_cast<size_t>(sub[i].data() - base);
    groups[i].end = groups[i].start + sub[i].size();
  }
  return true;
}

}  // namespace korvan::rdf_core
