// The body of `QuadStore.query`, shared by `Store` and `MutableDataset` through their base
// class: argument checks, a snapshot of the store taken with the interpreter lock released, the
// engine's run, and the Python result object.
#ifndef KORVAN_BINDINGS_PYTHON_PY_STORE_QUERY_H_
#define KORVAN_BINDINGS_PYTHON_PY_STORE_QUERY_H_

#include <Python.h>

#include "bindings/python/py_error.h"

namespace korvan::py {

inline constexpr const char* kQueryDoc =
    "query($self, query, *, substitutions=None, extension_namespaces=None, "
    "property_fn_namespaces=None, standpoint_predicates=None, relations=None, "
    "relations_from_graph=None, path_relations=None, aggregate_namespace=None)\n--\n\n"
    "Run a SPARQL query and return `QuerySolutions` (SELECT), `QueryTriples` "
    "(CONSTRUCT/DESCRIBE) or `QueryBoolean` (ASK).\n\n"
    "The query sees a snapshot of the store taken at the call; later changes do not reach it, "
    "and the query never changes the store.\n\n"
    "`substitutions` is a `{Variable: term}` mapping applied natively (never string-spliced). "
    "`extension_namespaces` enables the closed set of extension functions under the given "
    "namespace IRIs; `property_fn_namespaces` names the namespaces under which property "
    "functions are recognised in predicate position; `standpoint_predicates` is the "
    "(according_to, sharpens) pair that `heldIn` requires; `relations` declares host relations "
    "as Python data ({IRI: (subject_arity, object_arity, rows)}), `relations_from_graph` "
    "relation tables read from the store's default graph ({IRI: (head, subject_arity, "
    "object_arity)}) and `path_relations` path-witness traversals over the store's edges ({IRI: "
    "(steps, min_hops, max_hops, max_paths_per_seed, max_expansions_per_invocation, mode)}); "
    "`aggregate_namespace` registers the statistical aggregates under that namespace.\n\n"
    "Failures raise ValueError whose message begins \"query evaluation error: \" and names a "
    "code beginning \"native-sparql-\"; while a mutation holds the store, RuntimeError.";

[[nodiscard]] PyResult<PyObject*> quad_store_query(PyObject* self, PyObject* const* args,
                                                   Py_ssize_t nargs, PyObject* kwnames);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_QUERY_H_
