#include "rdf/jsonld/context/inverse_context.h"

#include <algorithm>
#include <vector>

#include "iri/language_tag.h"

namespace korvan::rdf {
namespace {

size_t char_count(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

void put(std::map<std::string, std::string, std::less<>>& map, std::string key,
         const std::string& term) {
  map.try_emplace(std::move(key), term);
}

}  // namespace

std::string inverse_container_key(JsonLdContainerSet containers) {
  if (containers.empty()) return "@none";
  std::vector<std::string_view> keywords;
  for (uint8_t code = 0; code <= 6; ++code) {
    auto kind = static_cast<JsonLdContainerKind>(code);
    if (containers.contains(kind)) keywords.push_back(container_kind_keyword(kind));
  }
  std::sort(keywords.begin(), keywords.end());
  std::string key;
  for (std::string_view k : keywords) key += k;
  return key;
}

InverseContext build_inverse_context(const JsonLdActiveContext& active) {
  InverseContext result;
  const std::string default_language =
      active.default_language ? *active.default_language : std::string("@none");
  struct Entry {
    const std::string* term;
    const JsonLdTermDefinition* def;
    size_t chars;
  };
  std::vector<Entry> terms;
  active.term_definitions.for_each([&](const std::string& term, const JsonLdTermDefinition& def) {
    terms.push_back({&term, &def, char_count(term)});
    return true;
  });
  std::stable_sort(terms.begin(), terms.end(),
                   [](const Entry& a, const Entry& b) { return a.chars < b.chars; });
  for (const Entry& e : terms) {
    const JsonLdTermDefinition& def = *e.def;
    const std::string& term = *e.term;
    if (!def.iri_mapping) continue;
    InverseTermMaps& maps =
        result.entries[*def.iri_mapping][inverse_container_key(def.container_mapping)];
    put(maps.any_map, "@none", term);
    if (def.reverse_property) {
      put(maps.type_map, "@reverse", term);
      continue;
    }
    if (def.type_mapping) {
      switch (def.type_mapping->kind) {
        case JsonLdTypeMapping::Kind::None:
          put(maps.language_map, "@any", term);
          put(maps.type_map, "@any", term);
          break;
        case JsonLdTypeMapping::Kind::Id:
          put(maps.type_map, "@id", term);
          break;
        case JsonLdTypeMapping::Kind::Vocab:
          put(maps.type_map, "@vocab", term);
          break;
        case JsonLdTypeMapping::Kind::Json:
          put(maps.type_map, "@json", term);
          break;
        case JsonLdTypeMapping::Kind::Iri:
          put(maps.type_map, def.type_mapping->iri, term);
          break;
      }
      continue;
    }
    const bool has_language = !def.language_mapping.absent();
    const bool has_direction = !def.direction_mapping.absent();
    if (has_language && has_direction) {
      std::string key;
      if (def.language_mapping.is_null() && def.direction_mapping.is_null()) {
        key = "@null";
      } else if (def.language_mapping.is_null()) {
        key = "_" + std::string(jsonld_direction_text(def.direction_mapping.value));
      } else if (def.direction_mapping.is_null()) {
        key = iri::ascii_lowercase_copy(def.language_mapping.value);
      } else {
        key = iri::ascii_lowercase_copy(def.language_mapping.value) + "_" +
              std::string(jsonld_direction_text(def.direction_mapping.value));
      }
      put(maps.language_map, std::move(key), term);
      continue;
    }
    if (has_language) {
      put(maps.language_map,
          def.language_mapping.is_null() ? std::string("@null")
                                         : iri::ascii_lowercase_copy(def.language_mapping.value),
          term);
      continue;
    }
    if (has_direction) {
      put(maps.language_map,
          def.direction_mapping.is_null()
              ? std::string("@none")
              : "_" + std::string(jsonld_direction_text(def.direction_mapping.value)),
          term);
      continue;
    }
    if (active.default_direction) {
      put(maps.language_map,
          default_language + "_" + std::string(jsonld_direction_text(*active.default_direction)),
          term);
    } else {
      put(maps.language_map, iri::ascii_lowercase_copy(default_language), term);
    }
    put(maps.language_map, "@none", term);
    put(maps.type_map, "@none", term);
  }
  return result;
}

}  // namespace korvan::rdf
