// Payloads stored under their SHA-256 digest, one copy per distinct payload.
//
// An export that meets the same payload many times keeps it once: `blob_map_insert` files a
// payload under its digest unless that digest is already present. `blob_map_verify` recomputes
// every payload's digest and reports the first entry whose key no longer matches.
//
//   korvan::hash::BlobMap store;
//   korvan::hash::Sha256Digest key = korvan::hash::blob_map_insert(store, bytes);
#ifndef KORVAN_HASH_BLOB_MAP_H_
#define KORVAN_HASH_BLOB_MAP_H_

#include <optional>
#include <string>
#include <string_view>

#include "hash/flat_hash_map.h"
#include "hash/sha256.h"

namespace korvan::hash {

// Keys hash as a 32-byte array (the count 32, then the bytes), compared whole.
using BlobMap = FlatHashMap<Sha256Digest, std::string>;

// Files `payload` under its digest, unless the digest is already present (the new payload is
// then dropped and the map is unchanged). Returns the digest.
Sha256Digest blob_map_insert(BlobMap& map, std::string&& payload);
Sha256Digest blob_map_insert(BlobMap& map, std::string_view payload);

// A stored payload whose bytes do not hash to the digest it is filed under.
struct BlobMismatch {
  Sha256Digest filed_under;
  Sha256Digest actual;
  bool operator==(const BlobMismatch&) const = default;
};

// Recomputes each payload's digest, in the map's iteration order, and returns the first
// mismatch, or nothing when every entry is filed under its own digest.
std::optional<BlobMismatch> blob_map_verify(const BlobMap& map);

}  // namespace korvan::hash

#endif  // KORVAN_HASH_BLOB_MAP_H_
