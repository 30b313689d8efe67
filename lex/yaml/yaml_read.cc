// The YAML reader: the stream prologue, the block-structure driver, nodes with their properties,
// anchors and aliases, flow collections, and scalars of every style. Nothing recurses: block
// collections are frames of `frames_`, flow collections frames of the flow loop's own stack.
#include "lex/yaml/yaml_read.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/internal_failure.h"
#include "base/try.h"
#include "hash/flat_hash_map.h"
#include "lex/json/json_number.h"
#include "lex/json/json_read.h"
#include "lex/text/utf8.h"
#include "lex/yaml/yaml_resolve.h"

namespace korvan::lex {
namespace {

template <class T>
using Result = std::expected<T, YamlError>;

constexpr std::string_view kCorePrefix = "tag:yaml.org,2002:";

enum class Tag : uint8_t { Str, Int, Float, Bool, Null, Seq, Map, NonSpecific };

struct Props {
  std::optional<std::string> anchor;
  std::optional<Tag> tag;
  size_t tag_position = 0;
  size_t first_position = 0;
  size_t first_column = 0;
  bool empty() const { return !anchor && !tag; }
};

enum class LineState : uint8_t { LineStart, AfterIndicator, AfterKey };

enum class SlotState : uint8_t { NoKey, ExplicitKeyPending, ExplicitKeyGiven, ValueExpected };

struct Frame {
  enum class Kind : uint8_t { Root, Sequence, Mapping } kind = Kind::Root;
  long indent = -1;
  std::optional<JsonValue> root;  // Root: the finished top-level value
  JsonArray items;                // Sequence
  bool entry_pending = false;     // Sequence
  SlotState state = SlotState::NoKey;  // Mapping
  std::string key;
  size_t key_position = 0;
  JsonObject members;
  hash::FlatHashSet<std::string> keys;
  std::optional<std::string> anchor;
};

struct FlowFrame {
  enum class Kind : uint8_t { Sequence, Mapping, Pair } kind;
  JsonArray items;
  bool entry = false;
  JsonObject members;
  hash::FlatHashSet<std::string> keys;
  std::optional<std::string> key;  // Mapping: the pending key; Pair: its key
  size_t key_position = 0;
  uint8_t state = 0;  // Mapping: 0 AwaitKey, 1 KeyGiven, 2 AwaitValue, 3 EntryDone
  std::optional<std::string> anchor;
};

struct Anchor {
  JsonValue value;
  uint64_t count = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_break(char c) { return c == '\n' || c == '\r'; }
bool is_flow_indicator(char c) { return c == '[' || c == ']' || c == '{' || c == '}'; }

// The number of values of a value (collections and scalars, keys not counted).
uint64_t count_values(const JsonValue& value) {
  uint64_t n = 0;
  std::vector<const JsonValue*> work{&value};
  while (!work.empty()) {
    const JsonValue* v = work.back();
    work.pop_back();
    ++n;
    if (const JsonArray* a = v->if_array()) {
      for (const JsonValue& e : *a) work.push_back(&e);
    } else if (const JsonObject* o = v->if_object()) {
      for (const JsonMember& m : *o) work.push_back(&m.value);
    }
  }
  return n;
}

class Reader {
 public:
  Reader(std::string_view text, const YamlReadOptions& options) : t_(text), opt_(options) {
    frames_.emplace_back();
  }

  [[nodiscard]] Result<JsonValue> run();

 private:
  // ---- Positions ----
  YamlError error(YamlErrorKind kind, size_t at, std::string_view what = {}) const {
    uint64_t limit = 0;
    if (kind == YamlErrorKind::TooDeep) limit = opt_.max_depth;
    if (kind == YamlErrorKind::TooManyNodes) limit = opt_.max_nodes;
    return yaml_make_error(t_, kind, at, what, limit);
  }
  std::unexpected<YamlError> fail(YamlErrorKind kind, size_t at, std::string_view what = {}) const {
    return std::unexpected(error(kind, at, what));
  }
  std::unexpected<YamlError> expected(size_t at, std::string_view what) const {
    return fail(YamlErrorKind::Expected, at, what);
  }
  char at(size_t p) const { return p < t_.size() ? t_[p] : '\0'; }
  bool end(size_t p) const { return p >= t_.size(); }
  bool blank_or_end(size_t p) const { return end(p) || is_blank(t_[p]) || is_break(t_[p]); }
  size_t line_start(size_t p) const {
    const size_t b = t_.substr(0, p).find_last_of("\n\r");
    return b == std::string_view::npos ? 0 : b + 1;
  }
  size_t column(size_t p) const {
    const size_t s = line_start(p);
    if (s == cache_start_ && p >= cache_offset_) {
      size_t n = cache_count_;
      for (size_t i = cache_offset_; i < p; ++i) n += (static_cast<uint8_t>(t_[i]) & 0xC0) != 0x80;
      cache_offset_ = p;
      cache_count_ = n;
      return n;
    }
    size_t n = 0;
    for (size_t i = s; i < p; ++i) n += (static_cast<uint8_t>(t_[i]) & 0xC0) != 0x80;
    cache_start_ = s;
    cache_offset_ = p;
    cache_count_ = n;
    return n;
  }
  bool same_line(size_t a, size_t b) const { return line_start(a) == line_start(b); }
  size_t leading_spaces(size_t line) const {
    size_t n = 0;
    while (at(line + n) == ' ') ++n;
    return n;
  }
  bool document_marker(size_t p) const {
    if (p != line_start(p) || p + 3 > t_.size()) return false;
    const std::string_view m = t_.substr(p, 3);
    return (m == "---" || m == "...") && blank_or_end(p + 3);
  }
  // Skips blanks, comments and line breaks; true when a line break was crossed.
  bool skip_separation();
  void skip_blanks() {
    while (is_blank(at(pos_))) ++pos_;
  }
  bool comment_here(size_t p) const {
    return at(p) == '#' && (p == 0 || p == bom_ || is_blank(t_[p - 1]) || is_break(t_[p - 1]));
  }
  bool tab_in_indent(size_t p) const {
    for (size_t i = line_start(p); i < p && is_blank(t_[i]); ++i) {
      if (t_[i] == '\t') return true;
    }
    return false;
  }

  // ---- Prologue and driver ----
  [[nodiscard]] Result<void> prologue();
  [[nodiscard]] Result<void> directive();
  [[nodiscard]] Result<void> drive();
  [[nodiscard]] Result<JsonValue> finish_document();

  // ---- Limits ----
  [[nodiscard]] Result<void> count_node(size_t p, uint64_t n = 1) {
    if (__builtin_add_overflow(nodes_, n, &nodes_)) nodes_ = UINT64_MAX;
    if (nodes_ > opt_.max_nodes) return fail(YamlErrorKind::TooManyNodes, p);
    return {};
  }
  [[nodiscard]] Result<void> open_collection(size_t p) {
    if (depth_ >= opt_.max_depth) return fail(YamlErrorKind::TooDeep, p);
    ++depth_;
    return count_node(p);
  }

  // ---- Block frames ----
  [[nodiscard]] Result<void> fill_slot(JsonValue value, size_t p);
  [[nodiscard]] Result<void> close_frame();
  [[nodiscard]] Result<void> mapping_entry();
  [[nodiscard]] Result<void> add_member(Frame& f, std::string key, size_t key_position,
                                        JsonValue value);

  // ---- Nodes ----
  [[nodiscard]] Result<void> read_node(long n);
  [[nodiscard]] Result<void> read_property_here();
  [[nodiscard]] Result<void> read_property(Props& set);
  [[nodiscard]] Result<std::string> read_anchor_name(size_t p);
  [[nodiscard]] Result<JsonValue> read_alias(size_t p);
  void register_anchor(const std::string& name, const JsonValue& value);
  [[nodiscard]] Result<Props> take_properties();
  struct KeyNode {
    std::optional<std::string> text;  // a scalar key's text
    bool plain = false;
    std::optional<std::string> key;   // an alias key, already a string
  };
  [[nodiscard]] Result<void> start_block_mapping(KeyNode key, size_t k);
  [[nodiscard]] Result<void> block_collection_start(char indicator);
  [[nodiscard]] Result<bool> implicit_key_follows(size_t node_start, size_t node_end);
  [[nodiscard]] Result<std::pair<std::string, size_t>> implicit_key();

  // ---- Scalars ----
  std::string scan_plain_line(size_t& p, bool flow) const;
  [[nodiscard]] Result<std::string> read_plain_block(long n);
  [[nodiscard]] Result<std::pair<std::string, bool>> read_quoted(long n);
  [[nodiscard]] Result<std::string> read_block_scalar(long n);
  [[nodiscard]] Result<JsonValue> plain_value(std::string_view text, size_t p) const;
  [[nodiscard]] Result<JsonValue> scalar_value(std::string_view text, bool plain,
                                               std::optional<Tag> tag, size_t tag_position,
                                               size_t p) const;
  [[nodiscard]] Result<std::string> key_from_scalar(std::string_view text, bool plain,
                                                    std::optional<Tag> tag, size_t tag_position,
                                                    size_t p) const;
  std::optional<std::string> key_from_value(const JsonValue& value) const;
  [[nodiscard]] Result<void> finish_scalar(std::string text, bool plain, Props props, size_t p);

  // ---- Flow ----
  [[nodiscard]] Result<void> read_flow(long n);

  std::string_view t_;
  YamlReadOptions opt_;
  size_t pos_ = 0;
  size_t bom_ = 0;
  std::vector<Frame> frames_;
  Props earlier_, line_;
  uint64_t depth_ = 0, nodes_ = 0;
  hash::FlatHashMap<std::string, Anchor> anchors_;
  hash::FlatHashSet<std::string> handles_;
  bool yaml_directive_ = false;
  bool directives_ = false;
  LineState line_state_ = LineState::LineStart;
  mutable size_t cache_start_ = SIZE_MAX, cache_offset_ = 0, cache_count_ = 0;
};

bool Reader::skip_separation() {
  bool crossed = false;
  for (;;) {
    skip_blanks();
    if (comment_here(pos_)) {
      while (!end(pos_) && !is_break(t_[pos_])) ++pos_;
    }
    if (end(pos_) || !is_break(t_[pos_])) return crossed;
    pos_ += (t_[pos_] == '\r' && at(pos_ + 1) == '\n') ? 2 : 1;
    crossed = true;
  }
}

// ---- Prologue ----

[[nodiscard]] Result<void> Reader::directive() {
  const size_t percent = pos_;
  size_t e = pos_ + 1;
  while (!end(e) && !is_break(t_[e])) ++e;
  std::string_view body = t_.substr(percent + 1, e - percent - 1);
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '#' && i > 0 && is_blank(body[i - 1])) {
      body = body.substr(0, i);
      break;
    }
  }
  std::vector<std::string_view> words;
  for (size_t i = 0; i < body.size();) {
    while (i < body.size() && is_blank(body[i])) ++i;
    const size_t s = i;
    while (i < body.size() && !is_blank(body[i])) ++i;
    if (i > s) words.push_back(body.substr(s, i - s));
  }
  pos_ = e;
  if (words.empty()) return expected(percent, "a directive name after `%`");
  if (words[0] == "TAG") {
    if (words.size() < 3) return expected(percent, "a `%TAG` handle and a prefix");
    const std::string_view h = words[1];
    bool valid = h == "!" || h == "!!";
    if (!valid && h.size() >= 3 && h.front() == '!' && h.back() == '!') {
      valid = std::all_of(h.begin() + 1, h.end() - 1, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-';
      });
    }
    if (!valid) return expected(percent, "a tag handle: `!`, `!!` or `!name!`");
    if (!handles_.insert(std::string(h)).second) {
      return expected(percent, "one `%TAG` directive per handle");
    }
  } else if (words[0] == "YAML") {
    if (words.size() < 2) return expected(percent, "a `%YAML` version");
    const std::string_view v = words[1];
    const bool ok = words.size() == 2 && v.size() >= 3 && v.starts_with("1.") &&
                    std::all_of(v.begin() + 2, v.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!ok) return expected(percent, "one `%YAML` version, `1.` and a minor number");
    if (yaml_directive_) return expected(percent, "one `%YAML` directive per document");
    yaml_directive_ = true;
  }
  return {};
}

[[nodiscard]] Result<void> Reader::prologue() {
  for (;;) {
    skip_blanks();
    if (comment_here(pos_)) {
      while (!end(pos_) && !is_break(t_[pos_])) ++pos_;
    }
    if (!end(pos_) && is_break(t_[pos_])) {
      pos_ += (t_[pos_] == '\r' && at(pos_ + 1) == '\n') ? 2 : 1;
      continue;
    }
    if (at(pos_) == '%' && column(pos_) == 0) {
      KORVAN_TRY(directive());
      directives_ = true;
      continue;
    }
    break;
  }
  if (document_marker(pos_) && t_.substr(pos_, 3) == "---") {
    pos_ += 3;
    line_state_ = LineState::AfterKey;
  } else if (directives_) {
    return expected(pos_, "`---` after the directives");
  } else {
    line_state_ = LineState::LineStart;
  }
  return {};
}

// ---- Block frames ----

[[nodiscard]] Result<void> Reader::add_member(Frame& f, std::string key, size_t key_position,
                                              JsonValue value) {
  if (!f.keys.insert(key).second) return fail(YamlErrorKind::DuplicateKey, key_position);
  f.members.push_back(JsonMember{std::move(key), std::move(value)});
  return {};
}

[[nodiscard]] Result<void> Reader::fill_slot(JsonValue value, size_t p) {
  Frame& f = frames_.back();
  switch (f.kind) {
    case Frame::Kind::Root:
      f.root = std::move(value);
      return {};
    case Frame::Kind::Sequence:
      f.items.push_back(std::move(value));
      f.entry_pending = false;
      return {};
    case Frame::Kind::Mapping:
      if (f.state == SlotState::ExplicitKeyPending) {
        std::optional<std::string> key = key_from_value(value);
        if (!key) return fail(YamlErrorKind::NonStringKey, p);
        f.key = std::move(*key);
        f.key_position = p;
        f.state = SlotState::ExplicitKeyGiven;
        return {};
      }
      if (f.state == SlotState::ValueExpected) {
        f.state = SlotState::NoKey;
        return add_member(f, std::move(f.key), f.key_position, std::move(value));
      }
      break;
  }
  base::throw_internal_failure("only an open slot is filled");
}

[[nodiscard]] Result<void> Reader::close_frame() {
  if (frames_.size() < 2) base::throw_internal_failure("the root frame is never closed here");
  Frame f = std::move(frames_.back());
  frames_.pop_back();
  JsonValue value;
  if (f.kind == Frame::Kind::Sequence) {
    if (f.entry_pending) f.items.push_back(JsonValue::null());
    value = JsonValue::array(std::move(f.items));
  } else {
    if (f.state == SlotState::ExplicitKeyGiven || f.state == SlotState::ValueExpected) {
      KORVAN_TRY(add_member(f, std::move(f.key), f.key_position, JsonValue::null()));
    }
    value = JsonValue::object(std::move(f.members));
  }
  --depth_;
  if (f.anchor) register_anchor(*f.anchor, value);
  return fill_slot(std::move(value), pos_);
}

[[nodiscard]] Result<void> Reader::drive() {
  for (;;) {
    if (skip_separation()) line_state_ = LineState::LineStart;
    if (end(pos_) || document_marker(pos_)) return {};
    Frame& f = frames_.back();
    const bool pending = (f.kind == Frame::Kind::Root && !f.root) ||
                         (f.kind == Frame::Kind::Sequence && f.entry_pending) ||
                         (f.kind == Frame::Kind::Mapping &&
                          (f.state == SlotState::ExplicitKeyPending ||
                           f.state == SlotState::ValueExpected));
    if (pending) {
      const long c = static_cast<long>(column(pos_));
      if (c > f.indent || line_state_ != LineState::LineStart) {
        KORVAN_TRY(read_node(f.indent));
      } else if (f.kind == Frame::Kind::Mapping && f.state == SlotState::ValueExpected &&
                 c == f.indent && at(pos_) == '-' && blank_or_end(pos_ + 1)) {
        KORVAN_TRY(read_node(f.indent));
      } else {
        Props props = KORVAN_TRY(take_properties());
        KORVAN_TRY(finish_scalar("", true, std::move(props), pos_));
      }
      continue;
    }
    if (line_state_ != LineState::LineStart) {
      return expected(pos_, "a line break after a complete node");
    }
    if (tab_in_indent(pos_)) return fail(YamlErrorKind::TabIndent, line_start(pos_));
    const long c = static_cast<long>(column(pos_));
    for (;;) {
      Frame& g = frames_.back();
      if (g.kind == Frame::Kind::Sequence) {
        if (c == g.indent && at(pos_) == '-' && blank_or_end(pos_ + 1)) {
          ++pos_;
          g.entry_pending = true;
          line_state_ = LineState::AfterIndicator;
          break;
        }
        if (c > g.indent) return expected(pos_, "a sequence entry at its sequence's indentation");
        KORVAN_TRY(close_frame());
        continue;
      }
      if (g.kind == Frame::Kind::Mapping) {
        if (c == g.indent) {
          KORVAN_TRY(mapping_entry());
          break;
        }
        if (c > g.indent) return expected(pos_, "a mapping entry at its mapping's indentation");
        KORVAN_TRY(close_frame());
        continue;
      }
      return expected(pos_, "the end of the document after its top-level node");
    }
  }
}

[[nodiscard]] Result<void> Reader::mapping_entry() {
  Frame& f = frames_.back();
  const SlotState taken = f.state;
  f.state = SlotState::NoKey;
  if (at(pos_) == ':' && blank_or_end(pos_ + 1)) {
    if (taken != SlotState::ExplicitKeyGiven) return fail(YamlErrorKind::NonStringKey, pos_);
    f.state = SlotState::ValueExpected;
    ++pos_;
    line_state_ = LineState::AfterIndicator;
    return {};
  }
  if (taken == SlotState::ExplicitKeyGiven) {
    KORVAN_TRY(add_member(f, std::move(f.key), f.key_position, JsonValue::null()));
  }
  if (at(pos_) == '?' && blank_or_end(pos_ + 1)) {
    f.state = SlotState::ExplicitKeyPending;
    ++pos_;
    line_state_ = LineState::AfterIndicator;
    return {};
  }
  auto [key, position] = KORVAN_TRY(implicit_key());
  Frame& g = frames_.back();
  g.key = std::move(key);
  g.key_position = position;
  g.state = SlotState::ValueExpected;
  line_state_ = LineState::AfterKey;
  return {};
}

// A key at a mapping's indentation, read on one line with properties of its own.
[[nodiscard]] Result<std::pair<std::string, size_t>> Reader::implicit_key() {
  Props props;
  const size_t start = pos_;
  std::string key;
  size_t key_start = pos_;
  for (;;) {
    const char c = at(pos_);
    if (c == '!' || c == '&') {
      KORVAN_TRY(read_property(props));
      skip_blanks();
      continue;
    }
    key_start = pos_;
    if (c == '"' || c == '\'') {
      auto [text, multiline] = KORVAN_TRY(read_quoted(-1));
      if (multiline) return expected(key_start, "an implicit key on one line");
      key = KORVAN_TRY(key_from_scalar(text, false, props.tag, props.tag_position, key_start));
      if (props.anchor) register_anchor(*props.anchor, JsonValue::string(text));
    } else if (c == '*') {
      if (!props.empty()) return expected(pos_, "an alias without properties");
      JsonValue value = KORVAN_TRY(read_alias(pos_));
      std::optional<std::string> k = key_from_value(value);
      if (!k) return fail(YamlErrorKind::NonStringKey, key_start);
      key = std::move(*k);
    } else if (c == '-' && blank_or_end(pos_ + 1)) {
      return expected(pos_, "a mapping key at a mapping's indentation");
    } else if (c == '|' || c == '>') {
      return expected(pos_, "a mapping key; a block scalar is not one");
    } else if (c == '[' || c == '{') {
      return fail(YamlErrorKind::NonStringKey, pos_);
    } else {
      size_t p = pos_;
      std::string text = scan_plain_line(p, false);
      pos_ = p;
      key = KORVAN_TRY(key_from_scalar(text, true, props.tag, props.tag_position, key_start));
      if (props.anchor) {
        JsonValue v = JsonValue::string(text);
        if (opt_.scalar_keys_as_text) {
          if (auto resolved = scalar_value(text, true, props.tag, props.tag_position, key_start)) {
            v = std::move(*resolved);
          }
        }
        register_anchor(*props.anchor, v);
      }
    }
    break;
  }
  const size_t after_key = pos_;
  skip_blanks();
  if (!(at(pos_) == ':' && blank_or_end(pos_ + 1))) {
    return expected(after_key, "`:` after a mapping key");
  }
  ++pos_;
  KORVAN_TRY(count_node(key_start));
  (void)start;
  return std::pair(std::move(key), key_start);
}

[[nodiscard]] Result<JsonValue> Reader::finish_document() {
  for (;;) {
    Frame& f = frames_.back();
    const bool pending = (f.kind == Frame::Kind::Root && !f.root) ||
                         (f.kind == Frame::Kind::Sequence && f.entry_pending) ||
                         (f.kind == Frame::Kind::Mapping &&
                          (f.state == SlotState::ExplicitKeyPending ||
                           f.state == SlotState::ValueExpected));
    if (pending) {
      Props props = KORVAN_TRY(take_properties());
      KORVAN_TRY(finish_scalar("", true, std::move(props), pos_));
      continue;
    }
    if (frames_.size() == 1) break;
    KORVAN_TRY(close_frame());
  }
  if (document_marker(pos_) && t_.substr(pos_, 3) == "...") {
    pos_ += 3;
    skip_separation();
  }
  if (!end(pos_)) return fail(YamlErrorKind::MultipleDocuments, pos_);
  Frame root = std::move(frames_.back());
  frames_.pop_back();
  if (root.kind != Frame::Kind::Root) base::throw_internal_failure("only the root frame remains");
  return root.root ? std::move(*root.root) : JsonValue::null();
}

[[nodiscard]] Result<JsonValue> Reader::run() {
  if (t_.starts_with("\xEF\xBB\xBF")) pos_ = bom_ = 3;
  KORVAN_TRY(prologue());
  KORVAN_TRY(drive());
  return finish_document();
}

// ---- Nodes ----

[[nodiscard]] Result<Props> Reader::take_properties() {
  Props out;
  if (earlier_.empty() && line_.empty()) return out;
  if (line_.empty()) {
    out = std::move(earlier_);
  } else if (earlier_.empty()) {
    out = std::move(line_);
  } else {
    if (earlier_.anchor && line_.anchor) return expected(line_.first_position, "one anchor per node");
    if (earlier_.tag && line_.tag) return expected(line_.first_position, "one tag per node");
    out = std::move(earlier_);
    if (line_.anchor) out.anchor = std::move(line_.anchor);
    if (line_.tag) {
      out.tag = line_.tag;
      out.tag_position = line_.tag_position;
    }
  }
  earlier_ = Props{};
  line_ = Props{};
  return out;
}

[[nodiscard]] Result<std::string> Reader::read_anchor_name(size_t p) {
  if (!opt_.accept_anchors) return fail(YamlErrorKind::AnchorsRefused, p);
  size_t e = p + 1;
  while (!end(e) && !is_blank(t_[e]) && !is_break(t_[e]) && t_[e] != ',' &&
         !is_flow_indicator(t_[e])) {
    ++e;
  }
  if (e == p + 1) return expected(p + 1, "an anchor name");
  pos_ = e;
  return std::string(t_.substr(p + 1, e - p - 1));
}

[[nodiscard]] Result<void> Reader::read_property(Props& set) {
  const size_t p = pos_;
  const bool first = set.empty();
  if (at(p) == '&') {
    if (set.anchor) return expected(p, "one anchor per node");
    set.anchor = KORVAN_TRY(read_anchor_name(p));
  } else {
    if (set.tag) return expected(p, "one tag per node");
    Tag tag;
    auto core = [](std::string_view name) -> std::optional<Tag> {
      if (name == "str") return Tag::Str;
      if (name == "int") return Tag::Int;
      if (name == "float") return Tag::Float;
      if (name == "bool") return Tag::Bool;
      if (name == "null") return Tag::Null;
      if (name == "seq") return Tag::Seq;
      if (name == "map") return Tag::Map;
      return std::nullopt;
    };
    if (at(p + 1) == '<') {
      const size_t close = t_.find('>', p + 2);
      if (close == std::string_view::npos) return expected(p, "the `>` that closes a verbatim tag");
      const std::string_view body = t_.substr(p + 2, close - p - 2);
      std::optional<Tag> found;
      if (body.starts_with(kCorePrefix)) found = core(body.substr(kCorePrefix.size()));
      if (!found) return fail(YamlErrorKind::UnsupportedTag, p);
      tag = *found;
      pos_ = close + 1;
    } else {
      size_t e = p + 1;
      while (!end(e) && !is_blank(t_[e]) && !is_break(t_[e]) && t_[e] != ',' &&
             !is_flow_indicator(t_[e])) {
        ++e;
      }
      const std::string_view text = t_.substr(p, e - p);
      std::optional<Tag> found;
      if (text == "!") {
        found = Tag::NonSpecific;
      } else if (text.starts_with("!!")) {
        found = core(text.substr(2));
      }
      if (!found) return fail(YamlErrorKind::UnsupportedTag, p);
      tag = *found;
      pos_ = e;
    }
    set.tag = tag;
    set.tag_position = p;
  }
  if (first) {
    set.first_position = p;
    set.first_column = column(p);
  }
  return {};
}

// Reads a property at the current position into the pending set it belongs to.
[[nodiscard]] Result<void> Reader::read_property_here() {
  const size_t p = pos_;
  if (!line_.empty() && !same_line(line_.first_position, p)) {
    earlier_ = KORVAN_TRY(take_properties());
  }
  if (earlier_.empty() && line_.empty()) return read_property(earlier_);
  if (!earlier_.empty() && line_.empty()) {
    return read_property(same_line(earlier_.first_position, p) ? earlier_ : line_);
  }
  return read_property(line_);
}

void Reader::register_anchor(const std::string& name, const JsonValue& value) {
  Anchor a{value, count_values(value)};
  anchors_.insert_or_assign(name, std::move(a));
}

[[nodiscard]] Result<JsonValue> Reader::read_alias(size_t p) {
  const std::string name = KORVAN_TRY(read_anchor_name(p));
  auto found = anchors_.find(name);
  if (found == anchors_.end()) return fail(YamlErrorKind::UndefinedAlias, p);
  KORVAN_TRY(count_node(p, found->second.count));
  return json_value_clone(found->second.value);
}

[[nodiscard]] Result<void> Reader::start_block_mapping(KeyNode key, size_t k) {
  if (line_state_ == LineState::AfterKey) {
    return expected(k, "a line break before a block mapping (none may start on this line)");
  }
  if (tab_in_indent(k)) return fail(YamlErrorKind::TabIndent, line_start(k));
  if (line_state_ == LineState::AfterIndicator) {
    size_t b = k;
    bool tab = false;
    while (b > 0 && is_blank(t_[b - 1])) {
      --b;
      tab = tab || t_[b] == '\t';
    }
    if (tab && b > 0 && (t_[b - 1] == '-' || t_[b - 1] == '?' || t_[b - 1] == ':')) {
      return fail(YamlErrorKind::TabIndent, k);
    }
  }
  // The properties before the key: those on the key's line are the key's, earlier ones the
  // mapping's.
  Props key_props, map_props;
  long indent = static_cast<long>(column(k));
  if (!earlier_.empty() && line_.empty()) {
    if (same_line(earlier_.first_position, k)) {
      indent = static_cast<long>(earlier_.first_column);
      key_props = std::move(earlier_);
    } else {
      map_props = std::move(earlier_);
    }
    earlier_ = Props{};
  } else if (!earlier_.empty() && !line_.empty()) {
    if (same_line(line_.first_position, k)) {
      indent = static_cast<long>(line_.first_column);
      key_props = std::move(line_);
      map_props = std::move(earlier_);
      earlier_ = Props{};
      line_ = Props{};
    } else {
      map_props = KORVAN_TRY(take_properties());
    }
  } else if (!line_.empty()) {
    base::throw_internal_failure("a later property follows an earlier one");
  }
  std::string key_text;
  if (key.key) {
    key_text = std::move(*key.key);
  } else {
    key_text = KORVAN_TRY(
        key_from_scalar(*key.text, key.plain, key_props.tag, key_props.tag_position, k));
    if (key_props.anchor) {
      JsonValue v = JsonValue::string(*key.text);
      if (opt_.scalar_keys_as_text) {
        if (auto resolved = scalar_value(*key.text, key.plain, key_props.tag,
                                         key_props.tag_position, k)) {
          v = std::move(*resolved);
        }
      }
      register_anchor(*key_props.anchor, v);
    }
  }
  if (map_props.tag && *map_props.tag != Tag::NonSpecific && *map_props.tag != Tag::Map) {
    return fail(YamlErrorKind::UnsupportedTag, map_props.tag_position);
  }
  KORVAN_TRY(open_collection(k));
  KORVAN_TRY(count_node(k));
  Frame f;
  f.kind = Frame::Kind::Mapping;
  f.indent = indent;
  f.state = SlotState::ValueExpected;
  f.key = std::move(key_text);
  f.key_position = k;
  f.anchor = std::move(map_props.anchor);
  frames_.push_back(std::move(f));
  line_state_ = LineState::AfterKey;
  return {};
}

[[nodiscard]] Result<void> Reader::block_collection_start(char indicator) {
  const size_t p = pos_;
  if (line_state_ == LineState::AfterKey) {
    return expected(p, "a line break before a block collection (none may start on this line)");
  }
  if (tab_in_indent(p)) return fail(YamlErrorKind::TabIndent, line_start(p));
  {
    size_t b = p;
    bool tab = false;
    while (b > 0 && is_blank(t_[b - 1])) {
      --b;
      tab = tab || t_[b] == '\t';
    }
    if (tab && b > 0 && (t_[b - 1] == '-' || t_[b - 1] == '?' || t_[b - 1] == ':')) {
      return fail(YamlErrorKind::TabIndent, p);
    }
  }
  Props props = KORVAN_TRY(take_properties());
  if (!props.empty()) {
    if (same_line(props.first_position, p)) {
      return expected(p, "a line break between properties and a block collection");
    }
    const Tag wanted = indicator == '-' ? Tag::Seq : Tag::Map;
    if (props.tag && *props.tag != Tag::NonSpecific && *props.tag != wanted) {
      return fail(YamlErrorKind::UnsupportedTag, props.tag_position);
    }
  }
  KORVAN_TRY(open_collection(p));
  Frame f;
  f.indent = static_cast<long>(column(p));
  f.anchor = std::move(props.anchor);
  if (indicator == '-') {
    f.kind = Frame::Kind::Sequence;
    f.entry_pending = true;
  } else {
    f.kind = Frame::Kind::Mapping;
    f.state = SlotState::ExplicitKeyPending;
  }
  frames_.push_back(std::move(f));
  ++pos_;
  line_state_ = LineState::AfterIndicator;
  return {};
}

// After a scalar or an alias: whether blanks and a `:` followed by blank or end stand here
// (consumed), or not (the position is put back after the node).
[[nodiscard]] Result<bool> Reader::implicit_key_follows(size_t, size_t node_end) {
  pos_ = node_end;
  skip_blanks();
  if (at(pos_) == ':' && blank_or_end(pos_ + 1)) {
    ++pos_;
    return true;
  }
  pos_ = node_end;
  return false;
}

[[nodiscard]] Result<void> Reader::read_node(long n) {
  const size_t p = pos_;
  const char c = at(p);
  switch (c) {
    case '%':
    case ',':
    case '@':
    case ']':
    case '`':
    case '}':
      return expected(p, "a node; a plain scalar cannot start with this indicator");
    case '!':
    case '&':
      return read_property_here();
    case '*': {
      const bool allowed = earlier_.empty() || (line_.empty() && !same_line(earlier_.first_position, p));
      if (!line_.empty() || !allowed) return expected(p, "an alias without properties");
      JsonValue value = KORVAN_TRY(read_alias(p));
      if (KORVAN_TRY(implicit_key_follows(p, pos_))) {
        std::optional<std::string> key = key_from_value(value);
        if (!key) return fail(YamlErrorKind::NonStringKey, p);
        return start_block_mapping(KeyNode{std::nullopt, false, std::move(key)}, p);
      }
      if (!earlier_.empty()) return expected(p, "an alias without properties");
      return fill_slot(std::move(value), p);
    }
    case '"':
    case '\'': {
      auto [text, multiline] = KORVAN_TRY(read_quoted(n));
      if (KORVAN_TRY(implicit_key_follows(p, pos_))) {
        if (multiline) return expected(p, "an implicit key on one line");
        return start_block_mapping(KeyNode{std::move(text), false, std::nullopt}, p);
      }
      Props props = KORVAN_TRY(take_properties());
      return finish_scalar(std::move(text), false, std::move(props), p);
    }
    case '|':
    case '>': {
      std::string text = KORVAN_TRY(read_block_scalar(n));
      Props props = KORVAN_TRY(take_properties());
      KORVAN_TRY(finish_scalar(std::move(text), false, std::move(props), p));
      line_state_ = LineState::LineStart;
      return {};
    }
    case '[':
    case '{':
      return read_flow(n);
    default:
      break;
  }
  if ((c == '-' || c == '?') && blank_or_end(p + 1)) return block_collection_start(c);
  if (c == ':' && blank_or_end(p + 1)) {
    if (opt_.scalar_keys_as_text && ((!earlier_.empty() && same_line(earlier_.first_position, p)) ||
                                     (!line_.empty() && same_line(line_.first_position, p)))) {
      ++pos_;
      return start_block_mapping(KeyNode{std::string(), true, std::nullopt}, p);
    }
    return fail(YamlErrorKind::NonStringKey, p);
  }
  std::string text = KORVAN_TRY(read_plain_block(n));
  if (KORVAN_TRY(implicit_key_follows(p, pos_))) {
    return start_block_mapping(KeyNode{std::move(text), true, std::nullopt}, p);
  }
  Props props = KORVAN_TRY(take_properties());
  return finish_scalar(std::move(text), true, std::move(props), p);
}

// ---- Scalars ----

std::string Reader::scan_plain_line(size_t& p, bool flow) const {
  const size_t start = p;
  size_t last = p;  // just after the last non-blank character taken
  size_t i = p;
  while (!end(i)) {
    const char c = t_[i];
    if (is_break(c)) break;
    if (c == '#' && i > start && is_blank(t_[i - 1])) break;
    if (c == ':') {
      const char d = at(i + 1);
      if (end(i + 1) || is_blank(d) || is_break(d) || (flow && (d == ',' || is_flow_indicator(d)))) {
        break;
      }
    }
    if (flow && (c == ',' || is_flow_indicator(c))) break;
    ++i;
    if (!is_blank(c)) last = i;
  }
  p = last;
  return std::string(t_.substr(start, last - start));
}

[[nodiscard]] Result<std::string> Reader::read_plain_block(long n) {
  size_t p = pos_;
  std::string text = scan_plain_line(p, false);
  pos_ = p;
  for (;;) {
    size_t q = pos_;
    while (is_blank(at(q))) ++q;
    if (end(q) || !is_break(t_[q])) break;
    size_t k = 0;
    while (!end(q) && is_break(t_[q])) {
      q += (t_[q] == '\r' && at(q + 1) == '\n') ? 2 : 1;
      ++k;
      const size_t line = q;
      while (is_blank(at(q))) ++q;
      if (end(q) || !is_break(t_[q])) {
        q = line;
        break;
      }
    }
    const size_t line = q;
    if (end(line)) break;
    if (document_marker(line)) break;
    if (static_cast<long>(leading_spaces(line)) <= n) break;
    size_t first = line;
    while (is_blank(at(first))) ++first;
    if (end(first) || at(first) == '#') break;
    size_t e = first;
    std::string more = scan_plain_line(e, false);
    if (at(e) != '\0') {
      size_t after = e;
      while (is_blank(at(after))) ++after;
      if (at(after) == ':' && blank_or_end(after + 1)) {
        return expected(first, "no mapping key inside a multi-line plain scalar");
      }
    }
    if (k == 1) {
      text.push_back(' ');
    } else {
      text.append(k - 1, '\n');
    }
    text += more;
    pos_ = e;
  }
  return text;
}

[[nodiscard]] Result<std::pair<std::string, bool>> Reader::read_quoted(long n) {
  const size_t q = pos_;
  const char quote = t_[q];
  size_t i = q + 1;
  std::string out;
  size_t written_blank_from = std::string::npos;  // where copied (unescaped) trailing blanks begin
  bool multiline = false;
  auto continuation = [&](size_t p) -> Result<void> {
    if (column(p) == 0 && document_marker(p)) {
      return expected(p, "no document marker inside a quoted scalar");
    }
    if (static_cast<long>(leading_spaces(line_start(p))) <= n) {
      return expected(p, "a quoted scalar line indented more than the block that holds it");
    }
    return {};
  };
  // Counts the line breaks from `i` (at a break), skipping the blanks that start each following
  // line; leaves `i` at the first non-blank character after them.
  auto breaks = [&]() {
    size_t k = 0;
    while (!end(i) && is_break(t_[i])) {
      i += (t_[i] == '\r' && at(i + 1) == '\n') ? 2 : 1;
      ++k;
      while (is_blank(at(i))) ++i;
    }
    return k;
  };
  for (;;) {
    if (end(i)) return expected(q, "the quote that closes the scalar");
    const char c = t_[i];
    if (quote == '\'' && c == '\'') {
      if (at(i + 1) == '\'') {
        out.push_back('\'');
        written_blank_from = std::string::npos;
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    if (quote == '"' && c == '"') {
      ++i;
      break;
    }
    if (is_break(c)) {
      if (written_blank_from != std::string::npos) out.resize(written_blank_from);
      const size_t k = breaks();
      if (k == 1) {
        out.push_back(' ');
      } else {
        out.append(k - 1, '\n');
      }
      written_blank_from = std::string::npos;
      if (!end(i)) KORVAN_TRY(continuation(i));
      multiline = true;
      continue;
    }
    if (quote == '"' && c == '\\') {
      const size_t b = i;
      const char e = at(i + 1);
      written_blank_from = std::string::npos;
      if (end(i + 1)) return fail(YamlErrorKind::MalformedEscape, b);
      if (is_break(e)) {
        i += 1;
        // The escaped break is dropped with the next line's leading blanks; further empty lines
        // write one line feed each.
        i += (t_[i] == '\r' && at(i + 1) == '\n') ? 2 : 1;
        while (is_blank(at(i))) ++i;
        while (!end(i) && is_break(t_[i])) {
          i += (t_[i] == '\r' && at(i + 1) == '\n') ? 2 : 1;
          out.push_back('\n');
          while (is_blank(at(i))) ++i;
        }
        if (!end(i)) KORVAN_TRY(continuation(i));
        multiline = true;
        continue;
      }
      char32_t code = 0;
      int digits = 0;
      switch (e) {
        case '0': code = 0; break;
        case 'a': code = 7; break;
        case 'b': code = 8; break;
        case 't':
        case '\t': code = 9; break;
        case 'n': code = 10; break;
        case 'v': code = 11; break;
        case 'f': code = 12; break;
        case 'r': code = 13; break;
        case 'e': code = 0x1B; break;
        case ' ': code = ' '; break;
        case '"': code = '"'; break;
        case '/': code = '/'; break;
        case '\\': code = '\\'; break;
        case 'N': code = 0x85; break;
        case '_': code = 0xA0; break;
        case 'L': code = 0x2028; break;
        case 'P': code = 0x2029; break;
        case 'x': digits = 2; break;
        case 'u': digits = 4; break;
        case 'U': digits = 8; break;
        default:
          return fail(YamlErrorKind::MalformedEscape, b);
      }
      i += 2;
      if (digits > 0) {
        uint64_t v = 0;
        for (int d = 0; d < digits; ++d, ++i) {
          const char h = at(i);
          int x;
          if (h >= '0' && h <= '9') {
            x = h - '0';
          } else if (h >= 'a' && h <= 'f') {
            x = h - 'a' + 10;
          } else if (h >= 'A' && h <= 'F') {
            x = h - 'A' + 10;
          } else {
            return fail(YamlErrorKind::MalformedEscape, b);
          }
          v = v * 16 + static_cast<uint64_t>(x);
        }
        if ((v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) {
          return fail(YamlErrorKind::MalformedEscape, b);
        }
        code = static_cast<char32_t>(v);
      }
      utf8_append(out, code);
      continue;
    }
    // An ordinary character, copied whole; blanks are remembered in case a line break follows.
    const Utf8Decoded d = utf8_decode(t_.substr(i));
    if (is_blank(c)) {
      if (written_blank_from == std::string::npos) written_blank_from = out.size();
    } else {
      written_blank_from = std::string::npos;
    }
    out.append(t_.substr(i, d.length));
    i += d.length;
  }
  pos_ = i;
  return std::pair(std::move(out), multiline);
}

[[nodiscard]] Result<std::string> Reader::read_block_scalar(long n) {
  const bool folded = t_[pos_] == '>';
  size_t i = pos_ + 1;
  char chomp = 0;  // 0 clip, '+' keep, '-' strip
  int digit = 0;
  for (int round = 0; round < 2 && !end(i); ++round) {
    const char c = t_[i];
    if ((c == '+' || c == '-') && chomp == 0) {
      chomp = c;
      ++i;
    } else if (c >= '0' && c <= '9' && digit == 0) {
      if (c == '0') return expected(i, "an indentation indicator from 1 to 9");
      digit = c - '0';
      ++i;
    } else {
      break;
    }
  }
  if (end(i)) {
    pos_ = i;
    return std::string();
  }
  while (is_blank(at(i))) ++i;
  if (at(i) == '#' && i > 0 && is_blank(t_[i - 1])) {
    while (!end(i) && !is_break(t_[i])) ++i;
  }
  if (end(i)) {
    pos_ = i;
    return std::string();
  }
  if (!is_break(t_[i])) return expected(i, "a line break after a block scalar header");
  i += (t_[i] == '\r' && at(i + 1) == '\n') ? 2 : 1;

  long indent = -1;
  if (digit > 0) indent = n < 0 ? digit : n + digit;
  std::string out;
  size_t empty_lines = 0;
  size_t max_empty_column = 0;
  bool pending_break = false;
  // Leading empty lines.
  for (;;) {
    const size_t line = i;
    if (indent >= 0) {
      while (at(i) == ' ' && static_cast<long>(i - line) < indent) ++i;
      if (at(i) == '\t' && static_cast<long>(i - line) < indent) {
        return fail(YamlErrorKind::TabIndent, i);
      }
    } else {
      while (at(i) == ' ') ++i;
      if (at(i) == '\t' && static_cast<long>(i - line) < n + 1) {
        return fail(YamlErrorKind::TabIndent, i);
      }
    }
    if (!end(i) && is_break(t_[i])) {
      max_empty_column = std::max(max_empty_column, i - line);
      ++empty_lines;
      i += (t_[i] == '\r' && at(i + 1) == '\n') ? 2 : 1;
      continue;
    }
    if (end(i)) {
      if (i > line) {
        max_empty_column = std::max(max_empty_column, i - line);
        ++empty_lines;
      }
    }
    if (indent < 0) {
      const long c = static_cast<long>(i - line);
      if (!end(i) && c >= n + 1) {
        if (static_cast<size_t>(c) < max_empty_column) {
          return expected(i, "no empty line before the first content line with more spaces than it");
        }
        indent = c;
      } else {
        indent = n + 1;
        // No content: the position goes back to the start of this line.
        if (!end(i)) i = line;
      }
    } else if (!end(i) && static_cast<long>(i - line) < indent) {
      i = line;
    }
    break;
  }
  bool previous_more_indented = false;
  bool first_line = true;
  for (;;) {
    const size_t line = line_start(i) == i ? i : line_start(i);
    if (end(i)) break;
    if (static_cast<long>(i - line) != indent) break;
    if (indent == 0 && document_marker(i)) break;
    const bool more_indented = is_blank(at(i));
    if (!first_line) {
      if (folded && pending_break && empty_lines == 0 && !more_indented &&
          !previous_more_indented) {
        out.push_back(' ');
      } else if (folded && pending_break && empty_lines > 0 && !more_indented &&
                 !previous_more_indented) {
        // Folded: one pending break with empty lines writes nothing for the break itself.
      } else if (pending_break) {
        out.push_back('\n');
      }
    }
    out.append(empty_lines, '\n');
    empty_lines = 0;
    const size_t content = i;
    while (!end(i) && !is_break(t_[i])) ++i;
    out.append(t_.substr(content, i - content));
    pending_break = false;
    if (!end(i)) {
      i += (t_[i] == '\r' && at(i + 1) == '\n') ? 2 : 1;
      pending_break = true;
    } else {
      const std::string_view taken = t_.substr(content, i - content);
      pending_break = std::all_of(taken.begin(), taken.end(), is_blank);
    }
    first_line = false;
    previous_more_indented = more_indented;
    // Empty lines after it.
    for (;;) {
      const size_t next = i;
      while (at(i) == ' ' && static_cast<long>(i - next) < indent) ++i;
      if (at(i) == '\t' && static_cast<long>(i - next) < indent) {
        return fail(YamlErrorKind::TabIndent, i);
      }
      if (!end(i) && is_break(t_[i])) {
        ++empty_lines;
        i += (t_[i] == '\r' && at(i + 1) == '\n') ? 2 : 1;
        continue;
      }
      if (end(i) && i > next) ++empty_lines;
      if (!end(i) && static_cast<long>(i - next) < indent) i = next;
      break;
    }
  }
  if (chomp != '-' && pending_break) out.push_back('\n');
  if (chomp == '+') out.append(empty_lines, '\n');
  // The position is left at the first line not taken.
  pos_ = end(i) ? i : line_start(i);
  return out;
}

[[nodiscard]] Result<JsonValue> Reader::plain_value(std::string_view text, size_t p) const {
  CoreScalar r = yaml_resolve_core_scalar(text);
  switch (r.kind) {
    case CoreScalar::Kind::Null:
      return JsonValue::null();
    case CoreScalar::Kind::Bool:
      return JsonValue::boolean(r.boolean);
    case CoreScalar::Kind::Number: {
      auto end = json_scan_number_token(r.number, 0);
      if (!end || *end != r.number.size()) return expected(p, "a JSON-compatible number");
      return JsonValue::number(std::move(r.number));
    }
    case CoreScalar::Kind::NonFinite:
      return fail(YamlErrorKind::NonFiniteNumber, p);
    case CoreScalar::Kind::Text:
      break;
  }
  return JsonValue::string(std::string(text));
}

[[nodiscard]] Result<JsonValue> Reader::scalar_value(std::string_view text, bool plain,
                                                     std::optional<Tag> tag, size_t tag_position,
                                                     size_t p) const {
  if (!tag) {
    if (plain) return plain_value(text, p);
    return JsonValue::string(std::string(text));
  }
  switch (*tag) {
    case Tag::Str:
    case Tag::NonSpecific:
      return JsonValue::string(std::string(text));
    case Tag::Int: {
      JsonValue v = KORVAN_TRY(plain_value(text, p));
      if (v.kind() != JsonKind::Number ||
          v.number_text().find_first_of(".eE") != std::string::npos) {
        return fail(YamlErrorKind::UnsupportedTag, tag_position);
      }
      return v;
    }
    case Tag::Float: {
      JsonValue v = KORVAN_TRY(plain_value(text, p));
      if (v.kind() != JsonKind::Number) return fail(YamlErrorKind::UnsupportedTag, tag_position);
      return v;
    }
    case Tag::Bool: {
      JsonValue v = KORVAN_TRY(plain_value(text, p));
      if (v.kind() != JsonKind::Bool) return fail(YamlErrorKind::UnsupportedTag, tag_position);
      return v;
    }
    case Tag::Null: {
      JsonValue v = KORVAN_TRY(plain_value(text, p));
      if (v.kind() != JsonKind::Null) return fail(YamlErrorKind::UnsupportedTag, tag_position);
      return v;
    }
    case Tag::Seq:
    case Tag::Map:
      break;
  }
  return fail(YamlErrorKind::UnsupportedTag, tag_position);
}

[[nodiscard]] Result<std::string> Reader::key_from_scalar(std::string_view text, bool plain,
                                                          std::optional<Tag> tag,
                                                          size_t tag_position, size_t p) const {
  const auto resolved = [&] { return yaml_resolve_core_scalar(text); };
  if (!tag) {
    if (!plain || resolved().kind == CoreScalar::Kind::Text || opt_.scalar_keys_as_text) {
      return std::string(text);
    }
    return fail(YamlErrorKind::NonStringKey, p);
  }
  switch (*tag) {
    case Tag::Str:
    case Tag::NonSpecific:
      return std::string(text);
    case Tag::Seq:
    case Tag::Map:
      return fail(YamlErrorKind::NonStringKey, p);
    default:
      break;
  }
  if (!opt_.scalar_keys_as_text) return fail(YamlErrorKind::NonStringKey, p);
  const CoreScalar r = resolved();
  bool ok = false;
  switch (*tag) {
    case Tag::Int:
      if (r.kind == CoreScalar::Kind::Number &&
          r.number.find_first_of(".eE") == std::string::npos) {
        auto end = json_scan_number_token(r.number, 0);
        ok = end && *end == r.number.size();
      }
      break;
    case Tag::Float:
      ok = r.kind == CoreScalar::Kind::Number || r.kind == CoreScalar::Kind::NonFinite;
      break;
    case Tag::Bool:
      ok = r.kind == CoreScalar::Kind::Bool;
      break;
    case Tag::Null:
      ok = r.kind == CoreScalar::Kind::Null;
      break;
    default:
      break;
  }
  if (!ok) return fail(YamlErrorKind::UnsupportedTag, tag_position);
  return std::string(text);
}

std::optional<std::string> Reader::key_from_value(const JsonValue& value) const {
  switch (value.kind()) {
    case JsonKind::String:
      return value.as_string();
    case JsonKind::Null:
      if (opt_.scalar_keys_as_text) return std::string("null");
      break;
    case JsonKind::Bool:
      if (opt_.scalar_keys_as_text) return std::string(value.as_bool() ? "true" : "false");
      break;
    case JsonKind::Number:
      if (opt_.scalar_keys_as_text) return value.number_text();
      break;
    default:
      break;
  }
  return std::nullopt;
}

[[nodiscard]] Result<void> Reader::finish_scalar(std::string text, bool plain, Props props,
                                                 size_t p) {
  Frame& f = frames_.back();
  if (f.kind == Frame::Kind::Mapping && f.state == SlotState::ExplicitKeyPending &&
      opt_.scalar_keys_as_text) {
    std::string key = KORVAN_TRY(key_from_scalar(text, plain, props.tag, props.tag_position, p));
    if (props.anchor) {
      auto v = scalar_value(text, plain, props.tag, props.tag_position, p);
      if (!v) {
        if (v.error().kind != YamlErrorKind::NonFiniteNumber) return std::unexpected(v.error());
        v = JsonValue::string(text);
      }
      register_anchor(*props.anchor, *v);
    }
    KORVAN_TRY(count_node(p));
    Frame& g = frames_.back();
    g.key = std::move(key);
    g.key_position = p;
    g.state = SlotState::ExplicitKeyGiven;
    return {};
  }
  JsonValue value = KORVAN_TRY(scalar_value(text, plain, props.tag, props.tag_position, p));
  KORVAN_TRY(count_node(p));
  if (props.anchor) register_anchor(*props.anchor, value);
  return fill_slot(std::move(value), p);
}

// ---- Flow collections ----

[[nodiscard]] Result<void> Reader::read_flow(long n) {
  const size_t open_at = pos_;
  std::vector<FlowFrame> stack;
  Props pending;
  bool explicit_key = false;
  bool question_entry = false;
  std::optional<JsonValue> finished;
  size_t entry_end = 0;  // where the last sequence entry ended (for the one-line key rule)

  {
    auto taken = take_properties();
    if (!taken) {
      const YamlError& e = taken.error();
      if (e.kind == YamlErrorKind::Expected &&
          (e.what == "one anchor per node" || e.what == "one tag per node")) {
        return fail(YamlErrorKind::NonStringKey, open_at);
      }
      return std::unexpected(taken.error());
    }
    pending = std::move(*taken);
  }

  auto is_terminator = [&](size_t p) {
    const char c = at(p);
    if (c == ',' || c == ']' || c == '}') return true;
    if (c != ':') return false;
    const char d = at(p + 1);
    return end(p + 1) || is_blank(d) || is_break(d) || d == ',' || is_flow_indicator(d);
  };
  auto continuation = [&](size_t p) -> Result<void> {
    if (column(p) == 0 && document_marker(p)) {
      return expected(p, "no document marker inside a flow collection");
    }
    if (static_cast<long>(leading_spaces(line_start(p))) <= n) {
      return expected(p, "a flow line indented more than the block that holds it");
    }
    return {};
  };

  // Delivers a finished value to the innermost flow frame, or hands the outermost one back.
  std::function<Result<void>(JsonValue, size_t)> fill;
  fill = [&](JsonValue value, size_t p) -> Result<void> {
    for (;;) {
      if (stack.empty()) {
        finished = std::move(value);
        return {};
      }
      FlowFrame& f = stack.back();
      switch (f.kind) {
        case FlowFrame::Kind::Sequence:
          f.items.push_back(std::move(value));
          f.entry = true;
          entry_end = pos_;
          return {};
        case FlowFrame::Kind::Mapping:
          if (f.state == 0) {
            std::optional<std::string> key = key_from_value(value);
            if (!key) return fail(YamlErrorKind::NonStringKey, p);
            f.key = std::move(*key);
            f.key_position = p;
            f.state = 1;
            return {};
          }
          if (f.state == 2) {
            if (!f.keys.insert(*f.key).second) return fail(YamlErrorKind::DuplicateKey, f.key_position);
            f.members.push_back(JsonMember{std::move(*f.key), std::move(value)});
            f.key.reset();
            f.state = 3;
            return {};
          }
          return expected(p, "`,` or `}` in a flow mapping");
        case FlowFrame::Kind::Pair: {
          JsonObject one;
          one.push_back(JsonMember{std::move(*f.key), std::move(value)});
          stack.pop_back();
          value = JsonValue::object(std::move(one));
          continue;
        }
      }
    }
  };
  auto close = [&](size_t p) -> Result<void> {
    FlowFrame f = std::move(stack.back());
    stack.pop_back();
    JsonValue value = f.kind == FlowFrame::Kind::Sequence ? JsonValue::array(std::move(f.items))
                                                          : JsonValue::object(std::move(f.members));
    --depth_;
    if (f.anchor) register_anchor(*f.anchor, value);
    return fill(std::move(value), p);
  };
  auto finish_flow_scalar = [&](std::string text, bool plain, size_t p) -> Result<void> {
    Props props = std::move(pending);
    pending = Props{};
    explicit_key = false;
    const bool as_key = !stack.empty() && stack.back().kind == FlowFrame::Kind::Mapping &&
                        stack.back().state == 0;
    if (as_key) {
      std::string key = KORVAN_TRY(key_from_scalar(text, plain, props.tag, props.tag_position, p));
      if (props.anchor) {
        JsonValue v = JsonValue::string(text);
        if (opt_.scalar_keys_as_text) {
          if (auto resolved = scalar_value(text, plain, props.tag, props.tag_position, p)) {
            v = std::move(*resolved);
          }
        }
        register_anchor(*props.anchor, v);
      }
      KORVAN_TRY(count_node(p));
      return fill(JsonValue::string(std::move(key)), p);
    }
    JsonValue value = KORVAN_TRY(scalar_value(text, plain, props.tag, props.tag_position, p));
    KORVAN_TRY(count_node(p));
    if (props.anchor) register_anchor(*props.anchor, value);
    return fill(std::move(value), p);
  };
  auto read_plain = [&]() -> Result<void> {
    const size_t p = pos_;
    size_t e = pos_;
    std::string text = scan_plain_line(e, true);
    pos_ = e;
    for (;;) {
      size_t q = pos_;
      while (is_blank(at(q))) ++q;
      if (end(q) || !is_break(t_[q])) break;
      size_t k = 0;
      while (!end(q) && is_break(t_[q])) {
        q += (t_[q] == '\r' && at(q + 1) == '\n') ? 2 : 1;
        ++k;
        while (is_blank(at(q))) ++q;
      }
      if (end(q)) break;
      const char c = t_[q];
      if (c == '#' || c == ',' || is_flow_indicator(c) || (c == ':' && is_terminator(q))) break;
      KORVAN_TRY(continuation(q));
      size_t f = q;
      std::string more = scan_plain_line(f, true);
      if (k == 1) {
        text.push_back(' ');
      } else {
        text.append(k - 1, '\n');
      }
      text += more;
      pos_ = f;
    }
    return finish_flow_scalar(std::move(text), true, p);
  };
  auto open = [&](char c, size_t p) -> Result<void> {
    Props props = std::move(pending);
    pending = Props{};
    explicit_key = false;
    const Tag wanted = c == '[' ? Tag::Seq : Tag::Map;
    if (props.tag && *props.tag != Tag::NonSpecific && *props.tag != wanted) {
      return fail(YamlErrorKind::UnsupportedTag, props.tag_position);
    }
    KORVAN_TRY(open_collection(p));
    FlowFrame f;
    f.kind = c == '[' ? FlowFrame::Kind::Sequence : FlowFrame::Kind::Mapping;
    f.anchor = std::move(props.anchor);
    stack.push_back(std::move(f));
    ++pos_;
    return {};
  };
  auto read_flow_node = [&]() -> Result<void> {
    const size_t p = pos_;
    const char c = at(p);
    switch (c) {
      case '!':
      case '&': {
        const bool first = pending.empty();
        KORVAN_TRY(read_property(pending));
        if (first) pending.first_position = p;
        return {};
      }
      case '"':
      case '\'': {
        auto [text, multiline] = KORVAN_TRY(read_quoted(n));
        (void)multiline;
        return finish_flow_scalar(std::move(text), false, p);
      }
      case '#':
      case '%':
      case '>':
      case '@':
      case '`':
      case '|':
        return expected(p, "a flow node");
      case '*': {
        if (!pending.empty()) return expected(p, "an alias without properties");
        JsonValue value = KORVAN_TRY(read_alias(p));
        return fill(std::move(value), p);
      }
      case '[':
      case '{':
        return open(c, p);
      default:
        break;
    }
    const char d = at(p + 1);
    if (c == '-' && (end(p + 1) || is_blank(d) || is_break(d) || d == ',' || is_flow_indicator(d))) {
      return expected(p, "a flow node; `-` before a blank or a flow indicator is not a plain scalar");
    }
    if (c == '?' && (end(p + 1) || is_blank(d) || is_break(d))) {
      ++pos_;
      explicit_key = true;
      question_entry = true;
      return {};
    }
    if (c == '?' && (d == ',' || is_flow_indicator(d))) {
      return expected(p, "a flow node; `-` before a blank or a flow indicator is not a plain scalar");
    }
    return read_plain();
  };

  for (;;) {
    const size_t before = pos_;
    skip_separation();
    if (end(pos_)) return expected(pos_, "the end of a flow collection");
    if (pos_ != before || stack.empty()) {
      size_t first = line_start(pos_);
      while (is_blank(at(first))) ++first;
      if (first == pos_ && line_start(pos_) != line_start(open_at)) KORVAN_TRY(continuation(pos_));
    }
    if (stack.empty()) {
      KORVAN_TRY(read_flow_node());
      if (finished) break;
      continue;
    }
    FlowFrame& f = stack.back();
    const size_t p = pos_;
    const char c = at(p);
    const bool term = is_terminator(p);
    if (term && (explicit_key || !pending.empty())) {
      const bool slot = (f.kind == FlowFrame::Kind::Sequence && !f.entry) ||
                        (f.kind == FlowFrame::Kind::Mapping && (f.state == 0 || f.state == 2)) ||
                        f.kind == FlowFrame::Kind::Pair;
      if (slot) {
        KORVAN_TRY(finish_flow_scalar("", true, p));
        continue;
      }
    }
    if (f.kind == FlowFrame::Kind::Sequence) {
      if (c == ',') {
        if (!f.entry) return expected(p, "an entry before `,`");
        f.entry = false;
        question_entry = false;
        ++pos_;
      } else if (c == ']') {
        ++pos_;
        KORVAN_TRY(close(p));
      } else if (c == ':' && term) {
        if (!f.entry) {
          KORVAN_TRY(read_plain());
          continue;
        }
        if (!question_entry && !same_line(entry_end == 0 ? p : entry_end - 1, p)) {
          return expected(p, "an implicit key on one line");
        }
        ++pos_;
        JsonValue last = std::move(f.items.back());
        f.items.pop_back();
        std::optional<std::string> key = key_from_value(last);
        if (!key) return fail(YamlErrorKind::NonStringKey, p);
        f.entry = false;
        FlowFrame pair;
        pair.kind = FlowFrame::Kind::Pair;
        pair.key = std::move(*key);
        stack.push_back(std::move(pair));
      } else {
        if (f.entry) return expected(p, "`,` or `]` in a flow sequence");
        KORVAN_TRY(read_flow_node());
      }
    } else if (f.kind == FlowFrame::Kind::Mapping) {
      if (c == ',') {
        if (f.state == 1 || f.state == 2) {
          if (!f.keys.insert(*f.key).second) return fail(YamlErrorKind::DuplicateKey, f.key_position);
          f.members.push_back(JsonMember{std::move(*f.key), JsonValue::null()});
          f.key.reset();
          f.state = 0;
          ++pos_;
        } else if (f.state == 3) {
          f.state = 0;
          ++pos_;
        } else {
          return expected(p, "an entry before `,`");
        }
      } else if (c == ':') {
        if (f.state == 1) {
          ++pos_;
          f.state = 2;
        } else if (f.state == 0) {
          if (term) return fail(YamlErrorKind::NonStringKey, p);
          KORVAN_TRY(read_plain());
        } else if (f.state == 2) {
          KORVAN_TRY(read_plain());
        } else {
          return expected(p, "`,` or `}` in a flow mapping");
        }
      } else if (c == '}') {
        if (f.key) {
          if (!f.keys.insert(*f.key).second) return fail(YamlErrorKind::DuplicateKey, f.key_position);
          f.members.push_back(JsonMember{std::move(*f.key), JsonValue::null()});
          f.key.reset();
        }
        ++pos_;
        KORVAN_TRY(close(p));
      } else if (f.state == 0 || f.state == 2) {
        KORVAN_TRY(read_flow_node());
      } else {
        return expected(p, "`,` or `}` in a flow mapping");
      }
    } else {  // Pair
      if (c == ',' || c == ']') {
        KORVAN_TRY(fill(JsonValue::null(), p));
      } else {
        KORVAN_TRY(read_flow_node());
      }
    }
    if (finished) break;
  }
  // Back at the block level: a `:` after the collection makes it a key, which is refused.
  const size_t after = pos_;
  skip_blanks();
  if (at(pos_) == ':' && blank_or_end(pos_ + 1)) return fail(YamlErrorKind::NonStringKey, open_at);
  pos_ = after;
  return fill_slot(std::move(*finished), open_at);
}

}  // namespace

[[nodiscard]] std::expected<JsonValue, YamlError> yaml_read_document(
    std::string_view text, const YamlReadOptions& options) {
  Reader reader(text, options);
  return reader.run();
}

}  // namespace korvan::lex
