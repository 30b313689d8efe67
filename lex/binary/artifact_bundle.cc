#include "lex/binary/artifact_bundle.h"

#include "hash/flat_hash_map.h"
#include "lex/text/text_format.h"

namespace korvan::lex {
namespace {

bool has_parent_segment(std::string_view path) {
  for (size_t start = 0;;) {
    size_t slash = path.find('/', start);
    std::string_view segment = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

std::unexpected<BundleProblem> problem(BundleProblem::Kind kind, std::string_view text) {
  return std::unexpected(BundleProblem{kind, std::string(text)});
}

}  // namespace

std::string BundleProblem::message() const {
  switch (kind) {
    case Kind::BlobDigestMismatch:
      return str_cat("bundle blob digest mismatch: filed under ", hash::sha256_hex(filed_under),
                     ", bytes hash to ", hash::sha256_hex(actual));
    case Kind::DuplicatePath:
      return str_cat("duplicate logical artifact path: ", text);
    case Kind::DuplicateId:
      return str_cat("duplicate artifact id: artifact#", id);
    case Kind::AbsolutePath:
      return str_cat("absolute artifact path is not allowed: ", text);
    case Kind::Traversal:
      return str_cat("`..` traversal in artifact path is not allowed: ", text);
    case Kind::ConflictingManifests:
      return str_cat("conflicting manifests for one unit IRI: ", text);
    case Kind::MissingBlob:
      return str_cat("artifact ", text, " references blob ", hash::sha256_hex(filed_under),
                     " absent from the content store");
  }
  return {};
}

[[nodiscard]] std::expected<void, BundleProblem> bundle_check(
    const hash::BlobMap& store, std::span<const BundleArtifactView> artifacts,
    std::span<const BundleManifestView> manifests) {
  using Kind = BundleProblem::Kind;
  if (auto mismatch = hash::blob_map_verify(store)) {
    BundleProblem p{Kind::BlobDigestMismatch, {}};
    p.filed_under = mismatch->filed_under;
    p.actual = mismatch->actual;
    return std::unexpected(std::move(p));
  }
  hash::FlatHashSet<std::string_view, hash::PlacementHash<std::string_view>> paths;
  hash::FlatHashSet<uint32_t, hash::PlacementHash<uint32_t>> ids;
  paths.reserve(artifacts.size());
  ids.reserve(artifacts.size());
  for (const BundleArtifactView& a : artifacts) {
    if (a.path.starts_with('/')) return problem(Kind::AbsolutePath, a.path);
    if (has_parent_segment(a.path)) return problem(Kind::Traversal, a.path);
    if (!paths.insert(a.path).second) return problem(Kind::DuplicatePath, a.path);
    if (!ids.insert(a.id).second) {
      BundleProblem p{Kind::DuplicateId, {}};
      p.id = a.id;
      return std::unexpected(std::move(p));
    }
    if (!store.contains(a.blob)) {
      BundleProblem p{Kind::MissingBlob, std::string(a.path)};
      p.filed_under = a.blob;
      return std::unexpected(std::move(p));
    }
  }
  hash::FlatHashMap<std::string_view, std::string_view, hash::PlacementHash<std::string_view>>
      first_manifest;
  for (const BundleManifestView& m : manifests) {
    auto [it, inserted] = first_manifest.try_emplace(m.unit_iri, m.content);
    if (!inserted && it->second != m.content) {
      return problem(Kind::ConflictingManifests, m.unit_iri);
    }
  }
  return {};
}

}  // namespace korvan::lex
