#include "rdf-core/imports/recorded_binding.h"

namespace korvan::rdf_core {

std::optional<std::string_view> recorded_binding_find(std::span<const RecordedBinding> bindings,
                                                      std::string_view name) {
  for (const RecordedBinding& binding : bindings) {
    if (binding.name == name) return std::string_view(binding.value);
  }
  return std::nullopt;
}

}  // namespace korvan::rdf_core
