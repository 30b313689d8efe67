// The JSON-LD surface of the `rdf` submodule: the compiled-context class and JSON-LD to N-Quads.
//
//   ctx = rdf.CompiledJsonLdContext.from_prefixes({"ex": "http://example.org/"})
//   ctx.canonical_context_json()        # '{"ex":{"@id":"http://example.org/","@prefix":true}}'
//   rdf.from_json_ld(text, base=None)   # N-Quads bytes
//
// Contexts compile with the interpreter detached; failures raise ValueError with the
// diagnostic's display text (and, for from_json_ld, the failing step's prefix).
#ifndef KORVAN_BINDINGS_PYTHON_PY_JSONLD_H_
#define KORVAN_BINDINGS_PYTHON_PY_JSONLD_H_

#include <Python.h>

#include "bindings/python/py_error.h"
#include "bindings/python/type_object.h"
#include "rdf/jsonld/context/context_records.h"

namespace korvan::py {

extern NativeClass compiled_jsonld_context_class;
extern PyMethodDef from_json_ld_def;

// The compiled context of a `CompiledJsonLdContext` instance, shared.
rdf::SharedJsonLdContext compiled_jsonld_context_of(PyObject* object);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_JSONLD_H_
