// The query result classes of the `rdf` submodule: `QuerySolutions` (SELECT), the
// `QuerySolution` rows it hands out, and `QueryBoolean` (ASK).
//
// A result holds the whole answer in native form; Python terms are made one at a time as the
// caller reads a cell. Iterating a `QuerySolutions` is one-shot: each row becomes a
// `QuerySolution`, while `len` keeps reporting the full count.
//
//   PyResult<PyObject*> obj = py_query_result(std::move(result));   // after the engine ran
#ifndef KORVAN_BINDINGS_PYTHON_PY_STORE_QUERY_RESULTS_H_
#define KORVAN_BINDINGS_PYTHON_PY_STORE_QUERY_RESULTS_H_

#include <Python.h>

#include "bindings/python/py_error.h"
#include "bindings/python/type_object.h"
#include "sparql-eval/engine/query_run.h"

namespace korvan::py {

extern NativeClass query_solutions_class;
extern NativeClass query_solution_class;
extern NativeClass query_boolean_class;

// The Python object of an engine answer (`py_query_result`): `QuerySolutions` for solutions,
// `QueryBoolean` for a boolean. Reading a cell whose triple term has a predicate that is not an
// IRI raises ValueError "a triple-term predicate must be an IRI".
[[nodiscard]] PyResult<PyObject*> py_query_result(sparql_eval::QueryResult result);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_QUERY_RESULTS_H_
