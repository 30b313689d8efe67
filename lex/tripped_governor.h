// Why a governed call stopped: the record handed back to callers, and its message.
//
//   TrippedGovernor t = TrippedGovernor::budget(GovernorDimension::AnswerRows, 10, 11);
//   tripped_governor_fmt(t);  // "answer-rows budget exceeded: consumed 11, limit 10"
#ifndef KORVAN_LEX_TRIPPED_GOVERNOR_H_
#define KORVAN_LEX_TRIPPED_GOVERNOR_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan::lex {

// The governed dimensions, in order, with the labels of `governor_dimension_label`.
enum class GovernorDimension : uint8_t {
  Fuel = 0,
  AnswerRows = 1,
  IntermediateCells = 2,
  ScratchBytes = 3,
  RemoteRequests = 4,
  UdfDepth = 5,
  Pages = 6,
  Bytes = 7,
};

// "fuel", "answer-rows", "intermediate-cells", "scratch-bytes", "remote-requests", "udf-depth",
// "pages", "bytes".
std::string_view governor_dimension_label(GovernorDimension dimension);

struct TrippedGovernor {
  enum class Kind : uint8_t { Budget = 0, Interrupt = 1, Admission = 2 };

  Kind kind = Kind::Budget;
  GovernorDimension dimension = GovernorDimension::Fuel;  // budget and admission
  uint64_t limit = 0;                                     // budget and admission
  uint64_t consumed = 0;                                  // budget
  uint64_t estimate = 0;                                  // admission
  bool deadline = false;  // interrupt: true for a deadline, false for a cancellation

  static TrippedGovernor budget(GovernorDimension d, uint64_t limit, uint64_t consumed) {
    return {Kind::Budget, d, limit, consumed, 0, false};
  }
  static TrippedGovernor interrupt(bool deadline) {
    return {Kind::Interrupt, GovernorDimension::Fuel, 0, 0, 0, deadline};
  }
  static TrippedGovernor admission(GovernorDimension d, uint64_t limit, uint64_t estimate) {
    return {Kind::Admission, d, limit, 0, estimate, false};
  }
  bool operator==(const TrippedGovernor&) const = default;
};

// "{dimension} budget exceeded: consumed {consumed}, limit {limit}"; "deadline exceeded" or
// "cancelled"; "{dimension} admission refused: estimated {estimate}, limit {limit}".
std::string tripped_governor_fmt(const TrippedGovernor& tripped);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_TRIPPED_GOVERNOR_H_
