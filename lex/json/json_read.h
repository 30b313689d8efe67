// The JSON reader: RFC 8259 text (UTF-8 only) into a `JsonValue`, under explicit limits, with
// the first problem reported as a `JsonError` that carries a byte offset.
//
// The reader never recurses: the nesting of the document is a stack of container kinds inside a
// `JsonCursor`. The cursor's token primitives also serve streaming readers, which walk a large
// document reading some values whole and skipping others.
//
//   JsonLimits limits{.max_depth = 128};
//   auto doc = json_parse_str(R"(["a", 1.50, {"b": null}])", limits);
//   if (!doc) doc.error().to_string();   // "JSON byte 7: expected `,` or `]` in an array"
//
// Limits are exceeded when a count goes above them (a count equal to the limit passes);
// kJsonNoLimit means no limit.
#ifndef KORVAN_LEX_JSON_JSON_READ_H_
#define KORVAN_LEX_JSON_JSON_READ_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hash/flat_hash_map.h"
#include "lex/text/cow_text.h"
#include "lex/json/json_escape.h"
#include "lex/json/json_value.h"

namespace korvan::lex {

inline constexpr uint64_t kJsonNoLimit = UINT64_MAX;

struct JsonLimits {
  // Arrays and objects open at once (the top-level container counts as one).
  uint64_t max_depth = kJsonNoLimit;
  // Values in the document: every scalar, array and object (member names are not values).
  uint64_t max_values = kJsonNoLimit;
  // Bytes of one string value or member name after its escapes are decoded.
  uint64_t max_string_bytes = kJsonNoLimit;
  // Whether an object may not hold the same member name twice.
  bool refuse_repeated_names = false;
};

enum class JsonErrorKind : uint8_t {
  Expected = 0,          // "expected " and `what`
  ControlCharacter = 1,  // a byte 0x00-0x1F inside a string
  Escape = 2,            // a bad escape (`escape` says which)
  NotUtf8 = 3,
  TrailingData = 4,
  TooDeep = 5,        // max_depth exceeded (`limit`)
  TooManyValues = 6,  // max_values exceeded (`limit`)
  StringTooLong = 7,  // max_string_bytes exceeded (`limit`)
  RepeatedName = 8,
};

struct JsonError {
  JsonErrorKind kind = JsonErrorKind::Expected;
  JsonEscapeError escape = JsonEscapeError::InputEnds;
  std::string_view what;  // static text
  uint64_t limit = 0;
  uint64_t offset = 0;

  // The kind's message, e.g. "expected a JSON value".
  std::string message() const;
  // "JSON byte " + offset + ": " + message().
  std::string to_string() const;
};

// The reading state over one document. `containers` holds 0 for an array and 1 for an object per
// open container, innermost last. `state`: 0 a value is expected, 1 just after '[', 2 just after
// '{', 3 just after ',' in an object, 4 just after a complete value, 5 the document is complete.
struct JsonCursor {
  JsonCursor(std::string_view text, const JsonLimits& read_limits)
      : limits(read_limits), input(text) {}

  std::vector<uint8_t> containers;
  JsonLimits limits;
  std::string_view input;
  uint64_t pos = 0;
  uint64_t values = 0;
  uint8_t state = 0;
};

// The kinds answered by json_peek_value_kind.
enum class JsonPeekKind : uint8_t {
  Null = 0,
  True = 1,
  False = 2,
  Number = 3,
  String = 4,
  Array = 5,
  Object = 6,
  None = 255,
};

// The raw content of a string token (borrowed from the input), the offset of its first byte,
// and whether it holds escapes.
struct JsonStringToken {
  std::string_view content;
  uint64_t offset = 0;
  bool has_escapes = false;
};

// The member names of one open object.
using JsonNameSet = hash::FlatHashSet<std::string, hash::PlacementHash<std::string>>;

// Checks that the bytes are UTF-8, then reads one value and requires the end of the document.
[[nodiscard]] std::expected<JsonValue, JsonError> json_parse_bytes(std::string_view bytes,
                                                                   const JsonLimits& limits);
// As json_parse_bytes over text already known to be UTF-8.
[[nodiscard]] std::expected<JsonValue, JsonError> json_parse_str(std::string_view text,
                                                                 const JsonLimits& limits);

// Reads one complete value from state 0, leaving the cursor after it in state 4.
[[nodiscard]] std::expected<JsonValue, JsonError> json_read_value(JsonCursor& cursor);
// Consumes one value with the same checks, limits and counts, building nothing.
[[nodiscard]] std::expected<void, JsonError> json_skip_value(JsonCursor& cursor);
// One grammar step towards the end of the document: succeeds in state 4 at depth 0 when only
// white space follows (state 5), and in state 5.
[[nodiscard]] std::expected<void, JsonError> json_expect_end(JsonCursor& cursor);
// Skips white space and classifies the value that starts there by its first byte.
JsonPeekKind json_peek_value_kind(JsonCursor& cursor);
// In an array (state 1 or 4): true when an element follows (state 0), false after the closing
// bracket.
[[nodiscard]] std::expected<bool, JsonError> json_next_array_element(JsonCursor& cursor);
// At a '"': the token up to and past its closing quote.
[[nodiscard]] std::expected<JsonStringToken, JsonError> json_read_string_token(JsonCursor& cursor);
// The token's content with its escapes decoded (borrowed when it has none).
[[nodiscard]] std::expected<CowText, JsonError> json_finish_string_token(
    const JsonStringToken& token);
// Moves past `keyword` (true, false or null) when the input at the cursor begins with it.
[[nodiscard]] std::expected<void, JsonError> json_match_keyword(JsonCursor& cursor,
                                                                std::string_view keyword);
// The state-0 grammar step at `[` or `{`: the value and depth limits, the container pushed and
// counted, state 1 (array) or 2 (object).
[[nodiscard]] std::expected<void, JsonError> json_open_container(JsonCursor& cursor);
// In an object (state 2, 3 or 4): the next member's name, leaving the cursor before its value
// (state 0), or nothing after the object's closing brace (state 4). Names are neither counted,
// nor held to the string limit, nor checked for repetition.
[[nodiscard]] std::expected<std::optional<CowText>, JsonError> json_next_member_name(
    JsonCursor& cursor);
// In state 0: a string value (counted, state 4), or nothing after skipping any other value.
[[nodiscard]] std::expected<std::optional<CowText>, JsonError> json_read_optional_string(
    JsonCursor& cursor);

// Inserts a decoded member name; true when it was already present (the first copy is kept).
bool json_name_set_insert(JsonNameSet& names, std::string name);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_JSON_JSON_READ_H_
