// The conversion functions of the `rdf` submodule: RDF between syntaxes and Python values in one
// call, without a store.
//
//   rdf.parse(input, format, *, base=None)             -> list of Quad
//   rdf.from_rdf_xml(text, *, base=None)                -> N-Quads bytes
//   rdf.to_rdf_xml(data, *, format, base=None)          -> RDF/XML str
//   rdf.canonicalize_turtle(turtle_bytes, extra_prefixes=[]) -> canonical Turtle bytes
//
// Each parses with the system's own codecs, with the interpreter detached, and raises ValueError
// with the failing step's prefix and the diagnostic's text.
#ifndef KORVAN_BINDINGS_PYTHON_PY_RDF_CONVERT_H_
#define KORVAN_BINDINGS_PYTHON_PY_RDF_CONVERT_H_

#include <Python.h>

namespace korvan::py {

extern PyMethodDef parse_def;
extern PyMethodDef from_rdf_xml_def;
extern PyMethodDef to_rdf_xml_def;
extern PyMethodDef canonicalize_turtle_def;

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_RDF_CONVERT_H_
