#include "bindings/python/domain_exceptions.h"

#include <utility>

#include "bindings/python/frame.h"
#include "bindings/python/once_cell.h"
#include "bindings/python/result_convert.h"

namespace korvan::py {
namespace {

struct ExceptionDef {
  const char* qualified_name;
  const char* doc;
};

constexpr ExceptionDef kExceptionDefs[] = {
    {"shacl.ShapesImportError",
     "A shapes graph whose owl:imports closure or sh:shapesGraph links cannot be used.\n\n"
     "Branch on the `kind` attribute, never on the message. `kind` is one of "
     "\"unresolved-import\", \"unreached-import\", \"incompatible-import-versions\", "
     "\"invalid-import\", \"unresolved-shapes-graph-link\", \"unheld-shapes-graph-link\", "
     "\"invalid-shapes-graph-link\"; `iris` lists the IRIs (or values) the refusal names.\n\n"
     "Subclasses ValueError, so existing ValueError handlers keep working."},
    {"shacl.ShapesProductError",
     "A prepared shapes product refused at admission.\n\n"
     "Branch on the `dimension` attribute, never on the message. `dimension` is one of "
     "\"magic\", \"format-version\", \"stage-id\", \"profile\", \"truncated\", \"trailer\", "
     "\"section-digest\", \"container-digest\", \"dataset-identity\", \"shapes-graph\", "
     "\"prefixes\", \"base\", \"vocabulary\", \"function-registry\", \"aggregate-registry\", "
     "\"property-function-registry\", \"class-catalog\", \"parse-configuration\", "
     "\"included-graphs\", \"unsupported-capability\", \"depth-limit\", \"malformed\", or None "
     "when the failure happened before any product existed (a shapes or data document that "
     "did not parse).\n\n"
     "Subclasses ValueError, so existing ValueError handlers keep working."},
    {"retrieval.PlanDocumentError",
     "A retrieval plan document refused while decoding or certifying it.\n\n"
     "Branch on the `refusal` attribute, never on the message. Decoding refusals: "
     "\"version\", \"truncated\", \"trailing-bytes\", \"invalid-tag\", \"invalid-utf8\", "
     "\"invalid-iri\", \"non-ascending-keys\", \"non-ascending-selectivity-terms\", "
     "\"duplicate-stratum-depth\", \"duplicate-stratum-derivation\", "
     "\"duplicate-statistics-subject\", \"duplicate-selectivity-term\". Certificate refusals: "
     "\"depth-not-derivable\", \"depth-without-derivation\", \"derivation-without-depth\", "
     "\"derivation-without-statistics-entry\", \"statistics-entry-contradicts-derivation\", "
     "\"selectivity-term-out-of-range\", \"unconsulted-statistics-subject\".\n\n"
     "Subclasses ValueError, so existing ValueError handlers keep working."},
};

OnceObject g_types[std::size(kExceptionDefs)];

[[noreturn]] void fail_creation() {
  std::string message = "Failed to initialize new exception type.";
  PyObject* raised = PyErr_GetRaisedException();
  if (raised != nullptr) {
    if (PyObject* text = PyObject_Repr(raised)) {
      if (const char* utf8 = PyUnicode_AsUTF8(text)) {
        message += " ";
        message += utf8;
      }
      Py_DECREF(text);
    }
    PyErr_Clear();
    Py_DECREF(raised);
  }
  throw_internal_failure(std::move(message));
}

// Builds an instance of `which` carrying `message`; attributes are set by the caller.
[[nodiscard]] PyResult<PyObject*> new_exception(DomainException which, std::string_view message) {
  PyObject* type = domain_exception_type(which);
  PyObject* text = new_str(message);
  PyObject* exception = PyObject_CallOneArg(type, text);
  Py_DECREF(text);
  if (exception == nullptr) return fetched();
  return exception;
}

// Sets one attribute; `value` (a new reference) is stolen, nullptr passes on the error.
[[nodiscard]] PyResult<void> set_attribute(PyObject* exception, const char* name, PyObject* value) {
  if (value == nullptr) return fetched();
  int status = PyObject_SetAttrString(exception, name, value);
  Py_DECREF(value);
  if (status < 0) return fetched();
  return {};
}

// The raised instance, or the failure of setting its attributes.
PyErr finish(PyObject* exception, PyResult<void> attributes_set) {
  if (!attributes_set) {
    Py_DECREF(exception);
    return std::move(attributes_set.error());
  }
  return PyErr::from_object(exception);
}

}  // namespace

PyObject* domain_exception_type(DomainException which) {
  const ExceptionDef& def = kExceptionDefs[static_cast<size_t>(which)];
  PyResult<PyObject*> type =
      g_types[static_cast<size_t>(which)].get_or_init([&def]() -> PyResult<PyObject*> {
        PyObject* made =
            PyErr_NewExceptionWithDoc(def.qualified_name, def.doc, PyExc_ValueError, nullptr);
        if (made == nullptr) fail_creation();
        return made;
      });
  if (!type) {
    std::move(type.error()).restore();
    fail_creation();
  }
  return *type;
}

PyErr shapes_import_error(std::string_view message, std::string_view kind,
                          std::span<const std::string> iris) {
  PyResult<PyObject*> exception = new_exception(DomainException::kShapesImportError, message);
  if (!exception) return std::move(exception.error());
  PyResult<void> set = set_attribute(*exception, "kind", new_str(kind));
  if (set) {
    PyResult<PyObject*> list = list_of_texts(iris);
    set =
        list ? set_attribute(*exception, "iris", *list) : std::unexpected(std::move(list.error()));
  }
  return finish(*exception, std::move(set));
}

PyErr shapes_product_error(std::string_view message, std::optional<std::string_view> dimension) {
  PyResult<PyObject*> exception = new_exception(DomainException::kShapesProductError, message);
  if (!exception) return std::move(exception.error());
  PyObject* value = dimension ? new_str(*dimension) : Py_NewRef(Py_None);
  return finish(*exception, set_attribute(*exception, "dimension", value));
}

PyErr plan_document_error(std::string_view message, std::string_view refusal) {
  PyResult<PyObject*> exception = new_exception(DomainException::kPlanDocumentError, message);
  if (!exception) return std::move(exception.error());
  return finish(*exception, set_attribute(*exception, "refusal", new_str(refusal)));
}

}  // namespace korvan::py
