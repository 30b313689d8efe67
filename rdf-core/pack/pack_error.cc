#include "rdf-core/pack/pack_error.h"

#include "lex/escape/quote.h"
#include "lex/text/text_format.h"

namespace korvan::rdf_core {

std::string pack_error_display(const PackError& error) {
  if (error.kind == PackError::Kind::Truncated) {
    return lex::str_cat("pack: truncated input: needed at least ", error.needed, " bytes, found ",
                        error.found);
  }
  return lex::str_cat("pack: malformed input: ", error.message);
}

std::string pack_error_debug(const PackError& error) {
  if (error.kind == PackError::Kind::Truncated) {
    return lex::str_cat("Truncated { needed: ", error.needed, ", found: ", error.found, " }");
  }
  return "Malformed(" + lex::quote_text(error.message) + ")";
}

std::string pack_dict_error_display(const PackDictError& error) {
  switch (error.kind) {
    case PackDictError::Kind::Truncated:
      return lex::str_cat("pack-dict: truncated input: needed at least ", error.needed,
                          " bytes, found ", error.found);
    case PackDictError::Kind::Malformed:
      return lex::str_cat("pack-dict: malformed input: ", error.message);
    case PackDictError::Kind::IriRecord:
      break;
  }
  return lex::str_cat("pack-dict: IRI record ", lex::quote_text(error.text),
                      " cannot enter the RDF IR [", error.iri_error.code(),
                      "]: ", error.iri_error.message());
}

std::string_view source_view_stage_display(SourceViewStage stage) {
  return stage == SourceViewStage::BeforeRows ? "before rows" : "after rows";
}

}  // namespace korvan::rdf_core
