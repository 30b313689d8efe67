// Lookup of the named bindings a prepared shapes product records among its inputs (for example
// the identity of a registry under "property-function-registry"), so that a product being
// admitted can compare each recorded value with that of the running system.
//
//   std::vector<RecordedBinding> bindings = {{"aggregate-registry", "\x01\x02"}};
//   recorded_binding_find(bindings, "aggregate-registry");  // "\x01\x02"
//
// Names compare exactly, byte for byte; the first binding recorded under a name wins.
#ifndef KORVAN_RDF_CORE_IMPORTS_RECORDED_BINDING_H_
#define KORVAN_RDF_CORE_IMPORTS_RECORDED_BINDING_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvan::rdf_core {

// A name and its recorded value (owned bytes).
struct RecordedBinding {
  std::string name;
  std::string value;
};

// The value of the first binding named `name`, or nothing.
std::optional<std::string_view> recorded_binding_find(std::span<const RecordedBinding> bindings,
                                                      std::string_view name);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_IMPORTS_RECORDED_BINDING_H_
