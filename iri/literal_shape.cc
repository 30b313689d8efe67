// The literal shape check; see literal_shape.h.
#include "iri/literal_shape.h"

#include "iri/language_tag.h"

namespace korvan::iri {
namespace {

constexpr std::string_view kShapeCode = "rdf-ir-literal-shape";

}  // namespace

std::optional<LiteralShapeFinding> literal_check_shape(std::string_view datatype,
                                                       std::optional<std::string_view> language,
                                                       std::optional<BaseDirection> direction) {
  if (language) {
    if (auto tag = language_tag_parse(*language, LanguageTagMode::Lenient); !tag) {
      return LiteralShapeFinding{language_tag_error_label(tag.error()),
                                 language_tag_error_message(tag.error())};
    }
    const std::string_view expected = direction ? kRdfDirLangString : kRdfLangString;
    if (datatype != expected) {
      return LiteralShapeFinding{kShapeCode,
                                 "literal datatype does not match its language and base direction"};
    }
    return std::nullopt;
  }
  if (direction) return LiteralShapeFinding{kShapeCode, "a base direction requires a language tag"};
  if (datatype == kRdfLangString || datatype == kRdfDirLangString) {
    return LiteralShapeFinding{kShapeCode, "a language-string datatype requires a language tag"};
  }
  return std::nullopt;
}

std::optional<std::string_view> literal_shape_message(std::string_view datatype,
                                                      std::optional<std::string_view> language,
                                                      std::optional<BaseDirection> direction) {
  auto finding = literal_check_shape(datatype, language, direction);
  if (!finding) return std::nullopt;
  return finding->message;
}

}  // namespace korvan::iri
