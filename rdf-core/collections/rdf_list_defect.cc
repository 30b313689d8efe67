#include "rdf-core/collections/rdf_list_defect.h"

namespace korvan::rdf_core {

std::string_view rdf_list_defect_text(RdfListDefect defect) {
  switch (defect) {
    case RdfListDefect::Cycle:
      return "its rdf:rest chain returns to a cell already walked";
    case RdfListDefect::MissingFirst:
      return "a cell on its rdf:rest chain has no rdf:first";
    case RdfListDefect::MultipleFirst:
      return "a cell has more than one rdf:first";
    case RdfListDefect::MissingRest:
      return "a cell has no rdf:rest";
    case RdfListDefect::MultipleRest:
      return "a cell has more than one rdf:rest";
    case RdfListDefect::NilHasLinks:
      break;
  }
  return "rdf:nil carries an rdf:first or rdf:rest";
}

}  // namespace korvan::rdf_core
