// ProjectionError: the error record of the projection code (writers, packages, property-graph
// mapping), and the builders of the three projection errors whose texts are fixed.
//
// A projection error has a one-byte kind, an owned message and an optional location. Its display
// is "projection {kind} error", then " at `{location}`" when a location is present, then
// ": {message}".
//
//   ProjectionError e = projection_error_void_count_overflow();
//   e.display();  // "projection resource-limit error: VoID input record count overflow"
#ifndef KORVAN_RDF_CORE_OUTPUT_PROJECTION_ERROR_H_
#define KORVAN_RDF_CORE_OUTPUT_PROJECTION_ERROR_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvan::rdf_core {

enum class ProjectionErrorKind : uint8_t {
  kSourceRead = 0,
  kConfiguration = 1,
  kResourceLimit = 2,
  kPackage = 3,
  kTerm = 4,
  kSyntax = 5,
  kIntegrity = 6,
};

// "source-read", "configuration", "resource-limit", "package", "term", "syntax", "integrity".
std::string_view projection_error_kind_text(ProjectionErrorKind kind);

struct ProjectionError {
  ProjectionErrorKind kind = ProjectionErrorKind::kIntegrity;
  std::string message;
  std::optional<std::string> location;

  std::string display() const;
  friend bool operator==(const ProjectionError&, const ProjectionError&) = default;
};

// The property-graph mapping holds no canonical node for a statement's subject (integrity).
ProjectionError projection_error_no_lpg_subject();
// The property-graph mapping holds no canonical node for a statement's object (integrity).
ProjectionError projection_error_no_lpg_object();
// The projection driver's count of VoID input records overflowed (resource limit).
ProjectionError projection_error_void_count_overflow();

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_OUTPUT_PROJECTION_ERROR_H_
