// Parser of translated XSD regular expressions; see xsd_regex_tree.h.
//
// The parser is a single forward pass with explicit stacks for groups and bracket classes; their
// combined depth is bounded by kRegexNestingLimit, which also bounds the depth of the tree that
// later walks descend.
#include "rdf-core/xsd_regex/xsd_regex_tree.h"

#include <algorithm>

#include "base/narrow.h"
#include "base/try.h"
#include "lex/text/utf8.h"
#include "rdf-core/xsd_regex/xsd_regex_classes.h"

namespace korvan::rdf_core {
namespace {

using Kind = RegexNodeKind;

uint64_t sat_add(uint64_t a, uint64_t b) {
  return a > kRegexUnbounded - b ? kRegexUnbounded : a + b;
}

uint64_t sat_mul(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > kRegexUnbounded / b ? kRegexUnbounded : a * b;
}

bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

CodePointSet space_set() {
  CodePointSet s;
  s.add(0x9, 0xD);
  s.add(0x20);
  return s;
}

class Parser {
 public:
  Parser(std::string_view text, RegexFlags flags) : text_(text) {
    Frame top;
    top.flags = flags;
    frames_.push_back(std::move(top));
  }

  [[nodiscard]] std::expected<RegexTree, std::string> run();

 private:
  struct Frame {
    std::vector<uint32_t> alternatives;
    std::vector<uint32_t> items;
    std::string pending;      // literal bytes not yet made into a node
    size_t pending_last = 0;  // byte length of the last pending character
    bool capture = false;
    uint32_t capture_index = 0;
    bool quantified = false;  // the last item carries a quantifier
    RegexFlags flags;
  };

  struct ClassFrame {
    CodePointSet acc;
    std::optional<CodePointSet> lhs;  // left operand of a pending difference
    bool negated = false;
  };

  bool at_end() const { return pos_ >= text_.size(); }
  char32_t peek_char(size_t* len) const {
    const lex::Utf8Decoded d = lex::utf8_decode(text_.substr(pos_));
    *len = d.length;
    return d.c;
  }
  char32_t next_char() {
    size_t len;
    const char32_t c = peek_char(&len);
    pos_ += len;
    return c;
  }
  bool eat(char c) {
    if (!at_end() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  size_t depth() const { return frames_.size() - 1 + classes_.size(); }

  uint32_t add(RegexNode node);
  uint32_t make_literal(std::string bytes);
  uint32_t make_class(CodePointSet set);
  uint32_t make_look(uint8_t bit);
  uint32_t make_concat(const std::vector<uint32_t>& items);
  uint32_t finish_frame(Frame& f);

  void flush(Frame& f);
  void push_atom(uint32_t node);
  void push_char(char32_t c);
  [[nodiscard]] std::expected<void, std::string> quantify(uint32_t min,
                                                          std::optional<uint32_t> max);
  [[nodiscard]] std::expected<void, std::string> parse_counted();
  [[nodiscard]] std::expected<void, std::string> open_group();
  [[nodiscard]] std::expected<void, std::string> parse_class();

  // An escape after the backslash: a single character (set->empty) or a set of characters.
  [[nodiscard]] std::expected<void, std::string> parse_escape(char32_t* c,
                                                              std::optional<CodePointSet>* set,
                                                              bool case_insensitive);
  CodePointSet finish_class_set(ClassFrame& cf, bool case_insensitive);

  std::string_view text_;
  size_t pos_ = 0;
  RegexTree tree_;
  std::vector<Frame> frames_;
  std::vector<ClassFrame> classes_;
};

uint32_t Parser::add(RegexNode n) {
  const auto child = [&](size_t i) -> const RegexNode& { return tree_.nodes[n.children[i]]; };
  switch (n.kind) {
    case Kind::Empty:
      n.cost = 1;
      break;
    case Kind::Literal:
      n.max_len = n.literal.size();
      n.cost = n.literal.size();
      break;
    case Kind::Class: {
      const auto& rs = n.set.ranges();
      n.max_len = rs.empty() ? 0 : lex::utf8_length(rs.back().last);
      n.cost = 1 + rs.size() / 4;
      break;
    }
    case Kind::Look:
      n.looks = n.looks_prefix = n.looks_suffix = n.look;
      n.cost = 1;
      break;
    case Kind::Repetition: {
      const RegexNode& b = child(0);
      n.looks = b.looks;
      n.looks_prefix = n.min == 0 ? 0 : b.looks_prefix;
      n.looks_suffix = n.min == 0 ? 0 : b.looks_suffix;
      n.has_capture = b.has_capture;
      if (b.max_len == 0) {
        n.max_len = 0;
        n.cost = b.cost;
      } else {
        n.max_len =
            n.max && b.max_len != kRegexUnbounded ? sat_mul(b.max_len, *n.max) : kRegexUnbounded;
        const uint64_t times = n.max ? *n.max : std::max<uint64_t>(n.min, 1);
        n.cost = std::max<uint64_t>(sat_mul(b.cost, times), 1);
      }
      break;
    }
    case Kind::Capture: {
      const RegexNode& b = child(0);
      n.max_len = b.max_len;
      n.looks = b.looks;
      n.looks_prefix = b.looks_prefix;
      n.looks_suffix = b.looks_suffix;
      n.cost = sat_add(b.cost, 2);
      n.has_capture = true;
      break;
    }
    case Kind::Concat: {
      for (size_t i = 0; i < n.children.size(); ++i) {
        const RegexNode& c = child(i);
        n.max_len = sat_add(n.max_len, c.max_len);
        n.looks |= c.looks;
        n.cost = sat_add(n.cost, c.cost);
        n.has_capture = n.has_capture || c.has_capture;
      }
      for (size_t i = 0; i < n.children.size(); ++i) {
        n.looks_prefix |= child(i).looks_prefix;
        if (child(i).max_len != 0) break;
      }
      for (size_t i = n.children.size(); i-- > 0;) {
        n.looks_suffix |= child(i).looks_suffix;
        if (child(i).max_len != 0) break;
      }
      break;
    }
    case Kind::Alternation: {
      n.looks_prefix = n.looks_suffix = 0xFF;
      for (size_t i = 0; i < n.children.size(); ++i) {
        const RegexNode& c = child(i);
        n.max_len = std::max(n.max_len, c.max_len);
        n.looks |= c.looks;
        n.looks_prefix &= c.looks_prefix;
        n.looks_suffix &= c.looks_suffix;
        n.cost = sat_add(n.cost, c.cost);
        n.has_capture = n.has_capture || c.has_capture;
      }
      break;
    }
  }
  tree_.nodes.push_back(std::move(n));
  return base::to_u32_or_fail(tree_.nodes.size() - 1, "a regex tree's node count exceeds u32::MAX");
}

uint32_t Parser::make_literal(std::string bytes) {
  RegexNode n;
  n.kind = Kind::Literal;
  n.literal = std::move(bytes);
  return add(std::move(n));
}

uint32_t Parser::make_class(CodePointSet set) {
  RegexNode n;
  n.kind = Kind::Class;
  n.set = std::move(set);
  return add(std::move(n));
}

uint32_t Parser::make_look(uint8_t bit) {
  RegexNode n;
  n.kind = Kind::Look;
  n.look = bit;
  return add(std::move(n));
}

// Joins items into one node: nested concatenations are flattened and neighbouring literals
// merged, so a plain string is always one literal node.
uint32_t Parser::make_concat(const std::vector<uint32_t>& items) {
  std::vector<uint32_t> flat;
  for (uint32_t item : items) {
    const RegexNode& n = tree_.nodes[item];
    if (n.kind == Kind::Concat) {
      flat.insert(flat.end(), n.children.begin(), n.children.end());
    } else if (n.kind != Kind::Empty) {
      flat.push_back(item);
    }
  }
  // Runs of literal nodes become one node, its bytes gathered once.
  std::vector<uint32_t> merged;
  for (size_t i = 0; i < flat.size();) {
    if (tree_.nodes[flat[i]].kind != Kind::Literal || i + 1 == flat.size() ||
        tree_.nodes[flat[i + 1]].kind != Kind::Literal) {
      merged.push_back(flat[i++]);
      continue;
    }
    std::string bytes;
    for (; i < flat.size() && tree_.nodes[flat[i]].kind == Kind::Literal; ++i) {
      bytes += tree_.nodes[flat[i]].literal;
    }
    merged.push_back(make_literal(std::move(bytes)));
  }
  if (merged.empty()) return add(RegexNode{});
  if (merged.size() == 1) return merged[0];
  RegexNode n;
  n.kind = Kind::Concat;
  n.children = std::move(merged);
  return add(std::move(n));
}

void Parser::flush(Frame& f) {
  if (f.pending.empty()) return;
  f.items.push_back(make_literal(std::move(f.pending)));
  f.pending.clear();
}

void Parser::push_atom(uint32_t node) {
  Frame& f = frames_.back();
  flush(f);
  f.items.push_back(node);
  f.quantified = false;
}

void Parser::push_char(char32_t c) {
  Frame& f = frames_.back();
  if (f.flags.case_insensitive) {
    std::vector<char32_t> orbit;
    CodePointSet::case_orbit(c, orbit);
    if (orbit.size() > 1) {
      CodePointSet s;
      for (char32_t o : orbit) s.add(o);
      push_atom(make_class(std::move(s)));
      return;
    }
  }
  const size_t before = f.pending.size();
  lex::utf8_append(f.pending, c);
  f.pending_last = f.pending.size() - before;
  f.quantified = false;
}

[[nodiscard]] std::expected<void, std::string> Parser::quantify(uint32_t min,
                                                                std::optional<uint32_t> max) {
  Frame& f = frames_.back();
  if (f.quantified) return std::unexpected("regex parse error: repetition operator repeated");
  uint32_t target;
  if (!f.pending.empty()) {
    std::string last = f.pending.substr(f.pending.size() - f.pending_last);
    f.pending.resize(f.pending.size() - f.pending_last);
    flush(f);
    target = make_literal(std::move(last));
  } else if (!f.items.empty()) {
    target = f.items.back();
    f.items.pop_back();
  } else {
    return std::unexpected("regex parse error: repetition operator missing expression");
  }
  RegexNode n;
  n.kind = Kind::Repetition;
  n.min = min;
  n.max = max;
  n.greedy = !eat('?');
  n.children.push_back(target);
  f.items.push_back(add(std::move(n)));
  f.quantified = true;
  return {};
}

[[nodiscard]] std::expected<void, std::string> Parser::parse_counted() {
  // After "{": n}, n,} or n,m}.
  auto number = [&](uint32_t* out) -> bool {
    const size_t start = pos_;
    uint64_t v = 0;
    while (!at_end() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      v = v * 10 + static_cast<uint64_t>(text_[pos_] - '0');
      if (v > UINT32_MAX) return false;
      ++pos_;
    }
    *out = static_cast<uint32_t>(v);
    return pos_ > start;
  };
  uint32_t min = 0, max = 0;
  if (!number(&min)) return std::unexpected("regex parse error: invalid counted repetition");
  std::optional<uint32_t> upper = min;
  if (eat(',')) {
    if (!at_end() && text_[pos_] == '}') {
      upper.reset();
    } else {
      if (!number(&max)) return std::unexpected("regex parse error: invalid counted repetition");
      upper = max;
    }
  }
  if (!eat('}')) return std::unexpected("regex parse error: unclosed counted repetition");
  if (upper && *upper < min) {
    return std::unexpected("regex parse error: invalid repetition count range");
  }
  return quantify(min, upper);
}

[[nodiscard]] std::expected<void, std::string> Parser::open_group() {
  // After "(".
  if (depth() >= kRegexNestingLimit) {
    return std::unexpected("regex parse error: exceeds the nesting limit of " +
                           std::to_string(kRegexNestingLimit));
  }
  Frame& outer = frames_.back();
  flush(outer);
  Frame inner;
  inner.flags = outer.flags;
  if (eat('?')) {
    RegexFlags flags = outer.flags;
    bool on = true;
    while (true) {
      if (at_end()) return std::unexpected("regex parse error: unclosed group flags");
      const char c = text_[pos_++];
      if (c == '-') {
        on = false;
      } else if (c == 'i') {
        flags.case_insensitive = on;
      } else if (c == 'm') {
        flags.multi_line = on;
      } else if (c == 's') {
        flags.dot_all = on;
      } else if (c == ')') {
        outer.flags = flags;  // applies to the rest of the enclosing group
        return {};
      } else if (c == ':') {
        break;
      } else {
        return std::unexpected("regex parse error: unrecognized group flag");
      }
    }
    inner.flags = flags;
  } else {
    inner.capture = true;
    inner.capture_index = ++tree_.captures;
  }
  frames_.push_back(std::move(inner));
  return {};
}

uint32_t Parser::finish_frame(Frame& f) {
  flush(f);
  f.alternatives.push_back(make_concat(f.items));
  uint32_t node = f.alternatives[0];
  if (f.alternatives.size() > 1) {
    RegexNode n;
    n.kind = Kind::Alternation;
    n.children = f.alternatives;
    node = add(std::move(n));
  }
  if (f.capture) {
    RegexNode n;
    n.kind = Kind::Capture;
    n.capture_index = f.capture_index;
    n.children.push_back(node);
    node = add(std::move(n));
  }
  return node;
}

[[nodiscard]] std::expected<void, std::string> Parser::parse_escape(
    char32_t* c, std::optional<CodePointSet>* set, bool case_insensitive) {
  // After the backslash.
  if (at_end()) return std::unexpected("regex parse error: incomplete escape sequence");
  const char32_t e = next_char();
  switch (e) {
    case 'n':
      *c = 0xA;
      return {};
    case 'r':
      *c = 0xD;
      return {};
    case 't':
      *c = 0x9;
      return {};
    case 'u': {
      if (!eat('{')) return std::unexpected("regex parse error: invalid \\u escape");
      uint32_t v = 0;
      size_t digits = 0;
      while (!at_end() && text_[pos_] != '}') {
        const char h = text_[pos_++];
        int d = h >= '0' && h <= '9'   ? h - '0'
                : h >= 'a' && h <= 'f' ? h - 'a' + 10
                : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                       : -1;
        if (d < 0 || ++digits > 8) return std::unexpected("regex parse error: invalid \\u escape");
        v = v * 16 + static_cast<uint32_t>(d);
      }
      if (!eat('}') || digits == 0 || v > kMaxCodePoint || (v >= 0xD800 && v <= 0xDFFF)) {
        return std::unexpected("regex parse error: invalid \\u escape");
      }
      *c = v;
      return {};
    }
    case 'p':
    case 'P': {
      if (!eat('{')) return std::unexpected("regex parse error: invalid property escape");
      const size_t close = text_.find('}', pos_);
      if (close == std::string_view::npos) {
        return std::unexpected("regex parse error: unclosed property escape");
      }
      std::optional<CodePointSet> s = general_category_set(text_.substr(pos_, close - pos_));
      if (!s) return std::unexpected("regex parse error: unrecognized Unicode property");
      pos_ = close + 1;
      if (case_insensitive) s->case_close();
      *set = e == 'P' ? s->complement() : std::move(*s);
      return {};
    }
    case 'd':
    case 'D': {
      CodePointSet s = *general_category_set("Nd");
      if (case_insensitive) s.case_close();
      *set = e == 'D' ? s.complement() : std::move(s);
      return {};
    }
    case 's':
    case 'S': {
      CodePointSet s = space_set();
      *set = e == 'S' ? s.complement() : std::move(s);
      return {};
    }
    default:
      break;
  }
  if (e < 0x80 && !is_ascii_alnum(e) && e > 0x20) {
    *c = e;
    return {};
  }
  return std::unexpected("regex parse error: unrecognized escape sequence");
}

CodePointSet Parser::finish_class_set(ClassFrame& cf, bool case_insensitive) {
  CodePointSet operand = std::move(cf.acc);
  if (case_insensitive) operand.case_close();
  CodePointSet result = cf.lhs ? cf.lhs->minus(operand) : std::move(operand);
  return cf.negated ? result.complement() : result;
}

[[nodiscard]] std::expected<void, std::string> Parser::parse_class() {
  // After the first "[". Nested classes are kept on an explicit stack.
  const bool ci = frames_.back().flags.case_insensitive;
  auto open = [&]() -> std::expected<void, std::string> {
    if (depth() >= kRegexNestingLimit) {
      return std::unexpected("regex parse error: exceeds the nesting limit of " +
                             std::to_string(kRegexNestingLimit));
    }
    ClassFrame cf;
    cf.negated = eat('^');
    classes_.push_back(std::move(cf));
    if (!at_end() && text_[pos_] == ']') {
      return std::unexpected("regex parse error: empty character class");
    }
    return {};
  };
  if (auto r = open(); !r) return r;
  while (true) {
    if (at_end()) return std::unexpected("regex parse error: unclosed character class");
    ClassFrame& cf = classes_.back();
    const char b = text_[pos_];
    if (b == ']') {
      ++pos_;
      CodePointSet s = finish_class_set(cf, ci);
      classes_.pop_back();
      if (classes_.empty()) {
        push_atom(make_class(std::move(s)));
        return {};
      }
      classes_.back().acc.add_set(s);
      continue;
    }
    if (b == '[') {
      ++pos_;
      if (auto r = open(); !r) return r;
      continue;
    }
    if (text_.substr(pos_, 3) == "--[") {
      pos_ += 2;
      CodePointSet operand = std::move(cf.acc);
      if (ci) operand.case_close();
      cf.lhs = cf.lhs ? cf.lhs->minus(operand) : std::move(operand);
      cf.acc = CodePointSet();
      continue;
    }
    // One member: a character (perhaps the start of a range) or an escaped set.
    char32_t first = 0;
    std::optional<CodePointSet> set;
    if (eat('\\')) {
      if (auto r = parse_escape(&first, &set, false); !r) return r;
    } else {
      first = next_char();
    }
    if (set) {
      cf.acc.add_set(*set);
      continue;
    }
    if (pos_ + 1 < text_.size() && text_[pos_] == '-' && text_[pos_ + 1] != ']' &&
        text_[pos_ + 1] != '[' && text_.substr(pos_, 3) != "--[") {
      ++pos_;
      char32_t last = 0;
      if (eat('\\')) {
        std::optional<CodePointSet> bad;
        if (auto r = parse_escape(&last, &bad, false); !r) return r;
        if (bad) return std::unexpected("regex parse error: invalid character class range");
      } else {
        last = next_char();
      }
      if (last < first) return std::unexpected("regex parse error: invalid character class range");
      cf.acc.add(first, last);
      continue;
    }
    cf.acc.add(first);
  }
}

[[nodiscard]] std::expected<RegexTree, std::string> Parser::run() {
  while (!at_end()) {
    size_t len;
    const char32_t c = peek_char(&len);
    switch (c) {
      case '(':
        ++pos_;
        KORVAN_TRY(open_group());
        continue;
      case ')': {
        ++pos_;
        if (frames_.size() == 1) return std::unexpected("regex parse error: unopened group");
        Frame f = std::move(frames_.back());
        frames_.pop_back();
        push_atom(finish_frame(f));
        continue;
      }
      case '|': {
        ++pos_;
        Frame& f = frames_.back();
        flush(f);
        f.alternatives.push_back(make_concat(f.items));
        f.items.clear();
        f.quantified = false;
        continue;
      }
      case '*':
      case '+':
      case '?': {
        ++pos_;
        const uint32_t min = c == '+' ? 1 : 0;
        const std::optional<uint32_t> max = c == '?' ? std::optional<uint32_t>(1) : std::nullopt;
        KORVAN_TRY(quantify(min, max));
        continue;
      }
      case '{':
        ++pos_;
        KORVAN_TRY(parse_counted());
        continue;
      case '^':
      case '$': {
        ++pos_;
        const bool m = frames_.back().flags.multi_line;
        push_atom(make_look(c == '^' ? (m ? kLookStartLine : kLookStartText)
                                     : (m ? kLookEndLine : kLookEndText)));
        continue;
      }
      case '.': {
        ++pos_;
        CodePointSet s = CodePointSet::all();
        if (!frames_.back().flags.dot_all) s = s.minus(CodePointSet::of(0xA, 0xA));
        push_atom(make_class(std::move(s)));
        continue;
      }
      case '[':
        ++pos_;
        KORVAN_TRY(parse_class());
        continue;
      case '\\': {
        ++pos_;
        char32_t ch = 0;
        std::optional<CodePointSet> set;
        const bool ci = frames_.back().flags.case_insensitive;
        KORVAN_TRY(parse_escape(&ch, &set, ci));
        if (set) {
          push_atom(make_class(std::move(*set)));
        } else {
          push_char(ch);
        }
        continue;
      }
      default:
        pos_ += len;
        push_char(c);
        continue;
    }
  }
  if (frames_.size() != 1) return std::unexpected("regex parse error: unclosed group");
  tree_.root = finish_frame(frames_.back());
  return std::move(tree_);
}

}  // namespace

[[nodiscard]] std::expected<RegexTree, std::string> parse_regex_tree(std::string_view text,
                                                                     RegexFlags flags) {
  return Parser(text, flags).run();
}

}  // namespace korvan::rdf_core
