#include "lex/binary/cbor_byte_string.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvan::lex {
namespace {

TEST(CborByteStringTest, TakesDefiniteLengthByteStrings) {
  struct Case {
    std::vector<uint8_t> input;
    std::optional<std::vector<uint8_t>> bytes;
    size_t left;  // bytes left in the cursor afterwards
  };
  const Case cases[] = {
      {{0x43, 'a', 'b', 'c'}, std::vector<uint8_t>{'a', 'b', 'c'}, 0},
      {{0x40, 0x01}, std::vector<uint8_t>{}, 1},
      {{0x58, 0x02, 'x', 'y', 'z'}, std::vector<uint8_t>{'x', 'y'}, 1},
      {{0x59, 0x00, 0x01, 'q'}, std::vector<uint8_t>{'q'}, 0},
      {{0x5a, 0x00, 0x00, 0x00, 0x01, 'q'}, std::vector<uint8_t>{'q'}, 0},
      {{0x5b, 0, 0, 0, 0, 0, 0, 0, 0x01, 'q'}, std::vector<uint8_t>{'q'}, 0},
      {{0x5f, 0x41, 'a', 0xff}, std::nullopt, 4},  // indefinite length
      {{0x5c}, std::nullopt, 1},                   // reserved
      {{0x60}, std::nullopt, 1},                   // a text string
      {{0x58}, std::nullopt, 1},                   // length field missing
      {{0x43, 'a', 'b'}, std::nullopt, 3},         // bytes missing
      {{0x5b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 'q'}, std::nullopt, 10},
      {{}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::span<const uint8_t> cursor(c.input);
    auto got = cbor_take_byte_string(cursor);
    ASSERT_EQ(got.has_value(), c.bytes.has_value());
    if (got) {
      EXPECT_EQ(std::vector<uint8_t>(got->begin(), got->end()), *c.bytes);
    }
    EXPECT_EQ(cursor.size(), c.left);
  }
}

}  // namespace
}  // namespace korvan::lex
