#include "rdf-core/dataset/empty_dataset.h"

#include <gtest/gtest.h>

namespace korvan::rdf_core {
namespace {

TEST(EmptyDataset, FreezesWithNothingInIt) {
  auto base = frozen_dataset_new_empty();
  ASSERT_TRUE(base.has_value()) << base.error();
  ASSERT_NE(*base, nullptr);
  EXPECT_EQ((*base)->term_count(), 0u);
  EXPECT_EQ((*base)->quad_count(), 0u);
  // Two new stores get independent bases.
  auto other = frozen_dataset_new_empty();
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(base->get(), other->get());
}

TEST(EmptyDataset, NewMutableStateIsEmpty) {
  auto state = mutable_dataset_new_empty();
  ASSERT_TRUE(state.has_value()) << state.error();
  EXPECT_EQ(state->base()->term_count(), 0u);
  EXPECT_EQ(state->base()->quad_count(), 0u);
  EXPECT_EQ(state->change_size(), (ChangeSize{0, 0}));
  EXPECT_TRUE(state->rows_in_insertion_order().empty());
}

}  // namespace
}  // namespace korvan::rdf_core
