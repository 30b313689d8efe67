#include "bindings/python/py_store/load.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rdf-core/mutable_dataset_freeze.h"

namespace korvan::py {
namespace {

using rdf_core::MutableDatasetState;
using rdf_core::OwnedQuad;
using rdf_core::RdfTerm;

OwnedQuad quad(const char* s, const char* o) {
  return OwnedQuad{RdfTerm::iri(s), RdfTerm::iri("urn:x:p"), RdfTerm::iri(o), std::nullopt};
}

TEST(InsertAllOrNothing, InsertsEveryQuad) {
  MutableDatasetState state;
  std::vector<OwnedQuad> quads;
  quads.push_back(quad("urn:x:a", "urn:x:b"));
  quads.push_back(quad("urn:x:a", "urn:x:b"));
  quads.push_back(quad("urn:x:c", "urn:x:d"));
  ASSERT_TRUE(insert_all_or_nothing(state, quads));
  EXPECT_EQ(state.change_size(), (rdf_core::ChangeSize{2, 0}));
}

// A refusal after some inserts takes them all back, including a base quad that an earlier
// remove had suppressed and the load restored.
TEST(InsertAllOrNothing, RefusalLeavesTheEffectiveSetAsItWas) {
  MutableDatasetState state;
  ASSERT_TRUE(state.insert_quad(quad("urn:x:base", "urn:x:o")));
  ASSERT_TRUE(rdf_core::mutable_dataset_checkpoint(state));
  state.remove_quad(quad("urn:x:base", "urn:x:o"));
  ASSERT_TRUE(state.insert_quad(quad("urn:x:kept", "urn:x:o")));
  const rdf_core::ChangeSize before = state.change_size();

  std::vector<OwnedQuad> quads;
  quads.push_back(quad("urn:x:new", "urn:x:o"));
  quads.push_back(quad("urn:x:base", "urn:x:o"));
  quads.push_back(quad("urn:x:kept", "urn:x:o"));
  quads.push_back(quad("relative", "urn:x:o"));
  auto result = insert_all_or_nothing(state, quads);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "iri-relative-no-base");
  EXPECT_EQ(state.change_size(), before);
  EXPECT_FALSE(state.contains_quad(quad("urn:x:new", "urn:x:o")));
  EXPECT_FALSE(state.contains_quad(quad("urn:x:base", "urn:x:o")));
  EXPECT_TRUE(state.contains_quad(quad("urn:x:kept", "urn:x:o")));
}

}  // namespace
}  // namespace korvan::py
