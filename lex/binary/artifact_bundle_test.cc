#include "lex/binary/artifact_bundle.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvan::lex {
namespace {

using Kind = BundleProblem::Kind;

struct Fixture {
  hash::BlobMap store;
  hash::Sha256Digest a = hash::blob_map_insert(store, std::string_view("alpha"));
  hash::Sha256Digest b = hash::blob_map_insert(store, std::string_view("beta"));
};

TEST(ArtifactBundleTest, EmptyAndValidBundlesPass) {
  EXPECT_TRUE(bundle_check({}, {}, {}));
  Fixture f;
  // Two artifacts may share a blob; the empty path is accepted once.
  std::vector<BundleArtifactView> artifacts = {{"x/a..", f.a, 1}, {"a/..b", f.a, 2}, {"", f.b, 3}};
  std::vector<BundleManifestView> manifests = {{"urn:u", "m"}, {"urn:u", "m"}, {"urn:v", "n"}};
  EXPECT_TRUE(bundle_check(f.store, artifacts, manifests));
}

TEST(ArtifactBundleTest, ArtifactProblemsInCheckOrder) {
  Fixture f;
  hash::Sha256Digest absent = hash::sha256_digest("absent");
  struct Case {
    std::vector<BundleArtifactView> artifacts;
    Kind kind;
    std::string message;
  };
  const Case cases[] = {
      {{{"/a/../b", f.a, 1}}, Kind::AbsolutePath, "absolute artifact path is not allowed: /a/../b"},
      {{{"a/../b", f.a, 1}},
       Kind::Traversal,
       "`..` traversal in artifact path is not allowed: a/../b"},
      {{{"..", f.a, 1}}, Kind::Traversal, "`..` traversal in artifact path is not allowed: .."},
      {{{"a/..", f.a, 1}}, Kind::Traversal, "`..` traversal in artifact path is not allowed: a/.."},
      {{{"p", f.a, 1}, {"p", f.b, 2}}, Kind::DuplicatePath, "duplicate logical artifact path: p"},
      {{{"", f.a, 1}, {"", f.b, 2}}, Kind::DuplicatePath, "duplicate logical artifact path: "},
      {{{"p", f.a, 7}, {"q", f.b, 7}}, Kind::DuplicateId, "duplicate artifact id: artifact#7"},
      {{{"p", absent, 1}},
       Kind::MissingBlob,
       "artifact p references blob " + hash::sha256_hex(absent) + " absent from the content store"},
  };
  for (const Case& c : cases) {
    auto r = bundle_check(f.store, c.artifacts, {});
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(ArtifactBundleTest, StoreAndManifestProblems) {
  Fixture f;
  f.store.find(f.b)->second = "altered";
  auto r = bundle_check(f.store, {}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "bundle blob digest mismatch: filed under " +
                                     hash::sha256_hex(f.b) + ", bytes hash to " +
                                     hash::sha256_hex(hash::sha256_digest("altered")));

  Fixture g;
  std::vector<BundleManifestView> manifests = {{"urn:u", "m"}, {"urn:v", "x"}, {"urn:u", "m2"}};
  r = bundle_check(g.store, {}, manifests);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "conflicting manifests for one unit IRI: urn:u");
}

}  // namespace
}  // namespace korvan::lex
