#include "lex/yaml/yaml_write.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/internal_failure.h"
#include "lex/text/utf8.h"
#include "lex/yaml/yaml_resolve.h"

namespace korvan::lex {
namespace {

enum class EventKind : uint8_t { SequenceStart, SequenceEnd, MappingStart, MappingEnd, Scalar };

struct Event {
  EventKind kind;
  YamlScalarStyle style = YamlScalarStyle::Plain;
  std::string_view text;
};

struct Analysis {
  bool multiline = false;
  bool block_plain_allowed = true;
  bool single_quoted_allowed = true;
  bool block_allowed = false;
};

bool is_break(char32_t c) {
  return c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool is_blank_or_end(char32_t c) {
  return c == 0 || c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20 || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}
bool is_printable(char32_t c) {
  return c == 0x0A || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD && c != 0xFEFF) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Utf8Decoded d = utf8_decode(text.substr(i));
    out.push_back(d.c);
    i += d.length;
  }
  return out;
}

Analysis analyze(std::string_view text) {
  Analysis a;
  if (text.empty()) return a;
  const std::vector<char32_t> cps = code_points(text);
  bool indicator = text.starts_with("---") || text.starts_with("...");
  bool line_break = false, special = false, leading = false;
  bool trailing_space = false, trailing_break = false;
  bool space_break = false, break_space = false;
  const size_t n = cps.size();
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = cps[i];
    const bool followed_by_blank = i + 1 >= n || is_blank_or_end(cps[i + 1]);
    const bool preceded_by_blank = i == 0 || is_blank_or_end(cps[i - 1]);
    if (i == 0) {
      if (c == '#' || c == ',' || c == '[' || c == ']' || c == '{' || c == '}' || c == '&' ||
          c == '*' || c == '!' || c == '|' || c == '>' || c == '\'' || c == '"' || c == '%' ||
          c == '@' || c == '`') {
        indicator = true;
      }
      if ((c == '?' || c == ':' || c == '-') && followed_by_blank) indicator = true;
      if (c == ' ' || is_break(c)) leading = true;
    } else {
      if (c == ':' && followed_by_blank) indicator = true;
      if (c == '#' && preceded_by_blank) indicator = true;
    }
    if (is_break(c)) line_break = true;
    if (!is_printable(c)) special = true;
    if (i + 1 == n) {
      trailing_space = c == ' ';
      trailing_break = is_break(c);
    }
    if (i > 0 && is_break(c) && cps[i - 1] == ' ') space_break = true;
    if (i > 0 && c == ' ' && is_break(cps[i - 1])) break_space = true;
  }
  a.multiline = line_break;
  a.block_plain_allowed = !(leading || trailing_space || trailing_break || break_space ||
                            space_break || special || line_break || indicator);
  a.single_quoted_allowed = !(break_space || space_break || special);
  a.block_allowed = !(trailing_space || space_break || special);
  return a;
}

enum class State : uint8_t {
  DocumentStart,
  DocumentEnd,
  BlockSequenceFirstItem,
  BlockSequenceItem,
  BlockMappingFirstKey,
  BlockMappingKey,
  BlockMappingSimpleValue,
  BlockMappingValue,
  EmptySequence,
  EmptyMapping,
};

class Emitter {
 public:
  explicit Emitter(std::vector<Event> events) : events_(std::move(events)) {}

  std::string run();

 private:
  void write(std::string_view s, int columns) {
    out_ += s;
    column_ += columns;
  }
  void indicator(char c, bool need_whitespace, bool is_whitespace, bool is_indentation) {
    if (need_whitespace && !after_whitespace_) write(" ", 1);
    out_.push_back(c);
    ++column_;
    after_whitespace_ = is_whitespace;
    in_indentation_ = in_indentation_ && is_indentation;
  }
  void write_indent() {
    const int i = indent_ < 0 ? 0 : indent_;
    if (!in_indentation_ || column_ > i || (column_ == i && !after_whitespace_)) {
      out_.push_back('\n');
      column_ = 0;
    }
    while (column_ < i) write(" ", 1);
    after_whitespace_ = true;
    in_indentation_ = true;
  }
  void push_indent() { indents_.push_back(indent_); }
  void pop_indent() {
    if (indents_.empty()) base::throw_internal_failure("an indent was pushed");
    indent_ = indents_.back();
    indents_.pop_back();
  }
  void pop_state() {
    if (states_.empty()) base::throw_internal_failure("a state was pushed");
    state_ = states_.back();
    states_.pop_back();
  }
  bool can_be_simple_key() const;
  void emit_node(bool mapping_context, bool simple_key);
  void write_scalar(const Event& e);
  void write_plain(std::string_view text);
  void write_single(std::string_view text);
  void write_double(std::string_view text);
  void write_literal(std::string_view text);

  std::vector<Event> events_;
  size_t position_ = 0;
  std::string out_;
  int column_ = 0;
  int indent_ = -1;
  std::vector<int> indents_;
  State state_ = State::DocumentStart;
  std::vector<State> states_;
  bool after_whitespace_ = true;
  bool in_indentation_ = true;
  bool mapping_context_ = false;
  bool simple_key_context_ = false;
  Analysis analysis_;
};

bool Emitter::can_be_simple_key() const {
  const Event& e = events_[position_];
  if (e.kind == EventKind::Scalar) return !analysis_.multiline && e.text.size() <= 128;
  const bool next_is_end = position_ + 1 < events_.size() &&
                           (events_[position_ + 1].kind == EventKind::SequenceEnd ||
                            events_[position_ + 1].kind == EventKind::MappingEnd);
  return (e.kind == EventKind::SequenceStart || e.kind == EventKind::MappingStart) && next_is_end;
}

void Emitter::emit_node(bool mapping_context, bool simple_key) {
  mapping_context_ = mapping_context;
  simple_key_context_ = simple_key;
  const Event& e = events_[position_];
  const bool next_closes = position_ + 1 < events_.size() &&
                           ((e.kind == EventKind::SequenceStart &&
                             events_[position_ + 1].kind == EventKind::SequenceEnd) ||
                            (e.kind == EventKind::MappingStart &&
                             events_[position_ + 1].kind == EventKind::MappingEnd));
  switch (e.kind) {
    case EventKind::SequenceStart:
      state_ = next_closes ? State::EmptySequence : State::BlockSequenceFirstItem;
      return;
    case EventKind::MappingStart:
      state_ = next_closes ? State::EmptyMapping : State::BlockMappingFirstKey;
      return;
    case EventKind::SequenceEnd:
    case EventKind::MappingEnd:
      base::throw_internal_failure("a node starts here");
    case EventKind::Scalar:
      push_indent();
      indent_ = (indent_ < 0 ? 0 : indent_) + 2;
      write_scalar(e);
      pop_indent();
      pop_state();
      return;
  }
}

void Emitter::write_scalar(const Event& e) {
  YamlScalarStyle style = e.style;
  if (simple_key_context_ && analysis_.multiline) {
    style = YamlScalarStyle::DoubleQuoted;
  } else if (style == YamlScalarStyle::Plain) {
    if (!analysis_.block_plain_allowed) {
      style = analysis_.single_quoted_allowed ? YamlScalarStyle::SingleQuoted
                                              : YamlScalarStyle::DoubleQuoted;
    } else if (e.text.empty() && simple_key_context_) {
      style = YamlScalarStyle::SingleQuoted;
    }
  } else if (style == YamlScalarStyle::SingleQuoted) {
    if (!analysis_.single_quoted_allowed) style = YamlScalarStyle::DoubleQuoted;
  } else if (style == YamlScalarStyle::Literal) {
    if (!analysis_.block_allowed || simple_key_context_) style = YamlScalarStyle::DoubleQuoted;
  }
  switch (style) {
    case YamlScalarStyle::Plain:
      write_plain(e.text);
      break;
    case YamlScalarStyle::SingleQuoted:
      write_single(e.text);
      break;
    case YamlScalarStyle::DoubleQuoted:
      write_double(e.text);
      break;
    case YamlScalarStyle::Literal:
      write_literal(e.text);
      return;  // a literal leaves the flags as its last line set them
  }
  after_whitespace_ = false;
  in_indentation_ = false;
}

void Emitter::write_plain(std::string_view text) {
  if (!after_whitespace_ && !text.empty()) write(" ", 1);
  out_ += text;
  column_ += static_cast<int>(code_points(text).size());
}

void Emitter::write_single(std::string_view text) {
  indicator('\'', true, false, false);
  for (size_t i = 0; i < text.size();) {
    const Utf8Decoded d = utf8_decode(text.substr(i));
    if (d.c == '\'') {
      write("''", 2);
    } else {
      write(text.substr(i, d.length), 1);
    }
    i += d.length;
  }
  indicator('\'', false, false, false);
}

void Emitter::write_double(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  indicator('"', true, false, false);
  for (size_t i = 0; i < text.size();) {
    const Utf8Decoded d = utf8_decode(text.substr(i));
    const char32_t c = d.c;
    const bool escape = !is_printable(c) || c == 0x0A || c == 0x0D || c == '"' || c == '\\' ||
                        c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0xFEFF;
    if (!escape) {
      write(text.substr(i, d.length), 1);
      i += d.length;
      continue;
    }
    std::string_view short_form;
    switch (c) {
      case 0x00: short_form = "\\0"; break;
      case 0x07: short_form = "\\a"; break;
      case 0x08: short_form = "\\b"; break;
      case 0x09: short_form = "\\t"; break;
      case 0x0A: short_form = "\\n"; break;
      case 0x0B: short_form = "\\v"; break;
      case 0x0C: short_form = "\\f"; break;
      case 0x0D: short_form = "\\r"; break;
      case 0x1B: short_form = "\\e"; break;
      case '"': short_form = "\\\""; break;
      case '\\': short_form = "\\\\"; break;
      case 0x85: short_form = "\\N"; break;
      case 0x2028: short_form = "\\L"; break;
      case 0x2029: short_form = "\\P"; break;
      default: break;
    }
    if (!short_form.empty()) {
      write(short_form, 2);
    } else if (c < 0x100) {
      const char buf[4] = {'\\', 'x', kHex[(c >> 4) & 15], kHex[c & 15]};
      write(std::string_view(buf, 4), 4);
    } else {
      const char buf[6] = {'\\', 'u', kHex[(c >> 12) & 15], kHex[(c >> 8) & 15],
                           kHex[(c >> 4) & 15], kHex[c & 15]};
      write(std::string_view(buf, 6), 6);
    }
    i += d.length;
  }
  indicator('"', false, false, false);
}

void Emitter::write_literal(std::string_view text) {
  indicator('|', true, false, false);
  const std::vector<char32_t> cps = code_points(text);
  if (!cps.empty() && (cps[0] == ' ' || is_break(cps[0]))) indicator('2', false, false, false);
  const bool ends_with_break = !cps.empty() && is_break(cps.back());
  if (!ends_with_break) {
    indicator('-', false, false, false);
  } else if (cps.size() == 1 || is_break(cps[cps.size() - 2])) {
    indicator('+', false, false, false);
  }
  out_.push_back('\n');
  column_ = 0;
  after_whitespace_ = true;
  in_indentation_ = true;
  bool line_start = true;
  for (size_t i = 0; i < text.size();) {
    const Utf8Decoded d = utf8_decode(text.substr(i));
    if (is_break(d.c)) {
      out_ += text.substr(i, d.length);
      column_ = 0;
      in_indentation_ = true;
      line_start = true;
    } else {
      if (line_start) write_indent();
      write(text.substr(i, d.length), 1);
      in_indentation_ = false;
      line_start = false;
    }
    i += d.length;
  }
}

std::string Emitter::run() {
  for (position_ = 0; position_ < events_.size(); ++position_) {
    const Event& e = events_[position_];
    if (e.kind == EventKind::Scalar) analysis_ = analyze(e.text);
    switch (state_) {
      case State::DocumentStart:
        states_.push_back(State::DocumentEnd);
        emit_node(false, false);
        break;
      case State::DocumentEnd:
        base::throw_internal_failure("the document holds one node");
      case State::BlockSequenceFirstItem:
        push_indent();
        if (indent_ < 0) {
          indent_ = 0;
        } else if (!(mapping_context_ && !in_indentation_)) {
          indent_ += 2;
        }
        [[fallthrough]];
      case State::BlockSequenceItem:
        if (e.kind == EventKind::SequenceEnd) {
          pop_indent();
          pop_state();
          break;
        }
        write_indent();
        indicator('-', true, false, true);
        states_.push_back(State::BlockSequenceItem);
        emit_node(false, false);
        break;
      case State::BlockMappingFirstKey:
        push_indent();
        indent_ = indent_ < 0 ? 0 : indent_ + 2;
        [[fallthrough]];
      case State::BlockMappingKey:
        if (e.kind == EventKind::MappingEnd) {
          pop_indent();
          pop_state();
          break;
        }
        write_indent();
        if (can_be_simple_key()) {
          states_.push_back(State::BlockMappingSimpleValue);
          emit_node(true, true);
        } else {
          indicator('?', true, false, true);
          states_.push_back(State::BlockMappingValue);
          emit_node(true, false);
        }
        break;
      case State::BlockMappingSimpleValue:
        indicator(':', false, false, false);
        states_.push_back(State::BlockMappingKey);
        emit_node(true, false);
        break;
      case State::BlockMappingValue:
        write_indent();
        indicator(':', true, false, true);
        states_.push_back(State::BlockMappingKey);
        emit_node(true, false);
        break;
      case State::EmptySequence:
        indicator('[', true, true, false);
        indicator(']', false, false, false);
        pop_state();
        break;
      case State::EmptyMapping:
        indicator('{', true, true, false);
        indicator('}', false, false, false);
        pop_state();
        break;
    }
  }
  write_indent();
  return std::move(out_);
}

}  // namespace

YamlScalarStyle yaml_string_style(std::string_view text) {
  if (text.find("\xE2\x80\xA8") != std::string_view::npos ||
      text.find("\xE2\x80\xA9") != std::string_view::npos) {
    return YamlScalarStyle::DoubleQuoted;
  }
  if (text.find('\n') != std::string_view::npos) return YamlScalarStyle::Literal;
  if (yaml_resolve_core_scalar(text).kind != CoreScalar::Kind::Text) {
    return YamlScalarStyle::SingleQuoted;
  }
  std::string_view rest = text;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.remove_prefix(1);
  if (rest.size() >= 2 && rest[0] == '0' &&
      std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return YamlScalarStyle::SingleQuoted;
  }
  return YamlScalarStyle::Plain;
}

std::string yaml_write_document(const JsonValue& value) {
  struct Entry {
    const JsonValue* value;
    Event event;  // when value is null: a finished event
  };
  std::vector<Event> events;
  std::vector<Entry> work{{&value, {}}};
  while (!work.empty()) {
    Entry entry = work.back();
    work.pop_back();
    if (entry.value == nullptr) {
      events.push_back(entry.event);
      continue;
    }
    const JsonValue& v = *entry.value;
    switch (v.kind()) {
      case JsonKind::Null:
        events.push_back({EventKind::Scalar, YamlScalarStyle::Plain, "null"});
        break;
      case JsonKind::Bool:
        events.push_back({EventKind::Scalar, YamlScalarStyle::Plain, v.as_bool() ? "true" : "false"});
        break;
      case JsonKind::Number:
        events.push_back({EventKind::Scalar, YamlScalarStyle::Plain, v.number_text()});
        break;
      case JsonKind::String:
        events.push_back({EventKind::Scalar, yaml_string_style(v.as_string()), v.as_string()});
        break;
      case JsonKind::Array: {
        events.push_back({EventKind::SequenceStart, YamlScalarStyle::Plain, {}});
        work.push_back({nullptr, {EventKind::SequenceEnd, YamlScalarStyle::Plain, {}}});
        const JsonArray& a = v.as_array();
        for (size_t i = a.size(); i-- > 0;) work.push_back({&a[i], {}});
        break;
      }
      case JsonKind::Object: {
        events.push_back({EventKind::MappingStart, YamlScalarStyle::Plain, {}});
        work.push_back({nullptr, {EventKind::MappingEnd, YamlScalarStyle::Plain, {}}});
        const JsonObject& o = v.as_object();
        for (size_t i = o.size(); i-- > 0;) {
          work.push_back({&o[i].value, {}});
          work.push_back(
              {nullptr, {EventKind::Scalar, yaml_string_style(o[i].key), o[i].key}});
        }
        break;
      }
    }
  }
  Emitter emitter(std::move(events));
  return emitter.run();
}

}  // namespace korvan::lex
