// See projection_error.h.
#include "rdf-core/output/projection_error.h"

#include "lex/text/text_format.h"

namespace korvan::rdf_core {

std::string_view projection_error_kind_text(ProjectionErrorKind kind) {
  switch (kind) {
    case ProjectionErrorKind::kSourceRead:
      return "source-read";
    case ProjectionErrorKind::kConfiguration:
      return "configuration";
    case ProjectionErrorKind::kResourceLimit:
      return "resource-limit";
    case ProjectionErrorKind::kPackage:
      return "package";
    case ProjectionErrorKind::kTerm:
      return "term";
    case ProjectionErrorKind::kSyntax:
      return "syntax";
    case ProjectionErrorKind::kIntegrity:
      return "integrity";
  }
  return "integrity";
}

std::string ProjectionError::display() const {
  std::string out = lex::str_cat("projection ", projection_error_kind_text(kind), " error");
  if (location) lex::str_append(out, " at `", *location, "`");
  lex::str_append(out, ": ", message);
  return out;
}

ProjectionError projection_error_no_lpg_subject() {
  return {ProjectionErrorKind::kIntegrity, "RDF statement subject has no canonical LPG node", {}};
}

ProjectionError projection_error_no_lpg_object() {
  return {ProjectionErrorKind::kIntegrity, "RDF statement object has no canonical LPG node", {}};
}

ProjectionError projection_error_void_count_overflow() {
  return {ProjectionErrorKind::kResourceLimit, "VoID input record count overflow", {}};
}

}  // namespace korvan::rdf_core
