#include "lex/trip_labels.h"

#include <gtest/gtest.h>

namespace korvan::lex {
namespace {

using D = GovernorDimension;

TEST(TripLabels, KindLabelAndCause) {
  struct Case {
    TrippedGovernor tripped;
    std::string_view kind;
    std::string_view label;
    std::optional<std::string_view> cause;
  } cases[] = {
      {TrippedGovernor::budget(D::Fuel, 10, 11), "budget", "fuel-exhausted", std::nullopt},
      {TrippedGovernor::budget(D::AnswerRows, 1, 2), "budget", "answer-cap-exhausted",
       std::nullopt},
      {TrippedGovernor::budget(D::Pages, 1, 2), "budget", "page-budget-exceeded", std::nullopt},
      {TrippedGovernor::budget(D::Bytes, 1, 2), "budget", "byte-budget-exceeded", std::nullopt},
      {TrippedGovernor::admission(D::IntermediateCells, 10, 99), "refused",
       "cardinality-admission-refused", std::nullopt},
      {TrippedGovernor::admission(D::Fuel, 10, 99), "refused", "fuel-admission-refused",
       std::nullopt},
      {TrippedGovernor::interrupt(false), "stopped", "cancelled", "cancelled"},
      {TrippedGovernor::interrupt(true), "stopped", "deadline-exceeded", "deadline-exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(trip_kind_name(c.tripped), c.kind);
    EXPECT_EQ(trip_label(c.tripped), c.label);
    EXPECT_EQ(trip_cause(c.tripped), c.cause);
  }
}

TEST(TripLabels, DimensionNames) {
  std::string labels;
  std::string debug;
  for (GovernorDimension d : governor_dimensions()) {
    labels += std::string(governor_dimension_label(d)) + " ";
    debug += std::string(governor_dimension_debug_name(d)) + " ";
    EXPECT_EQ(parse_governor_dimension(governor_dimension_label(d)), d);
  }
  EXPECT_EQ(labels,
            "fuel answer-rows intermediate-cells scratch-bytes remote-requests udf-depth pages "
            "bytes ");
  EXPECT_EQ(debug,
            "Fuel AnswerRows IntermediateCells ScratchBytes RemoteRequests UdfDepth Pages Bytes ");
  for (std::string_view wrong : {"Fuel", "answer_rows", "", "fuel "}) {
    EXPECT_EQ(parse_governor_dimension(wrong).error(),
              "unknown resource dimension `" + std::string(wrong) +
                  "`; expected one of fuel, answer-rows, intermediate-cells, scratch-bytes, "
                  "remote-requests, udf-depth, pages, bytes");
  }
}

TEST(TripLabels, OutcomeTexts) {
  EXPECT_EQ(outcome_repr("QueryOutcome", "complete", std::nullopt), "<QueryOutcome complete>");
  EXPECT_EQ(outcome_repr("UpdateOutcome", "applied", std::nullopt), "<UpdateOutcome applied>");
  EXPECT_EQ(outcome_repr("QueryOutcome", "complete", TrippedGovernor::interrupt(true)),
            "<QueryOutcome tripped=deadline-exceeded>");
  EXPECT_EQ(tripped_governor_repr("TrippedGovernor", TrippedGovernor::budget(D::Fuel, 1, 2)),
            "<TrippedGovernor fuel-exhausted>");
}

}  // namespace
}  // namespace korvan::lex
