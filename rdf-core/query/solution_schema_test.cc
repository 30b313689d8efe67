#include "rdf-core/query/solution_schema.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan::rdf_core {
namespace {

TEST(SchemaVarColumn, LinearAndIndexedSchemasGiveTheSameColumns) {
  for (size_t count : {size_t{8}, size_t{9}, size_t{20}}) {
    SolutionSchema schema;
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(schema_var_intern(schema, make_shared_text("v" + std::to_string(i))), i);
    }
    EXPECT_EQ(schema.index.empty(), count <= kSchemaLinearNames) << count;
    for (size_t i = 0; i < count; ++i) {
      // The schema's own text, and an equal text held elsewhere.
      EXPECT_EQ(schema_var_column(schema, schema.names[i]), i);
      EXPECT_EQ(schema_var_column(schema, make_shared_text("v" + std::to_string(i))), i);
    }
    EXPECT_EQ(schema_var_column(schema, make_shared_text("v")), std::nullopt);
    EXPECT_EQ(schema_var_intern(schema, make_shared_text("v0")), 0u);
    EXPECT_EQ(schema.names.size(), count);
  }
}

}  // namespace
}  // namespace korvan::rdf_core
