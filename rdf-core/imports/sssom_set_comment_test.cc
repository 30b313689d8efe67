#include "rdf-core/imports/sssom_set_comment.h"

#include <gtest/gtest.h>

#include <expected>
#include <string>

namespace korvan::rdf_core {
namespace {

using Answer = std::expected<bool, SssomSetCommentError>;

TEST(SssomSetCommentTest, Classify) {
  struct Case {
    std::string comment;
    Answer expected;
  };
  const Case cases[] = {
      {"# # source: x", true},
      {"#  # ", true},
      {"#\t#x", true},
      {"##", true},
      {"# source", false},
      {"#", false},
      {"#   ", false},
      {"# é #", false},
      {" # x", std::unexpected(SssomSetCommentError::kNotAComment)},
      {"", std::unexpected(SssomSetCommentError::kNotAComment)},
      {"# a\n", std::unexpected(SssomSetCommentError::kNotOneLine)},
      {"# a\rb", std::unexpected(SssomSetCommentError::kNotOneLine)},
      // The line-break test comes first.
      {"x\n", std::unexpected(SssomSetCommentError::kNotOneLine)},
  };
  for (const Case& c : cases) EXPECT_EQ(sssom_set_comment_classify(c.comment), c.expected);
}

TEST(SssomSetCommentTest, RefusalTexts) {
  EXPECT_EQ(sssom_set_comment_error_text(SssomSetCommentError::kNotAComment),
            "a raw SSSOM set comment must start with `#`");
  EXPECT_EQ(sssom_set_comment_error_text(SssomSetCommentError::kLeadingWithoutMarker),
            "a before-table SSSOM set comment must use the unambiguous `# #` provenance marker");
}

}  // namespace
}  // namespace korvan::rdf_core
