#include "lex/binary/leb128.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan::lex {
namespace {

TEST(Leb128Test, Encodings) {
  struct Case {
    uint64_t value;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {0, {0x00}},
      {127, {0x7f}},
      {128, {0x80, 0x01}},
      {300, {0xac, 0x02}},
      {~uint64_t{0}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out = {0xee};
    leb128_push(out, c.value);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 1, out.end()), c.bytes) << c.value;
  }
  std::string text;
  leb128_push(text, 300);
  EXPECT_EQ(text, "\xac\x02");
}

}  // namespace
}  // namespace korvan::lex
