#include "rdf-core/imports/recorded_binding.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvan::rdf_core {
namespace {

TEST(RecordedBindingTest, FindsTheFirstBindingOfExactlyThatName) {
  const std::vector<RecordedBinding> bindings = {
      {"property-function-registry", "one"},
      {"aggregate-registry", "two"},
      {"aggregate-registry", "three"},
  };
  EXPECT_EQ(recorded_binding_find(bindings, "property-function-registry"), "one");
  EXPECT_EQ(recorded_binding_find(bindings, "aggregate-registry"), "two");
  EXPECT_EQ(recorded_binding_find(bindings, "Aggregate-Registry"), std::nullopt);
  EXPECT_EQ(recorded_binding_find(bindings, "aggregate-registry "), std::nullopt);
  EXPECT_EQ(recorded_binding_find({}, "aggregate-registry"), std::nullopt);
}

}  // namespace
}  // namespace korvan::rdf_core
