#include "rdf-core/imports/import_table.h"

#include "iri/parsed_iri.h"

namespace korvan::rdf_core {

ImportLookup import_text_classify(std::string_view text) {
  auto positions = iri::iri_parse_components(text);
  if (!positions) {
    return ImportLookup{ImportLookup::Kind::Malformed, std::string(text),
                        positions.error().message()};
  }
  if (!positions->scheme) return ImportLookup{ImportLookup::Kind::Relative, std::string(text), {}};
  return ImportLookup{ImportLookup::Kind::Found, std::string(text), {}};
}

}  // namespace korvan::rdf_core
