// JSON numbers built from native integers: the canonical decimal text (no leading zeros, "-"
// before negatives, "0" for zero) as a `JsonValue` number.
//
//   json_number_from_i64(-42).number_text();   // "-42"
//   u64_to_decimal_string(18446744073709551615u);   // "18446744073709551615"
#ifndef KORVAN_LEX_JSON_JSON_NUMBER_BUILD_H_
#define KORVAN_LEX_JSON_JSON_NUMBER_BUILD_H_

#include <cstdint>
#include <string>

#include "lex/json/json_value.h"

namespace korvan::lex {

JsonValue json_number_zero();
JsonValue json_number_from_u32(uint32_t value);
JsonValue json_number_from_u64(uint64_t value);
JsonValue json_number_from_i64(int64_t value);
std::string u64_to_decimal_string(uint64_t value);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_JSON_JSON_NUMBER_BUILD_H_
