// The check of one SSSOM set comment: a comment line kept before or after the mapping table of
// an SSSOM TSV file.
//
//   sssom_set_comment_classify("# # source: x");  // true: carries the `# #` marker
//   sssom_set_comment_classify("# source");       // false
//   sssom_set_comment_classify(" # x");           // SssomSetCommentError::kNotAComment
//
// The check refuses a text that spans more than one line or does not start with "#"; the reader
// derives the other two refusals from its answer.
#ifndef KORVAN_RDF_CORE_IMPORTS_SSSOM_SET_COMMENT_H_
#define KORVAN_RDF_CORE_IMPORTS_SSSOM_SET_COMMENT_H_

#include <cstdint>
#include <expected>
#include <string_view>

namespace korvan::rdf_core {

// Why a set comment is refused, in the order of their kind numbers.
enum class SssomSetCommentError : uint8_t {
  kNotAComment = 0,
  kNotOneLine = 1,
  kLeadingWithoutMarker = 2,
  kContentStartsWithMarker = 3,
};

// The text of a refusal.
std::string_view sssom_set_comment_error_text(SssomSetCommentError error);

// Whether the comment carries the `# #` provenance marker, or the refusal (kinds 0 and 1 only).
[[nodiscard]] std::expected<bool, SssomSetCommentError> sssom_set_comment_classify(
    std::string_view comment);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_IMPORTS_SSSOM_SET_COMMENT_H_
