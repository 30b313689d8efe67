// The XSD helper functions of the `rdf` submodule: the Python window onto the XSD value layer.
//
//   rdf.xsd_value_compare(left_lexical, left_datatype, right_lexical, right_datatype)
//   rdf.xsd_canonical_lexical(lexical, datatype)
//   rdf.xsd_decode_binary(lexical, datatype)
//   rdf.xsd_normalize_whitespace(lexical, datatype)
//
// Datatypes are full IRIs of the XML Schema namespace. None of the functions raises for an
// unknown datatype, a malformed lexical form or incomparable values: each answers None, so a
// caller falls back to the lexical text. Only an argument that is not a str raises TypeError.
#ifndef KORVAN_BINDINGS_PYTHON_PY_XSD_H_
#define KORVAN_BINDINGS_PYTHON_PY_XSD_H_

#include <Python.h>

namespace korvan::py {

extern PyMethodDef xsd_value_compare_def;
extern PyMethodDef xsd_canonical_lexical_def;
extern PyMethodDef xsd_decode_binary_def;
extern PyMethodDef xsd_normalize_whitespace_def;

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_XSD_H_
