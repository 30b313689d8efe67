// Loading one RDF document into a store: the road shared by `Store.load`, `Store.bulk_load`
// and `MutableDataset.load`.
//
// The call checks its arguments, reads the document (bytes, text, or a file the caller names
// by `path`, read with the interpreter detached), draws a fresh blank-node scope, parses and
// inserts with the interpreter detached, and returns the document's prefix declarations as a
// list of (prefix, namespace) tuples. A load is all or nothing: its statements go to the store
// as one batch (`insert_batch`), so when any quad of the document is refused the store is
// exactly as it was.
#ifndef KORVAN_BINDINGS_PYTHON_PY_STORE_LOAD_H_
#define KORVAN_BINDINGS_PYTHON_PY_STORE_LOAD_H_

#include <Python.h>

#include <cstdint>
#include <expected>
#include <span>

#include "bindings/python/py_error.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf/codec/syntax_table.h"

namespace korvan::py {

// The syntax an `RdfFormat` member code names (member codes are not syntax ids).
rdf::RdfSyntax rdf_format_syntax(uint8_t code);

struct LoadFlavor {
  // "Store.load", "MutableDataset.load", ...: the name in argument errors.
  const char* function;
  // Put before the parse failure's display text: "load error: " or "load parse error: ".
  const char* parse_error_prefix;
};

// The body of the load methods, `self` an instance of a store class.
[[nodiscard]] PyResult<PyObject*> store_load(const LoadFlavor& flavor, PyObject* self,
                                             PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames);

// A load method of one flavor: `fastcall_meth<load_method<kFlavor>>()`.
template <const LoadFlavor& kFlavor>
[[nodiscard]] PyResult<PyObject*> load_method(PyObject* self, PyObject* const* args,
                                              Py_ssize_t nargs, PyObject* kwnames) {
  return store_load(kFlavor, self, args, nargs, kwnames);
}

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_LOAD_H_
