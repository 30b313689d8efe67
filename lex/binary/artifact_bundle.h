// Whole-bundle validation of an artifact bundle before it is used.
//
// A bundle gathers artifacts (a logical path, the SHA-256 digest of their bytes and a numeric
// id), a content store holding those bytes under their digests (`hash::BlobMap`), and per-unit
// manifests. `bundle_check` either passes or returns the first problem found; it never repairs.
//
//   if (auto problem = bundle_check(store, artifacts, manifests); !problem)
//   report(problem.error());
#ifndef KORVAN_LEX_BINARY_ARTIFACT_BUNDLE_H_
#define KORVAN_LEX_BINARY_ARTIFACT_BUNDLE_H_

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "hash/blob_map.h"
#include "hash/sha256.h"

namespace korvan::lex {

// What the check reads of an artifact; the bundle's own artifact records carry more.
struct BundleArtifactView {
  std::string_view path;
  hash::Sha256Digest blob;
  uint32_t id;
};

// What the check reads of a manifest: its unit IRI and its content, compared whole.
struct BundleManifestView {
  std::string_view unit_iri;
  std::string_view content;
};

struct BundleProblem {
  enum class Kind : uint8_t {
    BlobDigestMismatch = 0,
    DuplicatePath = 1,
    DuplicateId = 2,
    AbsolutePath = 3,
    Traversal = 4,
    ConflictingManifests = 5,
    MissingBlob = 6,
  };
  Kind kind;
  std::string text;                  // the path or unit IRI concerned
  uint32_t id = 0;                   // DuplicateId
  hash::Sha256Digest filed_under{};  // BlobDigestMismatch; the blob of MissingBlob
  hash::Sha256Digest actual{};       // BlobDigestMismatch

  bool operator==(const BundleProblem&) const = default;
  // The display of the problem, digests in lower-case hexadecimal.
  std::string message() const;
};

// Checks the content store (every entry filed under its own digest), then the artifacts in list
// order (not absolute, no ".." segment, unique path, unique id, blob present), then the manifests
// (no two different manifests for one unit IRI). Returns the first problem.
[[nodiscard]] std::expected<void, BundleProblem> bundle_check(
    const hash::BlobMap& store, std::span<const BundleArtifactView> artifacts,
    std::span<const BundleManifestView> manifests);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_BINARY_ARTIFACT_BUNDLE_H_
