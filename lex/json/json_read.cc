#include "lex/json/json_read.h"

#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/try.h"
#include "lex/json/json_number.h"
#include "lex/text/byte_class_scan.h"
#include "lex/text/text_format.h"
#include "lex/text/utf8.h"

namespace korvan::lex {
namespace {

constexpr std::string_view kWhatValue = "a JSON value";
constexpr std::string_view kWhatName = "a `\"`-quoted member name";
constexpr std::string_view kWhatColon = "`:` after a member name";
constexpr std::string_view kWhatArrayNext = "`,` or `]` in an array";
constexpr std::string_view kWhatObjectNext = "`,` or `}` in an object";
constexpr std::string_view kWhatClosingQuote = "the `\"` that closes a string";
constexpr std::string_view kWhatEnd = "the end of the document";
constexpr std::string_view kWhatElement = "an array element";

std::unexpected<JsonError> expected(std::string_view what, uint64_t offset) {
  JsonError e;
  e.kind = JsonErrorKind::Expected;
  e.what = what;
  e.offset = offset;
  return std::unexpected(e);
}

std::unexpected<JsonError> error_at(JsonErrorKind kind, uint64_t offset, uint64_t limit = 0) {
  JsonError e;
  e.kind = kind;
  e.offset = offset;
  e.limit = limit;
  return std::unexpected(e);
}

std::unexpected<JsonError> escape_error(JsonEscapeError escape, uint64_t offset) {
  JsonError e;
  e.kind = JsonErrorKind::Escape;
  e.escape = escape;
  e.offset = offset;
  return std::unexpected(e);
}

// Moves `pos` past white space: the first two bytes one by one (tokens are mostly apart by at
// most one space), then a block scan.
void skip_ws(JsonCursor& c) {
  const std::string_view in = c.input;
  const size_t n = in.size();
  size_t p = c.pos;
  if (p < n && !is_json_whitespace(static_cast<uint8_t>(in[p]))) return;
  if (++p < n && !is_json_whitespace(static_cast<uint8_t>(in[p]))) {
    c.pos = p;
    return;
  }
  if (p < n) {
    auto found = lex_find_non_whitespace(in.substr(p));
    p = found ? p + *found : n;
  }
  c.pos = std::min(p, n);
}

bool at(const JsonCursor& c, char b) { return c.pos < c.input.size() && c.input[c.pos] == b; }

std::string_view next_after(const JsonCursor& c) {
  return c.containers.back() == 0 ? kWhatArrayNext : kWhatObjectNext;
}

// The decoded text of a string token, its length held to the limit.
[[nodiscard]] std::expected<CowText, JsonError> decode_limited(const JsonCursor& c,
                                                               const JsonStringToken& t) {
  auto decoded = json_finish_string_token(t);
  if (!decoded) return std::unexpected(decoded.error());
  if (decoded->view().size() > c.limits.max_string_bytes) {
    return error_at(JsonErrorKind::StringTooLong, t.offset, c.limits.max_string_bytes);
  }
  return decoded;
}

// Converts to the value `make` returns; handed to emplace_back, the value is built in the
// container's own slot.
template <class Make>
struct BuiltInPlace {
  Make& make;
  operator JsonValue() const { return make(); }
};

// The one read loop of json_read_value (kBuild) and json_skip_value.
//
// Each open container collects its own elements. It starts with room for as many as the last
// container closed at the same depth held, so the rows of a table are sized right from their
// first element; the room left unused is at most what that sibling held.
template <bool kBuild>
[[nodiscard]] std::expected<void, JsonError> read_loop(JsonCursor& c, JsonValue* result) {
  struct Frame {
    JsonArray elements;
    JsonObject members;
    std::string key;
    std::unique_ptr<JsonNameSet> names;
  };
  std::vector<Frame> frames;
  std::vector<size_t> sibling_sizes;  // by depth: the size of the last container closed there
  const std::string_view in = c.input;
  const uint64_t n = in.size();
  c.state = 0;

  // Hands a complete value, built by `make` right where it is stored, to the open container or
  // to the caller; true when it is the value this call began.
  auto emit = [&](auto make) {
    c.state = 4;
    if (frames.empty()) {
      if constexpr (kBuild) *result = make();
      return true;
    }
    if constexpr (kBuild) {
      Frame& f = frames.back();
      if (c.containers.back() == 0) {
        f.elements.emplace_back(BuiltInPlace<decltype(make)>{make});
      } else {
        f.members.emplace_back(std::move(f.key), BuiltInPlace<decltype(make)>{make});
      }
    }
    return false;
  };
  auto close = [&]() {
    ++c.pos;
    const bool object = c.containers.back() == 1;
    c.containers.pop_back();
    if constexpr (kBuild) {
      Frame f = std::move(frames.back());
      frames.pop_back();
      sibling_sizes[frames.size()] = object ? f.members.size() : f.elements.size();
      if (object) return emit([&] { return JsonValue::object(std::move(f.members)); });
      return emit([&] { return JsonValue::array(std::move(f.elements)); });
    } else {
      frames.pop_back();
      return emit([] { return JsonValue(); });
    }
  };
  auto open = [&](bool object) {
    Frame& f = frames.emplace_back();
    if constexpr (kBuild) {
      const size_t depth = frames.size() - 1;
      if (sibling_sizes.size() <= depth) sibling_sizes.push_back(0);
      if (object) {
        f.members.reserve(sibling_sizes[depth]);
      } else {
        f.elements.reserve(sibling_sizes[depth]);
      }
    }
    if (object && c.limits.refuse_repeated_names) f.names = std::make_unique<JsonNameSet>();
  };

  for (;;) {
    skip_ws(c);
    switch (c.state) {
      case 0:
      case 1: {
        if (c.state == 1 && at(c, ']')) {
          if (close()) return {};
          continue;
        }
        if (c.values >= c.limits.max_values) {
          return error_at(JsonErrorKind::TooManyValues, c.pos, c.limits.max_values);
        }
        if (c.pos >= n) return expected(kWhatValue, c.pos);
        const char b = in[c.pos];
        if (b == '[' || b == '{') {
          if (c.containers.size() >= c.limits.max_depth) {
            return error_at(JsonErrorKind::TooDeep, c.pos, c.limits.max_depth);
          }
          const bool object = b == '{';
          c.containers.push_back(object ? 1 : 0);
          ++c.values;
          ++c.pos;
          c.state = object ? 2 : 1;
          open(object);
          continue;
        }
        bool done;
        if (b == '"') {
          const auto token = KORVAN_TRY(json_read_string_token(c));
          ++c.values;
          if (!token.has_escapes) {
            if (token.content.size() > c.limits.max_string_bytes) {
              return error_at(JsonErrorKind::StringTooLong, token.offset,
                              c.limits.max_string_bytes);
            }
            done = emit([&] { return JsonValue::string(std::string(token.content)); });
          } else {
            auto decoded = KORVAN_TRY(decode_limited(c, token));
            done = emit([&] { return JsonValue::string(std::move(decoded).into_string()); });
          }
        } else if (b == '-' || (b >= '0' && b <= '9')) {
          auto end = json_scan_number_token(in, c.pos);
          if (!end) return expected(end.error().what, end.error().offset);
          ++c.values;
          const std::string_view text = in.substr(c.pos, *end - c.pos);
          c.pos = *end;
          done = emit([&] { return JsonValue::number(std::string(text)); });
        } else if (b == 't' || b == 'f' || b == 'n') {
          const std::string_view keyword = b == 't' ? "true" : (b == 'f' ? "false" : "null");
          KORVAN_TRY(json_match_keyword(c, keyword));
          ++c.values;
          done = emit([&] { return b == 'n' ? JsonValue::null() : JsonValue::boolean(b == 't'); });
        } else {
          return expected(kWhatValue, c.pos);
        }
        if (done) return {};
        continue;
      }
      case 2:
      case 3: {
        if (c.state == 2 && at(c, '}')) {
          if (close()) return {};
          continue;
        }
        if (!at(c, '"')) return expected(kWhatName, c.pos);
        const uint64_t quote = c.pos;
        const auto token = KORVAN_TRY(json_read_string_token(c));
        skip_ws(c);
        if (!at(c, ':')) return expected(kWhatColon, c.pos);
        ++c.pos;
        c.state = 0;
        auto decoded = KORVAN_TRY(decode_limited(c, token));
        Frame& f = frames.back();
        if (f.names || kBuild) {
          std::string name = std::move(decoded).into_string();
          if (f.names && json_name_set_insert(*f.names, name)) {
            return error_at(JsonErrorKind::RepeatedName, quote);
          }
          f.key = std::move(name);
        }
        continue;
      }
      default: {  // 4, inside a container this call opened
        const bool in_array = c.containers.back() == 0;
        if (at(c, ',')) {
          ++c.pos;
          c.state = in_array ? 0 : 3;
          continue;
        }
        if (at(c, in_array ? ']' : '}')) {
          if (close()) return {};
          continue;
        }
        return expected(next_after(c), c.pos);
      }
    }
  }
}

[[nodiscard]] std::expected<JsonValue, JsonError> parse_document(std::string_view text,
                                                                 const JsonLimits& limits) {
  JsonCursor cursor(text, limits);
  auto value = json_read_value(cursor);
  if (!value) return value;
  KORVAN_TRY(json_expect_end(cursor));
  return value;
}

}  // namespace

std::string JsonError::message() const {
  switch (kind) {
    case JsonErrorKind::Expected:
      return str_cat("expected ", what);
    case JsonErrorKind::ControlCharacter:
      return "a control character in a string must be escaped";
    case JsonErrorKind::Escape:
      return std::string(json_escape_error_message(escape));
    case JsonErrorKind::NotUtf8:
      return "the document is not UTF-8";
    case JsonErrorKind::TrailingData:
      return "trailing data after the top-level value";
    case JsonErrorKind::TooDeep:
      return str_cat("more than ", limit, " nested arrays and objects");
    case JsonErrorKind::TooManyValues:
      return str_cat("more than ", limit, " values");
    case JsonErrorKind::StringTooLong:
      return str_cat("a string longer than ", limit, " bytes");
    case JsonErrorKind::RepeatedName:
      return "an object repeats a member name";
  }
  return "";
}

std::string JsonError::to_string() const { return str_cat("JSON byte ", offset, ": ", message()); }

[[nodiscard]] std::expected<JsonValue, JsonError> json_parse_bytes(std::string_view bytes,
                                                                   const JsonLimits& limits) {
  if (size_t valid = utf8_valid_prefix(bytes); valid != bytes.size()) {
    return error_at(JsonErrorKind::NotUtf8, valid);
  }
  return parse_document(bytes, limits);
}

[[nodiscard]] std::expected<JsonValue, JsonError> json_parse_str(std::string_view text,
                                                                 const JsonLimits& limits) {
  return parse_document(text, limits);
}

[[nodiscard]] std::expected<JsonValue, JsonError> json_read_value(JsonCursor& cursor) {
  JsonValue value;
  KORVAN_TRY(read_loop<true>(cursor, &value));
  return value;
}

[[nodiscard]] std::expected<void, JsonError> json_skip_value(JsonCursor& cursor) {
  return read_loop<false>(cursor, nullptr);
}

[[nodiscard]] std::expected<void, JsonError> json_expect_end(JsonCursor& c) {
  const uint64_t n = c.input.size();
  if (c.state == 5) return {};
  if (c.state == 4 && c.containers.empty()) {
    skip_ws(c);
    if (c.pos < n) return error_at(JsonErrorKind::TrailingData, c.pos);
    c.state = 5;
    return {};
  }
  // A document left open: continue the grammar to the next well-formed token and refuse there.
  skip_ws(c);
  if (c.state == 4) {
    const bool in_array = c.containers.back() == 0;
    if (at(c, in_array ? ']' : '}')) return expected(kWhatEnd, c.pos + 1);
    if (!at(c, ',')) return expected(next_after(c), c.pos);
    ++c.pos;
    c.state = in_array ? 0 : 3;
    skip_ws(c);
  }
  if (c.state == 2 && at(c, '}')) return expected(kWhatEnd, c.pos + 1);
  if (c.state == 2 || c.state == 3) {
    if (!at(c, '"')) return expected(kWhatName, c.pos);
    KORVAN_TRY(json_read_string_token(c));
    skip_ws(c);
    if (!at(c, ':')) return expected(kWhatColon, c.pos);
    return expected(kWhatEnd, c.pos + 1);
  }
  // States 0 and 1: one value token.
  if (c.state == 1 && at(c, ']')) return expected(kWhatEnd, c.pos + 1);
  if (c.values >= c.limits.max_values) {
    return error_at(JsonErrorKind::TooManyValues, c.pos, c.limits.max_values);
  }
  if (c.pos >= n) return expected(kWhatValue, c.pos);
  const char b = c.input[c.pos];
  if (b == '[' || b == '{') {
    if (c.containers.size() >= c.limits.max_depth) {
      return error_at(JsonErrorKind::TooDeep, c.pos, c.limits.max_depth);
    }
    return expected(kWhatEnd, c.pos + 1);
  }
  if (b == '"') {
    KORVAN_TRY(json_read_string_token(c));
    return expected(kWhatEnd, c.pos);
  }
  if (b == '-' || (b >= '0' && b <= '9')) {
    auto end = json_scan_number_token(c.input, c.pos);
    if (!end) return expected(end.error().what, end.error().offset);
    return expected(kWhatEnd, *end);
  }
  if (b == 't' || b == 'f' || b == 'n') {
    const std::string_view keyword = b == 't' ? "true" : (b == 'f' ? "false" : "null");
    KORVAN_TRY(json_match_keyword(c, keyword));
    return expected(kWhatEnd, c.pos);
  }
  return expected(kWhatValue, c.pos);
}

JsonPeekKind json_peek_value_kind(JsonCursor& c) {
  skip_ws(c);
  if (c.pos >= c.input.size()) return JsonPeekKind::None;
  const char b = c.input[c.pos];
  switch (b) {
    case 'n':
      return JsonPeekKind::Null;
    case 't':
      return JsonPeekKind::True;
    case 'f':
      return JsonPeekKind::False;
    case '"':
      return JsonPeekKind::String;
    case '[':
      return JsonPeekKind::Array;
    case '{':
      return JsonPeekKind::Object;
    default:
      if (b == '-' || (b >= '0' && b <= '9')) return JsonPeekKind::Number;
      return JsonPeekKind::None;
  }
}

[[nodiscard]] std::expected<bool, JsonError> json_next_array_element(JsonCursor& c) {
  if (c.containers.empty() || c.containers.back() != 0 || (c.state != 1 && c.state != 4)) {
    return expected(kWhatElement, c.pos);
  }
  skip_ws(c);
  if (at(c, ']')) {
    ++c.pos;
    c.containers.pop_back();
    c.state = 4;
    return false;
  }
  if (c.state == 4) {
    if (!at(c, ',')) return expected(kWhatArrayNext, c.pos);
    ++c.pos;
  }
  c.state = 0;
  return true;
}

[[nodiscard]] std::expected<JsonStringToken, JsonError> json_read_string_token(JsonCursor& c) {
  const std::string_view in = c.input;
  const size_t n = in.size();
  JsonStringToken token;
  token.offset = c.pos + 1;
  size_t p = c.pos + 1;
  for (;;) {
    auto found = json_escape_find_special(in.substr(p));
    p = found ? p + *found : n;
    if (p >= n) return expected(kWhatClosingQuote, n);
    const char b = in[p];
    if (b == '"') break;
    if (b != '\\') return error_at(JsonErrorKind::ControlCharacter, p);
    if (p + 1 >= n) return escape_error(JsonEscapeError::InputEnds, p);
    switch (in[p + 1]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        p += 2;
        break;
      case 'u': {
        auto digits = json_parse_hex4(in.substr(p + 2));
        if (!digits) return escape_error(digits.error().error, p + 2 + digits.error().offset);
        p += 6;
        break;
      }
      default:
        return escape_error(JsonEscapeError::BadEscape, p);
    }
    token.has_escapes = true;
  }
  token.content = in.substr(token.offset, p - token.offset);
  c.pos = p + 1;
  return token;
}

[[nodiscard]] std::expected<CowText, JsonError> json_finish_string_token(
    const JsonStringToken& token) {
  if (!token.has_escapes) return CowText::borrow(token.content);
  auto decoded = json_unescape(token.content);
  if (!decoded) return escape_error(decoded.error().error, token.offset + decoded.error().offset);
  return std::move(*decoded);
}

[[nodiscard]] std::expected<void, JsonError> json_match_keyword(JsonCursor& c,
                                                                std::string_view keyword) {
  if (c.input.substr(c.pos).starts_with(keyword)) {
    c.pos += keyword.size();
    return {};
  }
  const std::string_view what =
      keyword == "true" ? "`true`" : (keyword == "false" ? "`false`" : "`null`");
  return expected(what, c.pos);
}

[[nodiscard]] std::expected<void, JsonError> json_open_container(JsonCursor& c) {
  skip_ws(c);
  if (c.values >= c.limits.max_values) {
    return error_at(JsonErrorKind::TooManyValues, c.pos, c.limits.max_values);
  }
  if (!at(c, '[') && !at(c, '{')) return expected(kWhatValue, c.pos);
  if (c.containers.size() >= c.limits.max_depth) {
    return error_at(JsonErrorKind::TooDeep, c.pos, c.limits.max_depth);
  }
  const bool object = at(c, '{');
  c.containers.push_back(object ? 1 : 0);
  ++c.values;
  ++c.pos;
  c.state = object ? 2 : 1;
  return {};
}

[[nodiscard]] std::expected<std::optional<CowText>, JsonError> json_next_member_name(
    JsonCursor& c) {
  constexpr std::string_view kWhatMember = "an object member";
  if ((c.state != 2 && c.state != 3 && c.state != 4) || c.containers.empty() ||
      c.containers.back() != 1) {
    return expected(kWhatMember, c.pos);
  }
  skip_ws(c);
  auto close = [&]() {
    ++c.pos;
    c.containers.pop_back();
    c.state = 4;
  };
  if (c.state == 2 && at(c, '}')) {
    close();
    return std::nullopt;
  }
  if (c.state == 4) {
    if (at(c, '}')) {
      close();
      return std::nullopt;
    }
    if (!at(c, ',')) return expected(kWhatObjectNext, c.pos);
    ++c.pos;
    c.state = 3;
    skip_ws(c);
  }
  if (!at(c, '"')) return expected(kWhatName, c.pos);
  const auto token = KORVAN_TRY(json_read_string_token(c));
  skip_ws(c);
  if (!at(c, ':')) return expected(kWhatColon, c.pos);
  ++c.pos;
  c.state = 0;
  auto name = KORVAN_TRY(json_finish_string_token(token));
  return std::optional<CowText>(std::move(name));
}

[[nodiscard]] std::expected<std::optional<CowText>, JsonError> json_read_optional_string(
    JsonCursor& c) {
  if (json_peek_value_kind(c) != JsonPeekKind::String) {
    KORVAN_TRY(json_skip_value(c));
    return std::nullopt;
  }
  if (c.values >= c.limits.max_values) {
    return error_at(JsonErrorKind::TooManyValues, c.pos, c.limits.max_values);
  }
  const auto token = KORVAN_TRY(json_read_string_token(c));
  ++c.values;
  c.state = 4;
  auto text = KORVAN_TRY(decode_limited(c, token));
  return std::optional<CowText>(std::move(text));
}

bool json_name_set_insert(JsonNameSet& names, std::string name) {
  return !names.insert(std::move(name)).second;
}

}  // namespace korvan::lex
