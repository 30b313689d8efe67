#include "rdf-core/collections/rdf_list_walk.h"

namespace korvan::rdf_core {

std::string rdf_list_malformed_message(RdfListDefect defect, std::string_view cell,
                                       uint64_t members) {
  std::string message = "malformed rdf:List: ";
  rdf_list_defect_message(defect, message);
  message.append(" (at ");
  message.append(cell);
  message.append(", after ");
  message.append(std::to_string(members));
  message.append(" member(s))");
  return message;
}

}  // namespace korvan::rdf_core
