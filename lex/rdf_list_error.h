// The ways an RDF collection (rdf:first / rdf:rest cons cells) can be malformed, and their
// messages, shared by every reader of RDF lists.
#ifndef KORVAN_LEX_RDF_LIST_ERROR_H_
#define KORVAN_LEX_RDF_LIST_ERROR_H_

#include <cstdint>
#include <string_view>

namespace korvan::lex {

enum class RdfListShapeError : uint8_t {
  MissingFirst = 0,
  MultipleFirst = 1,
  BadRest = 2,
  MultipleRest = 3,
};

constexpr std::string_view rdf_list_shape_error_message(RdfListShapeError e) {
  switch (e) {
    case RdfListShapeError::MissingFirst:
      return "rdf:List cons cell missing an rdf:first object";
    case RdfListShapeError::MultipleFirst:
      return "rdf:List cons cell with multiple rdf:first objects";
    case RdfListShapeError::BadRest:
      return "rdf:List rdf:rest points at a term that is neither rdf:nil nor a cons cell";
    case RdfListShapeError::MultipleRest:
      return "rdf:List cons cell with multiple rdf:rest objects";
  }
  return "rdf:List cons cell missing an rdf:first object";
}

}  // namespace korvan::lex

#endif  // KORVAN_LEX_RDF_LIST_ERROR_H_
