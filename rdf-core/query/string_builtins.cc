#include "rdf-core/query/string_builtins.h"

#include <utility>

#include "iri/language_tag.h"
#include "iri/literal_shape.h"
#include "lex/text/unicode_tables.h"

namespace korvan::rdf_core {
namespace {

// A literal whose datatype is exactly xsd:string.
const RdfLiteral* simple_literal(const RdfTerm* term) {
  if (term == nullptr || !term->is_literal()) return nullptr;
  const RdfLiteral& literal = term->as_literal();
  return literal.datatype == kXsdString ? &literal : nullptr;
}

template <class Map>
std::optional<RdfTerm> map_case(const RdfTerm* s, Map&& map) {
  if (s == nullptr) return std::nullopt;
  std::optional<StringLiteralParts> parts = literal_as_string_parts(*s);
  if (!parts) return std::nullopt;
  std::optional<std::string> language;
  if (parts->language) language.emplace(*parts->language);
  return string_result_literal(map(parts->lexical_form), std::move(language));
}

}  // namespace

std::optional<StringLiteralParts> literal_as_string_parts(const RdfTerm& term) {
  if (!term.is_literal()) return std::nullopt;
  const RdfLiteral& literal = term.as_literal();
  if (literal.datatype != kXsdString && literal.datatype != kRdfLangString &&
      literal.datatype != kRdfDirLangString) {
    return std::nullopt;
  }
  StringLiteralParts parts{.lexical_form = literal.lexical_form,
                           .language = std::nullopt,
                           .direction = literal.direction};
  if (literal.language) parts.language = *literal.language;
  return parts;
}

RdfTerm string_result_literal(std::string lexical_form, std::optional<std::string> language) {
  std::string datatype(language ? kRdfLangString : kXsdString);
  return RdfTerm::literal(std::move(lexical_form), std::move(datatype), std::move(language));
}

std::optional<RdfTerm> sparql_ucase(const RdfTerm* s) {
  return map_case(s, [](std::string_view text) { return lex::utf8_to_upper(text); });
}

std::optional<RdfTerm> sparql_lcase(const RdfTerm* s) {
  return map_case(s, [](std::string_view text) { return lex::utf8_to_lower(text); });
}

std::optional<RdfTerm> sparql_strlang(const RdfTerm* s, const RdfTerm* tag) {
  const RdfLiteral* lexical = simple_literal(s);
  if (lexical == nullptr || tag == nullptr) return std::nullopt;
  std::optional<StringLiteralParts> tag_parts = literal_as_string_parts(*tag);
  if (!tag_parts || tag_parts->lexical_form.empty()) return std::nullopt;
  if (!iri::language_tag_parse(tag_parts->lexical_form, iri::LanguageTagMode::Lenient)) {
    return std::nullopt;
  }
  return string_result_literal(lexical->lexical_form,
                               iri::ascii_lowercase_copy(tag_parts->lexical_form));
}

std::optional<RdfTerm> sparql_strdt(const RdfTerm* s, const RdfTerm* datatype) {
  const RdfLiteral* lexical = simple_literal(s);
  if (lexical == nullptr || datatype == nullptr || !datatype->is_iri()) return std::nullopt;
  const std::string& iri = datatype->as_iri().text;
  if (iri::literal_check_shape(iri, std::nullopt, std::nullopt)) return std::nullopt;
  return RdfTerm::literal(lexical->lexical_form, iri);
}

}  // namespace korvan::rdf_core
