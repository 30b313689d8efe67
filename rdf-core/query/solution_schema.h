// The variable schema of a solution sequence: variable names in column order, with a hash
// index from name to column once the schema holds more than eight names.
//
// Names are shared texts, so a caller that holds the schema's own text finds its column by one
// pointer test; small schemas are searched linearly, without hashing.
//
//   SolutionSchema schema;
//   SharedText x = make_shared_text("x");
//   schema_var_intern(schema, x);                        // column 0
//   std::optional<uint32_t> c = schema_var_column(schema, x);
#ifndef KORVAN_RDF_CORE_QUERY_SOLUTION_SCHEMA_H_
#define KORVAN_RDF_CORE_QUERY_SOLUTION_SCHEMA_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hash/flat_hash_map.h"

namespace korvan::rdf_core {

// An immutable text shared by every holder.
using SharedText = std::shared_ptr<const std::string>;

inline SharedText make_shared_text(std::string_view text) {
  return std::make_shared<const std::string>(text);
}

// Schemas of at most this many names keep no index.
inline constexpr size_t kSchemaLinearNames = 8;

struct SolutionSchema {
  std::vector<SharedText> names;
  // Name -> column; the keys view the texts that `names` keeps alive. Empty while the schema
  // holds at most `kSchemaLinearNames` names.
  hash::FlatHashMap<std::string_view, uint32_t> index;
};

// Adds `name` when absent and returns its column (`schema_var_intern`); adding a ninth name
// builds the index, later names are entered into it.
uint32_t schema_var_intern(SolutionSchema& schema, const SharedText& name);

// The column of `name`, or nothing (`schema_var_column`). A schema with an index is probed once;
// one without is scanned in column order. The schema's own text matches by pointer; any other
// text by length and bytes.
std::optional<uint32_t> schema_var_column(const SolutionSchema& schema, const SharedText& name);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_QUERY_SOLUTION_SCHEMA_H_
