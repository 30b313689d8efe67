#include "rdf-core/query/solution_schema.h"

#include "base/internal_failure.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {
namespace {

bool same_name(const SharedText& stored, const SharedText& name) {
  return stored == name || *stored == *name;
}

}  // namespace

std::optional<uint32_t> schema_var_column(const SolutionSchema& schema, const SharedText& name) {
  if (!schema.index.empty()) {
    auto found = schema.index.find(std::string_view(*name));
    if (found == schema.index.end()) return std::nullopt;
    return found->second;
  }
  for (size_t column = 0; column < schema.names.size(); ++column) {
    if (same_name(schema.names[column], name)) return static_cast<uint32_t>(column);
  }
  return std::nullopt;
}

uint32_t schema_var_intern(SolutionSchema& schema, const SharedText& name) {
  if (std::optional<uint32_t> column = schema_var_column(schema, name)) return *column;
  if (schema.names.size() >= kU32Max) {
    base::throw_internal_failure("a solution schema holds at most u32::MAX variables");
  }
  const uint32_t column = static_cast<uint32_t>(schema.names.size());
  schema.names.push_back(name);
  if (schema.names.size() > kSchemaLinearNames) {
    if (schema.index.empty()) {
      schema.index.reserve(schema.names.size());
      for (uint32_t c = 0; c < schema.names.size(); ++c) {
        schema.index.try_emplace(std::string_view(*schema.names[c]), c);
      }
    } else {
      schema.index.try_emplace(std::string_view(*name), column);
    }
  }
  return column;
}

}  // namespace korvan::rdf_core
