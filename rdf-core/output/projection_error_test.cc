#include "rdf-core/output/projection_error.h"

#include <gtest/gtest.h>

namespace korvan::rdf_core {
namespace {

TEST(ProjectionError, FixedErrors) {
  struct Case {
    ProjectionError error;
    uint8_t kind;
    const char* message;
    size_t length;
  };
  const Case cases[] = {
      {projection_error_no_lpg_subject(), 6, "RDF statement subject has no canonical LPG node", 47},
      {projection_error_no_lpg_object(), 6, "RDF statement object has no canonical LPG node", 46},
      {projection_error_void_count_overflow(), 2, "VoID input record count overflow", 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<uint8_t>(c.error.kind), c.kind);
    EXPECT_EQ(c.error.message, c.message);
    EXPECT_EQ(c.error.message.size(), c.length);
    EXPECT_FALSE(c.error.location.has_value());
  }
}

TEST(ProjectionError, Display) {
  EXPECT_EQ(projection_error_void_count_overflow().display(),
            "projection resource-limit error: VoID input record count overflow");
  ProjectionError located{ProjectionErrorKind::kConfiguration, "bad", "a/b"};
  EXPECT_EQ(located.display(), "projection configuration error at `a/b`: bad");
}

}  // namespace
}  // namespace korvan::rdf_core
