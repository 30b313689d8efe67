// Classifying an IRI text against a table of import documents.
//
// Callers that take RDF documents together with (IRI, document) import pairs build an ordered
// map keyed by IRI text and ask `import_table_lookup` what a given text is: malformed (with the
// parser's message), a relative reference, an absolute IRI the table holds, or one it lacks.
// Keys are compared byte for byte, so letter case matters.
//
//   std::map<std::string, Doc, std::less<>> imports = ...;
//   ImportLookup r = import_table_lookup(imports, "http://example.org/onto");
//   if (r.kind == ImportLookup::Kind::Found) ...
#ifndef KORVAN_RDF_CORE_IMPORTS_IMPORT_TABLE_H_
#define KORVAN_RDF_CORE_IMPORTS_IMPORT_TABLE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace korvan::rdf_core {

struct ImportLookup {
  enum class Kind : uint8_t { Malformed, Relative, Found, Absent };
  Kind kind = Kind::Absent;
  std::string text;     // a copy of the looked-up text (empty for Absent)
  std::string message;  // Malformed: the display message of the IRI error

  friend bool operator==(const ImportLookup&, const ImportLookup&) = default;
};

// The parse step of the lookup: Malformed (with its message), Relative, or Found for an
// absolute IRI, which the caller then searches for.
ImportLookup import_text_classify(std::string_view text);

// Classifies `text` against `imports`; never fails.
template <typename Value, typename Less>
ImportLookup import_table_lookup(const std::map<std::string, Value, Less>& imports,
                                 std::string_view text) {
  ImportLookup result = import_text_classify(text);
  if (result.kind != ImportLookup::Kind::Found) return result;
  // Byte-for-byte key search; a map with a transparent comparator takes the view directly.
  bool found;
  if constexpr (requires { typename Less::is_transparent; }) {
    found = imports.find(text) != imports.end();
  } else {
    found = imports.find(std::string(text)) != imports.end();
  }
  if (!found) return ImportLookup{};
  return result;
}

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_IMPORTS_IMPORT_TABLE_H_
