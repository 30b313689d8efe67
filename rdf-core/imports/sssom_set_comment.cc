#include "rdf-core/imports/sssom_set_comment.h"

#include "lex/text/byte_scan.h"

namespace korvan::rdf_core {

std::string_view sssom_set_comment_error_text(SssomSetCommentError error) {
  switch (error) {
    case SssomSetCommentError::kNotAComment:
      return "a raw SSSOM set comment must start with `#`";
    case SssomSetCommentError::kNotOneLine:
      return "a SSSOM set comment must contain exactly one logical line";
    case SssomSetCommentError::kLeadingWithoutMarker:
      return "a before-table SSSOM set comment must use the unambiguous `# #` provenance marker";
    case SssomSetCommentError::kContentStartsWithMarker:
      return "ordinary SSSOM set-comment content must not begin with a `#` marker";
  }
  return {};
}

[[nodiscard]] std::expected<bool, SssomSetCommentError> sssom_set_comment_classify(
    std::string_view comment) {
  // Line feed and carriage return bytes never occur inside a multi-byte UTF-8 sequence, so a
  // byte search finds exactly the line-break characters.
  if (lex::scan_find_byte_pair(comment, '\n', '\r')) {
    return std::unexpected(SssomSetCommentError::kNotOneLine);
  }
  if (comment.empty() || comment.front() != '#') {
    return std::unexpected(SssomSetCommentError::kNotAComment);
  }
  size_t first = comment.find_first_not_of(" \t", 1);
  return first != std::string_view::npos && comment[first] == '#';
}

}  // namespace korvan::rdf_core
