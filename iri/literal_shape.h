// The literal shape check: a literal's datatype, language tag and base direction together.
//
// In RDF 1.2 a language-tagged string has the datatype rdf:langString, a directional one
// rdf:dirLangString, and no other literal carries a language tag or a direction. Every place
// that makes a literal from parts asks this one check, so all of them refuse the same literals
// with the same code and message. The tag is checked (lenient language-tag mode) before the
// datatype, so a malformed tag is what gets reported.
//
//   literal_check_shape(kRdfLangString, "en", std::nullopt);   // consistent: none
//   literal_check_shape(kXsdString, std::nullopt, BaseDirection::kRtl);
//       // {"rdf-ir-literal-shape", "a base direction requires a language tag"}
#ifndef KORVAN_IRI_LITERAL_SHAPE_H_
#define KORVAN_IRI_LITERAL_SHAPE_H_

#include <optional>
#include <string_view>

#include "lex/escape/ntriples_escape.h"

namespace korvan::iri {

// The base direction of a directional language-tagged literal (Ltr or Rtl).
using BaseDirection = lex::LiteralDirection;

inline constexpr std::string_view kRdfLangString =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";
inline constexpr std::string_view kRdfDirLangString =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#dirLangString";

// A refused shape: a code ("rdf-ir-literal-shape", or the label of a language-tag error) and
// its message. Both are static texts.
struct LiteralShapeFinding {
  std::string_view code;
  std::string_view message;

  friend bool operator==(const LiteralShapeFinding&, const LiteralShapeFinding&) = default;
};

// None when the datatype (full IRI text, compared byte for byte), language tag and direction
// fit together; else the finding.
std::optional<LiteralShapeFinding> literal_check_shape(std::string_view datatype,
                                                       std::optional<std::string_view> language,
                                                       std::optional<BaseDirection> direction);

// The message of literal_check_shape alone, for callers that attach their own code.
std::optional<std::string_view> literal_shape_message(std::string_view datatype,
                                                      std::optional<std::string_view> language,
                                                      std::optional<BaseDirection> direction);

}  // namespace korvan::iri

#endif  // KORVAN_IRI_LITERAL_SHAPE_H_
