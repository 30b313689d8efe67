#include "hash/blob_map.h"

namespace korvan::hash {

Sha256Digest blob_map_insert(BlobMap& map, std::string&& payload) {
  Sha256Digest key = sha256_digest(payload);
  map.try_emplace(key, std::move(payload));
  return key;
}

Sha256Digest blob_map_insert(BlobMap& map, std::string_view payload) {
  Sha256Digest key = sha256_digest(payload);
  if (!map.contains(key)) map.try_emplace(key, payload);
  return key;
}

std::optional<BlobMismatch> blob_map_verify(const BlobMap& map) {
  for (const auto& [key, payload] : map) {
    Sha256Digest actual = sha256_digest(payload);
    if (actual != key) return BlobMismatch{key, actual};
  }
  return std::nullopt;
}

}  // namespace korvan::hash
