#include "lex/binding_pattern.h"

#include <gtest/gtest.h>

#include "base/internal_failure.h"

namespace korvan::lex {
namespace {

TEST(BindingPatternTest, CodesRoundTrip) {
  struct Case {
    std::string code;
    uint64_t bound;
    uint16_t arity;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"bfb", 0b101, 3},
      {"ffff", 0, 4},
      {std::string(64, 'b'), ~uint64_t{0}, 64},
      {std::string(63, 'f') + "b", uint64_t{1} << 63, 64},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(binding_pattern_parse(c.code), (BindingPattern{c.bound, c.arity})) << c.code;
    EXPECT_EQ(binding_pattern_to_code(c.bound, c.arity), c.code);
  }
}

TEST(BindingPatternTest, MalformedCodesAreInternalFailures) {
  struct Case {
    std::string code;
    const char* sentence;
  };
  const Case cases[] = {
      {"bBf", "invalid binding-pattern code char 'B' in bBf"},
      {"b\xc3\xa9", "invalid binding-pattern code char '\xc3\xa9' in b\xc3\xa9"},
      {std::string(65, 'f'), "BindingPattern arity exceeds the 64 the u64 bitset carries"},
  };
  for (const Case& c : cases) {
    try {
      binding_pattern_parse(c.code);
      ADD_FAILURE() << c.code;
    } catch (const base::InternalFailure& e) {
      EXPECT_EQ(e.message(), c.sentence);
    }
  }
}

TEST(BindingPatternTest, BoundnessAndWidthText) {
  BindingPattern bb = binding_pattern_parse("bb");
  BindingPattern bf = binding_pattern_parse("bf");
  EXPECT_TRUE(bb.at_least_as_bound_as(bf));
  EXPECT_FALSE(bf.at_least_as_bound_as(bb));
  EXPECT_FALSE(bb.at_least_as_bound_as(binding_pattern_parse("b")));
  EXPECT_EQ(binding_pattern_width_text(70),
            "<70 positions, wider than the 64 a binding pattern carries>");
}

}  // namespace
}  // namespace korvan::lex
