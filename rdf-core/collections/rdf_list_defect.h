// The defects an RDF collection (a chain of rdf:first / rdf:rest cells ending in rdf:nil) can
// show, and the one message each displays. Collection readers embed the message in their own
// reports, which add any punctuation around it.
//
//   std::string out;
//   rdf_list_defect_message(RdfListDefect::MissingRest, out);   // "a cell has no rdf:rest"
#ifndef KORVAN_RDF_CORE_COLLECTIONS_RDF_LIST_DEFECT_H_
#define KORVAN_RDF_CORE_COLLECTIONS_RDF_LIST_DEFECT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan::rdf_core {

enum class RdfListDefect : uint8_t {
  Cycle = 0,         // the rest chain returns to a cell already walked
  MissingFirst = 1,  // a cell on the chain has no rdf:first
  MultipleFirst = 2,
  MissingRest = 3,
  MultipleRest = 4,
  NilHasLinks = 5,  // rdf:nil carries rdf:first or rdf:rest
};

// The fixed message of a defect kind, without trailing punctuation.
std::string_view rdf_list_defect_text(RdfListDefect defect);

// Writes the message, and nothing else, to `sink` (anything with `write(std::string_view)`),
// returning whatever the sink's write returns.
template <typename Sink>
auto rdf_list_defect_message(RdfListDefect defect, Sink& sink) {
  return sink.write(rdf_list_defect_text(defect));
}

// The same for a string sink: appends the message.
inline void rdf_list_defect_message(RdfListDefect defect, std::string& out) {
  out.append(rdf_list_defect_text(defect));
}

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_COLLECTIONS_RDF_LIST_DEFECT_H_
