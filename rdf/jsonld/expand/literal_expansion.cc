// Literals from JSON values: bare scalars under a term's type, language and direction mappings,
// value objects, and the lexical forms of booleans, numbers and rdf:JSON values. Numbers keep
// their text from the reader, so the integer/double choice is made on the text.
#include <string>

#include "base/try.h"
#include "iri/language_tag.h"
#include "lex/json/json_write.h"
#include "rdf/jsonld/canonical_json.h"
#include "rdf/jsonld/expand/expansion.h"
#include "xsd/canonical.h"

namespace korvan::rdf {
namespace {

constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema#";
const std::string kXsdBoolean = std::string(kXsd) + "boolean";
const std::string kXsdInteger = std::string(kXsd) + "integer";
const std::string kXsdDouble = std::string(kXsd) + "double";
const std::string kXsdString = std::string(kXsd) + "string";
const std::string kRdfJson = "http://www.w3.org/1999/02/22-rdf-syntax-ns#JSON";

std::optional<std::string> direction_of(const JsonLdTermDefinition* def,
                                        const JsonLdActiveContext& active) {
  if (def != nullptr && def->direction_mapping.has_value()) {
    return std::string(jsonld_direction_text(def->direction_mapping.value));
  }
  if (def != nullptr && def->direction_mapping.is_null()) return std::nullopt;
  if (active.default_direction)
    return std::string(jsonld_direction_text(*active.default_direction));
  return std::nullopt;
}

std::optional<std::string> language_of(const JsonLdTermDefinition* def,
                                       const JsonLdActiveContext& active) {
  if (def != nullptr && def->language_mapping.has_value()) return def->language_mapping.value;
  if (def != nullptr && def->language_mapping.is_null()) return std::nullopt;
  return active.default_language;
}

}  // namespace

bool json_lexeme_is_integer(std::string_view lexeme) {
  if (lexeme.find_first_of(".eE") != std::string_view::npos) return false;
  const bool negative = lexeme.starts_with('-');
  std::string_view digits = negative ? lexeme.substr(1) : lexeme;
  unsigned __int128 v = 0;
  for (char c : digits) {
    if (__builtin_mul_overflow(v, 10, &v)) return false;
    if (__builtin_add_overflow(v, static_cast<unsigned>(c - '0'), &v)) return false;
  }
  if (negative) return v <= static_cast<unsigned __int128>(INT64_MAX) + 1;
  return v <= static_cast<unsigned __int128>(UINT64_MAX);
}

[[nodiscard]] JsonLdResult<std::string> json_number_double_lexical(const std::string& lexeme) {
  std::optional<double> v = json_lexeme_to_double(lexeme);
  if (!v) {
    return decode_failure("JSON number " + backticked(lexeme) +
                          " is outside the xsd:double value space");
  }
  return xsd::xsd_double_canonical_lexical(*v);
}

[[nodiscard]] JsonLdResult<std::string> canonical_json_lexical(const lex::JsonValue& value) {
  auto canonical = json_number_canonicalize(value);
  if (!canonical) {
    return decode_failure("encode rdf:JSON value: JSON number " + backticked(canonical.error()) +
                          " exceeds finite binary64");
  }
  lex::json_value_sort_members(*canonical);
  return lex::json_to_vec_compact(*canonical);
}

[[nodiscard]] JsonLdResult<std::string> scalar_lexical_form(
    const lex::JsonValue& value, const std::optional<std::string>& datatype) {
  switch (value.kind()) {
    case lex::JsonKind::Bool:
      return std::string(value.as_bool() ? "true" : "false");
    case lex::JsonKind::String:
      return value.as_string();
    case lex::JsonKind::Number:
      if (datatype && *datatype == kXsdDouble)
        return json_number_double_lexical(value.number_text());
      if (json_lexeme_is_integer(value.number_text())) return value.number_text();
      return json_number_double_lexical(value.number_text());
    default:
      return decode_failure("literal @value must be a scalar unless @type is @json");
  }
}

[[nodiscard]] JsonLdResult<CarrierTerm> expand_scalar(const lex::JsonValue& value,
                                                      const JsonLdActiveContext& active,
                                                      const JsonLdTermDefinition* def) {
  using Kind = JsonLdTypeMapping::Kind;
  const JsonLdTypeMapping* mapping =
      def != nullptr && def->type_mapping ? &*def->type_mapping : nullptr;
  if (mapping != nullptr && (mapping->kind == Kind::Id || mapping->kind == Kind::Vocab)) {
    if (value.kind() != lex::JsonKind::String) {
      return decode_failure("@id/@vocab coercion requires a string");
    }
    const bool vocab = mapping->kind == Kind::Vocab;
    std::string id = KORVAN_TRY(expand_iri_required(active, value.as_string(), vocab, true));
    return CarrierTerm(CarrierTermBody::id(std::move(id)));
  }
  if (mapping != nullptr && mapping->kind == Kind::Json) {
    LiteralBody lit;
    lit.value = KORVAN_TRY(canonical_json_lexical(value));
    lit.datatype = kRdfJson;
    return CarrierTerm(CarrierTermBody::literal(std::move(lit)));
  }
  if (mapping != nullptr && mapping->kind == Kind::Iri) {
    LiteralBody lit;
    lit.value = KORVAN_TRY(scalar_lexical_form(value, mapping->iri));
    lit.datatype = mapping->iri;
    return CarrierTerm(CarrierTermBody::literal(std::move(lit)));
  }
  LiteralBody lit;
  switch (value.kind()) {
    case lex::JsonKind::Bool:
      lit.value = value.as_bool() ? "true" : "false";
      lit.datatype = kXsdBoolean;
      break;
    case lex::JsonKind::Number:
      if (json_lexeme_is_integer(value.number_text())) {
        lit.value = value.number_text();
        lit.datatype = kXsdInteger;
      } else {
        lit.value = KORVAN_TRY(json_number_double_lexical(value.number_text()));
        lit.datatype = kXsdDouble;
      }
      break;
    case lex::JsonKind::String:
      lit.value = value.as_string();
      lit.language = language_of(def, active);
      lit.direction = direction_of(def, active);
      break;
    default:
      return decode_failure("JSON-LD scalar must be a string, number, or boolean");
  }
  return CarrierTerm(CarrierTermBody::literal(std::move(lit)));
}

[[nodiscard]] JsonLdResult<LiteralBody> expand_value_object(const KeyEntries& entries,
                                                            const JsonLdActiveContext& active) {
  const lex::JsonValue& v = *find_entry(entries, "@value")->value;
  bool json_mode = false;
  bool has_type = false;
  std::optional<std::string> datatype;
  if (const KeyEntry* t = find_entry(entries, "@type")) {
    if (t->value->kind() != lex::JsonKind::String) {
      return decode_failure("@type in a value object must be a string");
    }
    has_type = true;
    std::string expanded =
        KORVAN_TRY(expand_iri_required(active, t->value->as_string(), true, true));
    if (expanded == "@json") {
      json_mode = true;
    } else if (expanded != kXsdString) {
      datatype = std::move(expanded);
    }
  }
  std::optional<std::string> language;
  if (const KeyEntry* l = find_entry(entries, "@language")) {
    if (l->value->kind() != lex::JsonKind::String)
      return decode_failure("@language must be a string");
    language = iri::ascii_lowercase_copy(l->value->as_string());
  }
  std::optional<std::string> direction;
  if (const KeyEntry* d = find_entry(entries, "@direction")) {
    if (d->value->kind() != lex::JsonKind::String) {
      return decode_failure("@direction must be a string");
    }
    const std::string& text = d->value->as_string();
    if (text != "ltr" && text != "rtl") return decode_failure("@direction must be `ltr` or `rtl`");
    direction = text;
  }
  if (has_type && (language || direction)) {
    return decode_failure("JSON-LD value object cannot combine @type with @language/@direction");
  }
  LiteralBody lit;
  if (json_mode) {
    lit.value = KORVAN_TRY(canonical_json_lexical(v));
    lit.datatype = kRdfJson;
  } else if (has_type) {
    lit.value = KORVAN_TRY(scalar_lexical_form(v, datatype));
    lit.datatype = std::move(datatype);
  } else {
    if (v.kind() == lex::JsonKind::Bool) {
      datatype = kXsdBoolean;
    } else if (v.kind() == lex::JsonKind::Number) {
      datatype = json_lexeme_is_integer(v.number_text()) ? kXsdInteger : kXsdDouble;
    }
    lit.value = KORVAN_TRY(scalar_lexical_form(v, datatype));
    lit.datatype = std::move(datatype);
  }
  lit.language = std::move(language);
  lit.direction = std::move(direction);
  return lit;
}

}  // namespace korvan::rdf
