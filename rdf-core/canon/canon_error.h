// The refusals of RDFC-1.0 canonicalization and their messages.
//
// Canonicalization refuses three things, each as a value and never by ending the process: a
// labelling that runs out of its call budget (a pathologically symmetric blank-node graph), an
// input that already uses the overlay's reserved vocabulary, and a dataset that its caller could
// not read. `canon_error_display` gives the one-line message that every surface shows (the
// Python `ValueError`, the packed container's "canonicalization refused" error, the reasoners'
// refusals).
//
//   std::expected<CanonOutput, CanonError> out = try_canonicalize(*dataset);
//   if (!out) return fail(canon_error_display(out.error()));
#ifndef KORVAN_RDF_CORE_CANON_CANON_ERROR_H_
#define KORVAN_RDF_CORE_CANON_CANON_ERROR_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan::rdf_core {

// The units of n-degree work one canonicalization may spend (one million, not 2^20).
inline constexpr uint64_t kCanonCallBudget = 1000000;

// The profile that owns the reserved vocabulary, as the refusal names it.
inline constexpr std::string_view kCanonProfileId = "korvan-rdfc12";
inline constexpr uint32_t kCanonProfileVersion = 2;

// A position of a statement: subject 0, predicate 1, object 2, graph 3.
enum class QuadPosition : uint8_t { Subject = 0, Predicate = 1, Object = 2, Graph = 3 };

// "subject", "predicate", "object" or "graph".
std::string_view quad_position_name(QuadPosition position);

struct CanonError {
  enum class Kind : uint8_t {
    CallBudgetExceeded,  // `blank_count`: the number of blank nodes of the dataset
    ReservedIri,         // `text`: the offending IRI; `position`: where it was met
    DatasetRead,         // `text`: the reader's message
  };

  static CanonError call_budget_exceeded(uint64_t blank_count) {
    return CanonError{Kind::CallBudgetExceeded, blank_count, {}, QuadPosition::Subject};
  }
  static CanonError reserved_iri(std::string iri, QuadPosition position) {
    return CanonError{Kind::ReservedIri, 0, std::move(iri), position};
  }
  static CanonError dataset_read(std::string message) {
    return CanonError{Kind::DatasetRead, 0, std::move(message), QuadPosition::Subject};
  }

  Kind kind;
  uint64_t blank_count = 0;
  std::string text;
  QuadPosition position = QuadPosition::Subject;

  friend bool operator==(const CanonError&, const CanonError&) = default;
};

// The one-line message of a refusal (`canon_error_display`):
//   "RDFC-1.0 canonicalization exceeded its call budget (1000000) on a pathologically symmetric
//    blank graph ({n} blanks); the input is adversarial and cannot be canonicalized
//    deterministically within bounds"
//   "the dataset carries the reserved IRI <{iri}> in the {position} position;
//    <urn:korvan:rdfc:…> is reserved by canonicalization profile korvan-rdfc12 v2 for the RDF 1.2
//    overlay and cannot appear in an input dataset"
//   "dataset read failed: {message}"
std::string canon_error_display(const CanonError& error);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_CANON_CANON_ERROR_H_
