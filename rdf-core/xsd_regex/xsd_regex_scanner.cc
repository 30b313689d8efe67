// XSD regular-expression tokenizer; see xsd_regex_scanner.h.
#include "rdf-core/xsd_regex/xsd_regex_scanner.h"

#include <algorithm>

#include "base/internal_failure.h"
#include "lex/text/utf8.h"

namespace korvan::rdf_core {
namespace {

using K = XsdRegexTokenKind;

bool is_single_char_escape(char32_t e) {
  switch (e) {
    case '$':
    case '&':
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '.':
    case '?':
    case 'D':
    case '[':
    case '\\':
    case ']':
    case '^':
    case 'd':
    case 'n':
    case 'r':
    case 't':
    case '{':
    case '|':
    case '}':
    case '~':
      return true;
    default:
      return false;
  }
}

bool is_x_space(char32_t c) { return c == 0x9 || c == 0xA || c == 0xD || c == 0x20; }

XsdRegexToken token(K kind) {
  XsdRegexToken t;
  t.kind = kind;
  return t;
}

}  // namespace

XsdRegexScanner::XsdRegexScanner(std::string_view pattern) {
  size_t i = 0;
  while (i < pattern.size()) {
    const lex::Utf8Decoded d = lex::utf8_decode(pattern.substr(i));
    chars_.push_back(d.c);
    offsets_.push_back(i);
    i += d.length;
  }
  offsets_.push_back(pattern.size());
}

XsdRegexScanner XsdRegexScanner::with_x_state(std::string_view pattern) {
  XsdRegexScanner s(pattern);
  s.x_mode_ = true;
  return s;
}

size_t XsdRegexScanner::char_index_at(size_t offset) const {
  return static_cast<size_t>(std::lower_bound(offsets_.begin(), offsets_.end(), offset) -
                             offsets_.begin());
}

const std::vector<bool>& XsdRegexScanner::source_chars() const {
  if (!x_mode_) base::throw_internal_failure("source_chars needs Scanner::with_x_state");
  return inside_class_;
}

void XsdRegexScanner::consume(size_t n) {
  for (size_t k = 0; k < n && pos_ < chars_.size(); ++k, ++pos_) {
    if (!x_mode_) continue;
    const char32_t c = chars_[pos_];
    inside_class_.push_back(x_depth_ != 0);
    if (x_escape_pending_) {
      if (!(x_depth_ == 0 && is_x_space(c))) x_escape_pending_ = false;
    } else if (c == '[') {
      ++x_depth_;
    } else if (c == ']') {
      if (x_depth_ > 0) --x_depth_;
    } else if (c == '\\') {
      x_escape_pending_ = true;
    }
  }
}

[[nodiscard]] std::expected<std::optional<XsdRegexToken>, XsdRegexError>
XsdRegexScanner::next_token() {
  const size_t start = pos_;
  auto result = scan();
  span_ = {offsets_[std::min(start, chars_.size())], offsets_[pos_]};
  if (result && *result && !classes_.empty()) {
    switch ((*result)->kind) {
      case K::Char:
      case K::ClassOperatorChar:
      case K::SingleCharEscape:
      case K::NameEscape:
      case K::SpaceEscape:
      case K::WordEscape:
      case K::PropertyEscape:
        classes_.back().has_member = true;
        break;
      default:
        break;
    }
  }
  return result;
}

[[nodiscard]] std::expected<std::optional<XsdRegexToken>, XsdRegexError> XsdRegexScanner::scan() {
  if (at_end()) {
    if (!classes_.empty()) {
      classes_.clear();
      return std::unexpected(XsdRegexError::unterminated_class());
    }
    return std::nullopt;
  }
  const char32_t c = peek();
  const bool in_class = !classes_.empty();
  if (c == ']') {
    if (!in_class) {
      consume();
      return std::unexpected(XsdRegexError::stray_close_bracket());
    }
    if (!classes_.back().has_member) {
      consume();
      return std::unexpected(XsdRegexError::empty_class_head());
    }
    consume();
    const OpenClass closed = classes_.back();
    classes_.pop_back();
    if (closed.is_subtraction_operand && !classes_.empty()) {
      classes_.back().subtraction_state = 2;
    }
    XsdRegexToken t = token(K::ClassClose);
    t.negated = closed.negated;
    t.has_subtraction = closed.subtraction_state != 0;
    return t;
  }
  if (in_class && classes_.back().subtraction_state == 2) {
    consume();
    return std::unexpected(XsdRegexError::member_after_subtraction(c));
  }
  if (c == '&' || c == '~') {
    consume();
    XsdRegexToken t = token(in_class ? K::ClassOperatorChar : K::Char);
    t.c = c;
    return t;
  }
  if (c == '-' && in_class && has(1) && peek(1) == '[') {
    consume();
    classes_.back().subtraction_state = 1;
    next_bracket_is_subtrahend_ = true;
    XsdRegexToken t = token(K::ClassSubtraction);
    t.negated = classes_.back().negated;
    return t;
  }
  if (c == '(' && !in_class) {
    if (has(1) && peek(1) == '?') {
      if (!has(2)) {
        consume(2);
        return std::unexpected(XsdRegexError::unrecognized_group_syntax("(?"));
      }
      const char32_t x = peek(2);
      consume(3);
      if (x == ':') {
        XsdRegexToken t = token(K::GroupOpen);
        t.capturing = false;
        return t;
      }
      std::string text = "(?";
      lex::utf8_append(text, x);
      return std::unexpected(XsdRegexError::unrecognized_group_syntax(text));
    }
    consume();
    ++groups_opened_;
    open_groups_.push_back(groups_opened_);
    XsdRegexToken t = token(K::GroupOpen);
    t.capturing = true;
    return t;
  }
  if (c == ')' && !in_class) {
    consume();
    if (!open_groups_.empty()) open_groups_.pop_back();
    return token(K::GroupClose);
  }
  if (c == '.' && !in_class) {
    consume();
    return token(K::AnyChar);
  }
  if (c == '[') {
    if (!in_class || next_bracket_is_subtrahend_) {
      const bool subtrahend = next_bracket_is_subtrahend_;
      next_bracket_is_subtrahend_ = false;
      consume();
      bool negated = false;
      if (!at_end() && peek() == '^') {
        consume();
        negated = true;
      }
      classes_.push_back({negated, false, subtrahend, 0});
      XsdRegexToken t = token(K::ClassOpen);
      t.negated = negated;
      return t;
    }
    consume();
    return std::unexpected(XsdRegexError::nested_class_bracket());
  }
  if (c == '\\') return scan_escape();
  consume();
  XsdRegexToken t = token(K::Char);
  t.c = c;
  return t;
}

[[nodiscard]] std::expected<std::optional<XsdRegexToken>, XsdRegexError>
XsdRegexScanner::scan_escape() {
  if (!has(1)) {
    consume();
    return std::unexpected(XsdRegexError::dangling_backslash());
  }
  const char32_t e = peek(1);
  if (is_single_char_escape(e)) {
    consume(2);
    XsdRegexToken t = token(K::SingleCharEscape);
    t.c = e;
    return t;
  }
  switch (e) {
    case '0':
      consume(2);
      return std::unexpected(XsdRegexError::zero_escape());
    case 'b':
      consume(2);
      return std::unexpected(XsdRegexError::unsupported_construct("\\b"));
    case 'B':
      consume(2);
      return std::unexpected(XsdRegexError::unsupported_construct("\\B"));
    case 'i':
    case 'I':
    case 'c':
    case 'C': {
      consume(2);
      XsdRegexToken t = token(K::NameEscape);
      t.negated = e == 'I' || e == 'C';
      t.name_char = e == 'c' || e == 'C';
      return t;
    }
    case 's':
    case 'S':
    case 'w':
    case 'W': {
      consume(2);
      XsdRegexToken t = token(e == 's' || e == 'S' ? K::SpaceEscape : K::WordEscape);
      t.negated = e == 'S' || e == 'W';
      return t;
    }
    case 'p':
    case 'P': {
      if (!has(2) || peek(2) != '{') {
        consume(2);
        return std::unexpected(XsdRegexError::unrecognized_escape(e));
      }
      size_t close = pos_ + 3;
      while (close < chars_.size() && chars_[close] != '}') ++close;
      if (close >= chars_.size()) {
        consume(chars_.size() - pos_);
        return std::unexpected(XsdRegexError::unterminated_property_escape(e));
      }
      XsdRegexToken t = token(K::PropertyEscape);
      t.negated = e == 'P';
      for (size_t i = pos_ + 3; i < close; ++i) lex::utf8_append(t.name, chars_[i]);
      consume(close + 1 - pos_);
      return t;
    }
    default:
      break;
  }
  if (e >= '1' && e <= '9') return scan_back_reference();
  consume(2);
  return std::unexpected(XsdRegexError::unrecognized_escape(e));
}

[[nodiscard]] std::expected<std::optional<XsdRegexToken>, XsdRegexError>
XsdRegexScanner::scan_back_reference() {
  consume();  // the backslash
  uint64_t n = peek() - '0';
  std::string text = "\\";
  text.push_back(static_cast<char>(peek()));
  consume();
  while (!at_end() && peek() >= '0' && peek() <= '9') {
    const uint64_t next = n * 10 + (peek() - '0');
    if (next > UINT32_MAX || next > groups_opened_) break;
    n = next;
    text.push_back(static_cast<char>(peek()));
    consume();
  }
  const bool open = std::find(open_groups_.begin(), open_groups_.end(), n) != open_groups_.end();
  if (n >= 1 && n <= groups_opened_ && !open) {
    XsdRegexToken t = token(K::BackReference);
    t.group = static_cast<uint32_t>(n);
    return t;
  }
  return std::unexpected(
      XsdRegexError::unresolved_back_reference(text, groups_opened_ - open_groups_.size()));
}

}  // namespace korvan::rdf_core
