#include "rdf-core/pack/pack_container.h"

#include <cstring>

#include "base/internal_failure.h"
#include "base/try.h"
#include "lex/text/text_format.h"
#include "rdf-core/pack/internal/bytes.h"

namespace korvan::rdf_core {
namespace {

using pack_internal::load_u32;
using pack_internal::load_u64;

uint64_t align8(uint64_t v) {
  if (v > UINT64_MAX - 7) base::throw_internal_failure("an in-memory section's offset fits u64");
  return (v + 7) & ~uint64_t{7};
}

std::unexpected<PackContainerError> fail(PackContainerError error) {
  return std::unexpected(std::move(error));
}

}  // namespace

std::string pack_container_error_display(const PackContainerError& e) {
  using K = PackContainerError::Kind;
  switch (e.kind) {
    case K::BadMagic:
      return "pack-container: bad magic";
    case K::UnsupportedVersion:
      return lex::str_cat("pack-container: unsupported format version ", e.number);
    case K::Truncated:
      return "pack-container: truncated input";
    case K::Malformed:
      return lex::str_cat("pack-container: malformed input: ", e.message);
    case K::SectionDigestMismatch:
      return lex::str_cat("pack-container: section ", e.number,
                          " failed its SHA-256 integrity check");
    case K::Canonicalization:
      return "pack-container: canonicalization refused: " +
             canon_error_display(std::get<CanonError>(e.detail));
    case K::IdentityDigestMismatch:
      return lex::str_cat("pack-container: canonical-identity digest mismatch: header claims ",
                          hash::sha256_hex(e.header_digest), ", recomputed ",
                          hash::sha256_hex(e.recomputed_digest));
    case K::SourceViewNotReady:
      return lex::str_cat("pack-container: source view not ready ",
                          source_view_stage_display(e.stage), ": ", e.text);
    case K::Dict:
      return "pack-container: dict section: " +
             pack_dict_error_display(std::get<PackDictError>(e.detail));
    case K::Triples:
      return "pack-container: triples section: " +
             pack_error_display(std::get<PackError>(e.detail));
    case K::Side:
      break;
  }
  return "pack-container: side section: " + pack_error_display(std::get<PackError>(e.detail));
}

uint32_t pack_capabilities_to_bits(const RdfStoreCapabilities& c) {
  const bool fields[] = {c.named_graphs,     c.quoted_triples, c.reifiers, c.annotations,
                         c.source_locations, c.loss_records,   c.lookaside};
  uint32_t bits = 0;
  for (int i = 0; i < 7; ++i) bits |= uint32_t{fields[i]} << i;
  return bits;
}

RdfStoreCapabilities pack_capabilities_from_bits(uint32_t bits) {
  RdfStoreCapabilities c;
  bool* fields[] = {&c.named_graphs,     &c.quoted_triples, &c.reifiers, &c.annotations,
                    &c.source_locations, &c.loss_records,   &c.lookaside};
  for (int i = 0; i < 7; ++i) *fields[i] = (bits >> i) & 1;
  return c;
}

RdfStoreCapabilities pack_capabilities_recompute(const PackDict& dictionary,
                                                 const TriplesSection& triples,
                                                 const SideSection& side) {
  auto any_nonzero = [](const IntVectorRef& column) {
    for (uint64_t i = 0; i < column.count(); ++i) {
      if (column.get(i) != 0) return true;
    }
    return false;
  };
  RdfStoreCapabilities c;
  c.named_graphs = !triples.graph_index.empty() || any_nonzero(side.reifier_graph) ||
                   any_nonzero(side.annotation_graph);
  c.quoted_triples = dictionary.holds_triple_term();
  c.reifiers = side.reifier_rows() != 0;
  c.annotations = side.annotation_rows() != 0;
  return c;
}

std::vector<uint8_t> pack_container_write(uint64_t n_terms, const RdfStoreCapabilities& caps,
                                          const hash::Sha256Digest& identity_digest,
                                          std::span<const uint8_t> dictionary,
                                          std::span<const uint8_t> triples,
                                          std::span<const uint8_t> side) {
  const hash::Sha256Digest digests[] = {hash::sha256_digest(dictionary),
                                        hash::sha256_digest(triples), hash::sha256_digest(side)};
  const uint64_t triples_at = align8(kPackFirstSection + dictionary.size());
  const uint64_t offsets[] = {kPackFirstSection, triples_at, align8(triples_at + triples.size())};
  const std::span<const uint8_t> sections[] = {dictionary, triples, side};
  std::vector<uint8_t> out;
  out.reserve(offsets[2] + side.size());
  for (char c : kPackMagic) out.push_back(static_cast<uint8_t>(c));
  pack_internal::put_u32(out, kPackFormatVersion);
  pack_internal::put_u32(out, pack_capabilities_to_bits(caps));
  pack_internal::put_u64(out, n_terms);
  pack_internal::put_u32(out, 3);
  pack_internal::put_u32(out, 0);
  pack_internal::put_bytes(out, identity_digest);
  for (uint32_t k = 0; k < 3; ++k) {
    pack_internal::put_u32(out, k + 1);
    pack_internal::put_u64(out, offsets[k]);
    pack_internal::put_u64(out, sections[k].size());
    pack_internal::put_bytes(out, digests[k]);
  }
  for (uint32_t k = 0; k < 3; ++k) {
    out.resize(offsets[k], 0);
    pack_internal::put_bytes(out, sections[k]);
  }
  return out;
}

[[nodiscard]] std::expected<PackedContainer, PackContainerError> pack_container_parse(
    std::span<const uint8_t> bytes) {
  if (bytes.size() < kPackHeaderBytes) return fail(PackContainerError::truncated());
  if (std::memcmp(bytes.data(), kPackMagic.data(), 8) != 0) {
    return fail(PackContainerError::bad_magic());
  }
  const uint32_t version = load_u32(bytes.data() + 8);
  if (version != kPackFormatVersion) return fail(PackContainerError::unsupported_version(version));
  const uint32_t cap_bits = load_u32(bytes.data() + 12);
  const uint64_t n_terms = load_u64(bytes.data() + 16);
  const uint32_t section_count = load_u32(bytes.data() + 24);
  PackedContainer out;
  std::memcpy(out.identity_digest.data(), bytes.data() + 32, 32);
  if (section_count != 3) {
    return fail(PackContainerError::malformed("container: unexpected section count in header"));
  }
  if (bytes.size() < kPackDirectoryEnd) return fail(PackContainerError::truncated());
  std::span<const uint8_t> sections[3];
  for (uint32_t k = 1; k <= 3; ++k) {
    const uint8_t* entry = bytes.data() + kPackHeaderBytes + 52 * (k - 1);
    if (load_u32(entry) != k) {
      return fail(
          PackContainerError::malformed("container: section directory tag out of fixed order"));
    }
    const uint64_t offset = load_u64(entry + 4);
    const uint64_t length = load_u64(entry + 12);
    if (offset > UINT64_MAX - length) {
      return fail(PackContainerError::malformed("container: section span overflows"));
    }
    if (offset + length > bytes.size()) return fail(PackContainerError::truncated());
    sections[k - 1] = bytes.subspan(offset, length);
    if (hash::sha256_digest(sections[k - 1]) !=
        *reinterpret_cast<const hash::Sha256Digest*>(entry + 20)) {
      return fail(PackContainerError::section_digest_mismatch(k));
    }
  }
  out.dictionary = KORVAN_TRY_MAP(pack_dict_section_parse(sections[0]), PackContainerError::dict);
  out.triples =
      KORVAN_TRY_MAP(pack_triples_section_parse(sections[1]), PackContainerError::triples);
  KORVAN_TRY_MAP(pack_triples_check_ids(out.triples, out.dictionary.term_count()),
                 PackContainerError::triples);
  out.side = KORVAN_TRY_MAP(pack_side_section_parse(sections[2]), PackContainerError::side);
  KORVAN_TRY_MAP(pack_side_check_ids(out.side, out.dictionary), PackContainerError::side);
  const RdfStoreCapabilities recomputed =
      pack_capabilities_recompute(out.dictionary, out.triples, out.side);
  out.capabilities = pack_capabilities_from_bits(cap_bits);
  if (out.capabilities != recomputed) {
    return fail(PackContainerError::malformed(
        "container: header capability flags disagree with the recomputed capabilities"));
  }
  if (n_terms != out.dictionary.term_count()) {
    return fail(PackContainerError::malformed(
        "container: header n_terms disagrees with the decoded dictionary"));
  }
  return out;
}

}  // namespace korvan::rdf_core
