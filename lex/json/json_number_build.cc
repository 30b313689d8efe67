#include "lex/json/json_number_build.h"

#include "lex/text/text_format.h"

namespace korvan::lex {

JsonValue json_number_zero() { return JsonValue::number("0"); }

JsonValue json_number_from_u32(uint32_t value) {
  return JsonValue::number(u64_to_decimal_string(value));
}

JsonValue json_number_from_u64(uint64_t value) {
  return JsonValue::number(u64_to_decimal_string(value));
}

JsonValue json_number_from_i64(int64_t value) {
  std::string text;
  append_decimal(text, value);
  return JsonValue::number(std::move(text));
}

std::string u64_to_decimal_string(uint64_t value) {
  std::string text;
  append_decimal(text, value);
  return text;
}

}  // namespace korvan::lex
