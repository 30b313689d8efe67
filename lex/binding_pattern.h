// Binding patterns: which argument positions of a relation or function the caller must bind.
//
// A `BindingPattern` covers up to 64 positions as a 64-bit set (bit i set when position i is
// bound) and is written as a code of the letters "b" (bound) and "f" (free), one per position.
//
//   BindingPattern p = binding_pattern_parse("bfb");  // bound 0b101, arity 3
//   binding_pattern_to_code(p.bound, p.arity);        // "bfb"
//   p.at_least_as_bound_as(required);                 // same arity, superset of bound bits
#ifndef KORVAN_LEX_BINDING_PATTERN_H_
#define KORVAN_LEX_BINDING_PATTERN_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan::lex {

inline constexpr uint16_t kBindingPatternMaxArity = 64;

struct BindingPattern {
  uint64_t bound = 0;  // bit i set when position i is bound; bits at or above arity are zero
  uint16_t arity = 0;

  // True when this pattern has the same arity as `required` and binds every position it binds.
  bool at_least_as_bound_as(const BindingPattern& required) const {
    return arity == required.arity && (required.bound & ~bound) == 0;
  }
  bool operator==(const BindingPattern&) const = default;
};

// The code of a pattern: `arity` letters, "b" where the bit is set and "f" elsewhere.
std::string binding_pattern_to_code(uint64_t bound, uint16_t arity);

// The pattern of a code. Codes come only from declarations the program produced or validated, so
// a character other than "b" or "f", or more than 64 letters, is a broken invariant and throws
// `InternalFailure`.
BindingPattern binding_pattern_parse(std::string_view code);

// How a declaring side names a width it refuses:
// "<{width} positions, wider than the 64 a binding pattern carries>".
std::string binding_pattern_width_text(uint64_t width);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_BINDING_PATTERN_H_
