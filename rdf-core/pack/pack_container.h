// The packed dataset container "KORVPCK1": the self-checking byte form of a frozen dataset.
//
// A 64-byte header (magic, version, capability flags, term count, section count, the SHA-256 of
// the dataset's canonical N-Quads), a directory of three entries (tag, offset, length, SHA-256
// of the section) and the three sections: the term dictionary (pack_dict.h), the triples
// (triples_section.h) and the side tables (side_section.h), each 8-byte aligned after the first
// at byte 224.
//
//   std::vector<uint8_t> bytes = pack_container_write(n, caps, digest, dict, triples, side);
//   std::expected<PackedContainer, PackContainerError> c = pack_container_parse(bytes);
//   if (!c) return fail(pack_container_error_display(c.error()));
//
// `pack_container_parse` checks the frame in a fixed order, then reads each section with every
// check its reader makes, then checks the ids of the triples and side sections against the
// dictionary, the capability flags and the term count. Any byte string gives either a
// container or an error; a parsed container borrows the bytes it was read from (the dictionary
// is copied out, the other sections are read in place).
#ifndef KORVAN_RDF_CORE_PACK_PACK_CONTAINER_H_
#define KORVAN_RDF_CORE_PACK_PACK_CONTAINER_H_

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "hash/sha256.h"
#include "rdf-core/canon/canon_error.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/pack/pack_dict.h"
#include "rdf-core/pack/pack_error.h"
#include "rdf-core/pack/side_section.h"
#include "rdf-core/pack/triples_section.h"

namespace korvan::rdf_core {

inline constexpr std::string_view kPackMagic = "KORVPCK1";
inline constexpr uint32_t kPackFormatVersion = 1;
inline constexpr uint64_t kPackHeaderBytes = 64;
inline constexpr uint64_t kPackDirectoryEnd = 220;
inline constexpr uint64_t kPackFirstSection = 224;

struct PackedContainer {
  PackDict dictionary;
  TriplesSection triples;
  SideSection side;
  hash::Sha256Digest identity_digest{};
  RdfStoreCapabilities capabilities;
};

struct PackContainerError {
  enum class Kind : uint8_t {
    BadMagic,
    UnsupportedVersion,
    Truncated,
    Malformed,
    SectionDigestMismatch,
    Canonicalization,
    IdentityDigestMismatch,
    SourceViewNotReady,
    Dict,
    Triples,
    Side,
  };

  static PackContainerError bad_magic() { return of(Kind::BadMagic); }
  static PackContainerError unsupported_version(uint32_t v) {
    PackContainerError e = of(Kind::UnsupportedVersion);
    e.number = v;
    return e;
  }
  static PackContainerError truncated() { return of(Kind::Truncated); }
  static PackContainerError malformed(std::string_view message) {
    PackContainerError e = of(Kind::Malformed);
    e.message = message;
    return e;
  }
  static PackContainerError section_digest_mismatch(uint32_t entry) {
    PackContainerError e = of(Kind::SectionDigestMismatch);
    e.number = entry;
    return e;
  }
  static PackContainerError canonicalization(CanonError error) {
    PackContainerError e = of(Kind::Canonicalization);
    e.detail = std::move(error);
    return e;
  }
  static PackContainerError identity_digest_mismatch(const hash::Sha256Digest& header,
                                                     const hash::Sha256Digest& recomputed) {
    PackContainerError e = of(Kind::IdentityDigestMismatch);
    e.header_digest = header;
    e.recomputed_digest = recomputed;
    return e;
  }
  static PackContainerError source_view_not_ready(SourceViewStage stage, std::string message) {
    PackContainerError e = of(Kind::SourceViewNotReady);
    e.stage = stage;
    e.text = std::move(message);
    return e;
  }
  static PackContainerError dict(PackDictError error) {
    PackContainerError e = of(Kind::Dict);
    e.detail = std::move(error);
    return e;
  }
  static PackContainerError triples(PackError error) {
    PackContainerError e = of(Kind::Triples);
    e.detail = error;
    return e;
  }
  static PackContainerError side(PackError error) {
    PackContainerError e = of(Kind::Side);
    e.detail = error;
    return e;
  }

  static PackContainerError of(Kind kind) {
    PackContainerError e;
    e.kind = kind;
    return e;
  }

  Kind kind = Kind::Truncated;
  uint32_t number = 0;       // UnsupportedVersion: the version; SectionDigestMismatch: 1-3
  std::string_view message;  // Malformed: a static text
  SourceViewStage stage = SourceViewStage::AfterRows;
  std::string text;  // SourceViewNotReady
  hash::Sha256Digest header_digest{};
  hash::Sha256Digest recomputed_digest{};
  std::variant<std::monostate, CanonError, PackDictError, PackError> detail;
};

// The message of the error, "pack-container: ..." (see the format's messages).
std::string pack_container_error_display(const PackContainerError& error);

// The container bytes; one allocation of the exact size. Computes the section digests.
std::vector<uint8_t> pack_container_write(uint64_t n_terms, const RdfStoreCapabilities& caps,
                                          const hash::Sha256Digest& identity_digest,
                                          std::span<const uint8_t> dictionary,
                                          std::span<const uint8_t> triples,
                                          std::span<const uint8_t> side);

[[nodiscard]] std::expected<PackedContainer, PackContainerError> pack_container_parse(
    std::span<const uint8_t> bytes);

// The capabilities the three decoded sections imply (the last three always false).
RdfStoreCapabilities pack_capabilities_recompute(const PackDict& dictionary,
                                                 const TriplesSection& triples,
                                                 const SideSection& side);
// Header bit i is field i of the capability record (bits 0-6).
RdfStoreCapabilities pack_capabilities_from_bits(uint32_t bits);
uint32_t pack_capabilities_to_bits(const RdfStoreCapabilities& caps);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_PACK_PACK_CONTAINER_H_
