// The names under which a governed call's limits and stops are shown: the kind, label and cause
// of a trip record, the names of the governed dimensions and their parsing, and the text forms
// of outcome objects.
//
//   trip_label(TrippedGovernor::admission(GovernorDimension::IntermediateCells, 10, 99));
//   // "cardinality-admission-refused"
//   outcome_repr("QueryOutcome", "complete", std::nullopt);  // "<QueryOutcome complete>"
//   parse_governor_dimension("answer-rows");                // GovernorDimension::AnswerRows
#ifndef KORVAN_LEX_TRIP_LABELS_H_
#define KORVAN_LEX_TRIP_LABELS_H_

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "lex/tripped_governor.h"

namespace korvan::lex {

inline constexpr size_t kGovernorDimensionCount = 8;

// In a limits record: a dimension the caller declined, and one metered without a ceiling the
// caller set (engaged at a ceiling no execution can reach).
inline constexpr uint64_t kCeilingDeclined = UINT64_MAX;
inline constexpr uint64_t kCeilingUnreachable = UINT64_MAX - 1;

// The dimensions in their fixed order.
std::array<GovernorDimension, kGovernorDimensionCount> governor_dimensions();

// The enumeration name of a dimension, as its debug rendering spells it: "Fuel", "AnswerRows",
// "IntermediateCells", "ScratchBytes", "RemoteRequests", "UdfDepth", "Pages", "Bytes".
std::string_view governor_dimension_debug_name(GovernorDimension dimension);

// The dimension named exactly (case-sensitively) by `name`, or the message "unknown resource
// dimension `{name}`; expected one of fuel, answer-rows, …, bytes".
[[nodiscard]] std::expected<GovernorDimension, std::string> parse_governor_dimension(
    std::string_view name);

// "budget", "stopped" or "refused".
std::string_view trip_kind_name(const TrippedGovernor& tripped);

// "fuel-exhausted" … "byte-budget-exceeded" for a budget, "fuel-admission-refused" …
// "byte-admission-refused" for a refusal, "cancelled" or "deadline-exceeded" for a stop.
std::string_view trip_label(const TrippedGovernor& tripped);

// "cancelled" or "deadline-exceeded" for a stop; nothing for the other kinds.
std::optional<std::string_view> trip_cause(const TrippedGovernor& tripped);

// "<{class_name} {state_word}>" without a trip, "<{class_name} tripped={label}>" with one.
std::string outcome_repr(std::string_view class_name, std::string_view state_word,
                         const std::optional<TrippedGovernor>& tripped);

// "<{class_name} {label}>", the text form of a trip record object.
std::string tripped_governor_repr(std::string_view class_name, const TrippedGovernor& tripped);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_TRIP_LABELS_H_
