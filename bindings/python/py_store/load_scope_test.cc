#include "bindings/python/py_store/load_scope.h"

#include <gtest/gtest.h>

namespace korvan::py {
namespace {

TEST(LoadScopeCounter, DrawsFromOneUpward) {
  LoadScopeCounter counter;
  EXPECT_EQ(counter.draw(), 1u);
  EXPECT_EQ(counter.draw(), 2u);
}

TEST(LoadScopeCounter, RefusesAfterTheLastScopeInsteadOfWrapping) {
  LoadScopeCounter counter(4294967295u);
  EXPECT_EQ(counter.draw(), 4294967295u);
  EXPECT_EQ(counter.draw(), std::nullopt);
  EXPECT_EQ(counter.draw(), std::nullopt);
}

}  // namespace
}  // namespace korvan::py
