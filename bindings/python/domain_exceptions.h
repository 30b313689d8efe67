// The three domain exception types: refusals that callers branch on by a machine-readable
// label instead of by message text. Each derives from ValueError, is created once per process
// and reports its submodule as `__module__`:
//
//   ShapesImportError   "shacl.ShapesImportError"       kind (label), iris (list)
//   ShapesProductError  "shacl.ShapesProductError"      dimension (label or None)
//   PlanDocumentError   "retrieval.PlanDocumentError"   refusal (label)
//
// Raising sites build the error with the helpers below and return it as the body's failure:
//
//   return std::unexpected(plan_document_error(message, "truncated"));
#ifndef KORVAN_BINDINGS_PYTHON_DOMAIN_EXCEPTIONS_H_
#define KORVAN_BINDINGS_PYTHON_DOMAIN_EXCEPTIONS_H_

#include <Python.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bindings/python/py_error.h"

namespace korvan::py {

enum class DomainException { kShapesImportError, kShapesProductError, kPlanDocumentError };

// The exception type, created on first use (borrowed; it lives as long as the process). A type
// the interpreter cannot create ends the call with the internal failure
// "Failed to initialize new exception type." followed by the interpreter's error.
PyObject* domain_exception_type(DomainException which);

// The refusals. If setting an attribute fails, that failure is returned instead.
PyErr shapes_import_error(std::string_view message, std::string_view kind,
                          std::span<const std::string> iris);
PyErr shapes_product_error(std::string_view message, std::optional<std::string_view> dimension);
PyErr plan_document_error(std::string_view message, std::string_view refusal);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_DOMAIN_EXCEPTIONS_H_
