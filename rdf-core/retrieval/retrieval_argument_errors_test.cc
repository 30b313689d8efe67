#include "rdf-core/retrieval/retrieval_argument_errors.h"

#include <gtest/gtest.h>

namespace korvan::rdf_core {
namespace {

TEST(RetrievalArgumentErrors, Messages) {
  EXPECT_EQ(retrieval_fidelity_type_message("producers[0]", "recall"),
            "producers[0]: a fidelity's `recall` must be a str or None");
  EXPECT_EQ(retrieval_fidelity_empty_message("p", "recall"),
            "p: `fidelity` declares a degraded `recall` but supplies no evidence for it. A "
            "consumer carries this string into its answer verbatim, so an empty one reports a "
            "degraded stratum while saying nothing a reader can act on. State what the producer "
            "does not promise, or write None for this axis");
  EXPECT_EQ(retrieval_attestation_type_message("p", "k"),
            "p: an attestation's `k` must be a str or None");
  EXPECT_EQ(retrieval_guard_type_message("plan"),
            "plan: `guard` is (max_candidates, max_neighbours), two non-negative integers");
  EXPECT_EQ(retrieval_context_eval_message("ctx", "boom"), "ctx: boom");
  EXPECT_EQ(retrieval_statistics_type_message("selectivity"),
            "`statistics[\"selectivity\"]` must be a string");
  EXPECT_EQ(retrieval_statistics_type_message("a\"b\\c\n"),
            "`statistics[\"a\\\"b\\\\c\\n\"]` must be a string");
}

TEST(RetrievalArgumentErrors, NonWhiteSpace) {
  struct Case {
    const char* text;
    bool has;
  };
  const Case cases[] = {
      {"", false},
      {"   ", false},
      {"\t\n\v\f\r ", false},
      {"\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xAF\xE3\x80\x80",
       false},
      {" x ", true},
      {"\xE2\x80\x8B", true},  // U+200B ZERO WIDTH SPACE is not White_Space
      {"\xFF", true},
  };
  for (const Case& c : cases) EXPECT_EQ(text_has_non_white_space(c.text), c.has) << c.text;
}

}  // namespace
}  // namespace korvan::rdf_core
