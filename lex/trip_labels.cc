#include "lex/trip_labels.h"

namespace korvan::lex {

namespace {

constexpr std::string_view kDebugNames[kGovernorDimensionCount] = {
    "Fuel",  "AnswerRows", "IntermediateCells", "ScratchBytes", "RemoteRequests", "UdfDepth",
    "Pages", "Bytes",
};

constexpr std::string_view kBudgetLabels[kGovernorDimensionCount] = {
    "fuel-exhausted",   "answer-cap-exhausted", "cardinality-exhausted", "scratch-exhausted",
    "remote-exhausted", "udf-depth-exhausted",  "page-budget-exceeded",  "byte-budget-exceeded",
};

constexpr std::string_view kRefusedLabels[kGovernorDimensionCount] = {
    "fuel-admission-refused",    "answer-cap-admission-refused", "cardinality-admission-refused",
    "scratch-admission-refused", "remote-admission-refused",     "udf-depth-admission-refused",
    "page-admission-refused",    "byte-admission-refused",
};

size_t index_of(GovernorDimension dimension) {
  const auto index = static_cast<size_t>(dimension);
  return index < kGovernorDimensionCount ? index : 0;
}

}  // namespace

std::array<GovernorDimension, kGovernorDimensionCount> governor_dimensions() {
  std::array<GovernorDimension, kGovernorDimensionCount> out{};
  for (size_t i = 0; i < kGovernorDimensionCount; ++i) out[i] = static_cast<GovernorDimension>(i);
  return out;
}

std::string_view governor_dimension_debug_name(GovernorDimension dimension) {
  return kDebugNames[index_of(dimension)];
}

[[nodiscard]] std::expected<GovernorDimension, std::string> parse_governor_dimension(
    std::string_view name) {
  std::string names;
  for (GovernorDimension dimension : governor_dimensions()) {
    if (governor_dimension_label(dimension) == name) return dimension;
    if (!names.empty()) names += ", ";
    names += governor_dimension_label(dimension);
  }
  return std::unexpected("unknown resource dimension `" + std::string(name) +
                         "`; expected one of " + names);
}

std::string_view trip_kind_name(const TrippedGovernor& tripped) {
  switch (tripped.kind) {
    case TrippedGovernor::Kind::Budget:
      return "budget";
    case TrippedGovernor::Kind::Interrupt:
      return "stopped";
    case TrippedGovernor::Kind::Admission:
      return "refused";
  }
  return "budget";
}

std::string_view trip_label(const TrippedGovernor& tripped) {
  switch (tripped.kind) {
    case TrippedGovernor::Kind::Budget:
      return kBudgetLabels[index_of(tripped.dimension)];
    case TrippedGovernor::Kind::Interrupt:
      return tripped.deadline ? "deadline-exceeded" : "cancelled";
    case TrippedGovernor::Kind::Admission:
      return kRefusedLabels[index_of(tripped.dimension)];
  }
  return kBudgetLabels[0];
}

std::optional<std::string_view> trip_cause(const TrippedGovernor& tripped) {
  if (tripped.kind != TrippedGovernor::Kind::Interrupt) return std::nullopt;
  return trip_label(tripped);
}

std::string outcome_repr(std::string_view class_name, std::string_view state_word,
                         const std::optional<TrippedGovernor>& tripped) {
  std::string out = "<" + std::string(class_name);
  if (tripped) {
    out += " tripped=";
    out += trip_label(*tripped);
  } else {
    out += " ";
    out += state_word;
  }
  return out + ">";
}

std::string tripped_governor_repr(std::string_view class_name, const TrippedGovernor& tripped) {
  return "<" + std::string(class_name) + " " + std::string(trip_label(tripped)) + ">";
}

}  // namespace korvan::lex
