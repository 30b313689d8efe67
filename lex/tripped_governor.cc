#include "lex/tripped_governor.h"

#include "lex/text/text_format.h"

namespace korvan::lex {

std::string_view governor_dimension_label(GovernorDimension dimension) {
  static constexpr std::string_view kLabels[] = {
      "fuel",  "answer-rows", "intermediate-cells", "scratch-bytes", "remote-requests", "udf-depth",
      "pages", "bytes"};
  return kLabels[static_cast<uint8_t>(dimension) & 7];
}

std::string tripped_governor_fmt(const TrippedGovernor& t) {
  switch (t.kind) {
    case TrippedGovernor::Kind::Budget:
      return str_cat(governor_dimension_label(t.dimension), " budget exceeded: consumed ",
                     t.consumed, ", limit ", t.limit);
    case TrippedGovernor::Kind::Interrupt:
      return t.deadline ? "deadline exceeded" : "cancelled";
    case TrippedGovernor::Kind::Admission:
      return str_cat(governor_dimension_label(t.dimension), " admission refused: estimated ",
                     t.estimate, ", limit ", t.limit);
  }
  return "cancelled";
}

}  // namespace korvan::lex
