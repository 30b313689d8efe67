// The errors of the packed container's section readers.
//
// `PackError` is the error of the succinct primitives (integer vectors, rank/select bit vectors,
// varints), of the triples section and of the side section; `PackDictError` is the error of the
// dictionary section, which adds IRI records that cannot enter the dataset. Both own their
// payloads, so an error outlives the bytes that were read. `SourceViewStage` names the stage at
// which the encoder found a term that does not export.
//
//   std::expected<IntVectorRef, PackError> v = IntVectorRef::from_bytes(bytes);
//   if (!v) return fail(pack_error_display(v.error()));
//     // "pack: truncated input: needed at least 12 bytes, found 7"
#ifndef KORVAN_RDF_CORE_PACK_PACK_ERROR_H_
#define KORVAN_RDF_CORE_PACK_PACK_ERROR_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "iri/iri_error.h"

namespace korvan::rdf_core {

struct PackError {
  enum class Kind : uint8_t { Truncated, Malformed };

  static PackError truncated(uint64_t needed, uint64_t found) {
    return PackError{Kind::Truncated, needed, found, {}};
  }
  static PackError malformed(std::string_view message) {
    return PackError{Kind::Malformed, 0, 0, message};
  }

  Kind kind;
  uint64_t needed = 0;       // Truncated: bytes the piece being read needs, from its start
  uint64_t found = 0;        // Truncated: bytes it has
  std::string_view message;  // Malformed: a static text

  friend bool operator==(const PackError&, const PackError&) = default;
};

// "pack: truncated input: needed at least {needed} bytes, found {found}" or
// "pack: malformed input: {message}".
std::string pack_error_display(const PackError& error);
// `Truncated { needed: 12, found: 7 }` or `Malformed("...")`.
std::string pack_error_debug(const PackError& error);

struct PackDictError {
  enum class Kind : uint8_t { Truncated, Malformed, IriRecord };

  static PackDictError truncated(uint64_t needed, uint64_t found) {
    return PackDictError{Kind::Truncated, needed, found, {}, {}, {}};
  }
  static PackDictError malformed(std::string_view message) {
    return PackDictError{Kind::Malformed, 0, 0, message, {}, {}};
  }
  static PackDictError iri_record(std::string text, iri::IriError error) {
    return PackDictError{Kind::IriRecord, 0, 0, {}, std::move(text), std::move(error)};
  }
  // The same kind and payload as a primitive's error (varints, the bucket-offset vector).
  static PackDictError from(const PackError& error) {
    return error.kind == PackError::Kind::Truncated ? truncated(error.needed, error.found)
                                                    : malformed(error.message);
  }

  Kind kind;
  uint64_t needed = 0;
  uint64_t found = 0;
  std::string_view message;  // Malformed: a static text
  std::string text;          // IriRecord: the record's text
  iri::IriError iri_error;   // IriRecord: why it is not an absolute IRI

  friend bool operator==(const PackDictError&, const PackDictError&) = default;
};

// "pack-dict: truncated input: needed at least {} bytes, found {}",
// "pack-dict: malformed input: {}" or "pack-dict: IRI record {quoted text} cannot enter the RDF
// IR [{code}]: {message}".
std::string pack_dict_error_display(const PackDictError& error);

enum class SourceViewStage : uint8_t { BeforeRows, AfterRows };

// "before rows" or "after rows".
std::string_view source_view_stage_display(SourceViewStage stage);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_PACK_PACK_ERROR_H_
