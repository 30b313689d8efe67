#include "rdf-core/canon/canon_error.h"

#include "lex/text/text_format.h"

namespace korvan::rdf_core {

std::string_view quad_position_name(QuadPosition position) {
  switch (position) {
    case QuadPosition::Subject:
      return "subject";
    case QuadPosition::Predicate:
      return "predicate";
    case QuadPosition::Object:
      return "object";
    case QuadPosition::Graph:
      return "graph";
  }
  return "graph";
}

std::string canon_error_display(const CanonError& error) {
  std::string out;
  switch (error.kind) {
    case CanonError::Kind::CallBudgetExceeded:
      out = "RDFC-1.0 canonicalization exceeded its call budget (";
      lex::append_decimal(out, kCanonCallBudget);
      out += ") on a pathologically symmetric blank graph (";
      lex::append_decimal(out, error.blank_count);
      out +=
          " blanks); the input is adversarial and cannot be canonicalized deterministically "
          "within bounds";
      break;
    case CanonError::Kind::ReservedIri:
      out = "the dataset carries the reserved IRI <";
      out += error.text;
      out += "> in the ";
      out += quad_position_name(error.position);
      out += " position; <urn:korvan:rdfc:\u2026> is reserved by canonicalization profile ";
      out += kCanonProfileId;
      out += " v";
      lex::append_decimal(out, static_cast<uint64_t>(kCanonProfileVersion));
      out += " for the RDF 1.2 overlay and cannot appear in an input dataset";
      break;
    case CanonError::Kind::DatasetRead:
      out = "dataset read failed: ";
      out += error.text;
      break;
  }
  return out;
}

}  // namespace korvan::rdf_core
