// See retrieval_args.h.
#include "bindings/python/retrieval_args.h"

#include "rdf-core/retrieval/retrieval_argument_errors.h"

namespace korvan::py {
namespace {

// The UTF-8 text of a str; nothing (with the conversion's error cleared) for anything else.
std::optional<std::string_view> str_text(PyObject* value) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_Check(value) ? PyUnicode_AsUTF8AndSize(value, &size) : nullptr;
  if (data == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string_view(data, static_cast<size_t>(size));
}

}  // namespace

[[nodiscard]] PyResult<std::optional<std::string>> read_fidelity_axis(PyObject* value,
                                                                      std::string_view ctx,
                                                                      std::string_view key) {
  if (value == Py_None) return std::optional<std::string>();
  std::optional<std::string_view> text = str_text(value);
  if (!text)
    return std::unexpected(type_error(rdf_core::retrieval_fidelity_type_message(ctx, key)));
  if (!rdf_core::text_has_non_white_space(*text)) {
    return std::unexpected(value_error(rdf_core::retrieval_fidelity_empty_message(ctx, key)));
  }
  return std::optional<std::string>(std::string(*text));
}

PyErr attestation_axis_type_error(std::string_view ctx, std::string_view key) {
  return type_error(rdf_core::retrieval_attestation_type_message(ctx, key));
}

[[nodiscard]] PyResult<std::optional<AttestationPosition>> attestation_position_from_py(
    PyObject* value, std::string_view ctx) {
  if (PyUnicode_Check(value) || PyBytes_Check(value) || !PySequence_Check(value)) {
    return std::optional<AttestationPosition>();
  }
  const Py_ssize_t size = PySequence_Size(value);
  if (size != 2) {
    if (size < 0) PyErr_Clear();
    return std::optional<AttestationPosition>();
  }
  AttestationPosition position;
  const struct {
    const char* field;
    std::optional<std::string>* out;
  } axes[] = {{"generation", &position.generation}, {"incompleteness", &position.incompleteness}};
  for (Py_ssize_t i = 0; i < 2; ++i) {
    PyObject* item = PySequence_GetItem(value, i);
    if (item == nullptr) return fetched();
    if (item != Py_None) {
      std::optional<std::string_view> text = str_text(item);
      if (text) *axes[i].out = std::string(*text);
    }
    const bool refused = item != Py_None && !axes[i].out->has_value();
    Py_DECREF(item);
    if (refused) return std::unexpected(attestation_axis_type_error(ctx, axes[i].field));
  }
  return std::optional<AttestationPosition>(std::move(position));
}

PyErr guard_type_error(std::string_view ctx) {
  return type_error(rdf_core::retrieval_guard_type_message(ctx));
}

PyErr context_eval_value_error(std::string_view ctx, std::string_view eval_display) {
  return value_error(rdf_core::retrieval_context_eval_message(ctx, eval_display));
}

[[nodiscard]] PyResult<std::optional<std::string>> read_statistics_text(PyObject* statistics,
                                                                        std::string_view key) {
  PyObject* name = PyUnicode_FromStringAndSize(key.data(), static_cast<Py_ssize_t>(key.size()));
  if (name == nullptr) return fetched();
  PyObject* value = nullptr;
  int found = PyDict_GetItemRef(statistics, name, &value);
  Py_DECREF(name);
  if (found < 0) return fetched();
  if (found == 0) return std::optional<std::string>();
  std::optional<std::string_view> text = str_text(value);
  std::optional<std::string> out;
  if (text) out = std::string(*text);
  Py_DECREF(value);
  if (!out) return std::unexpected(type_error(rdf_core::retrieval_statistics_type_message(key)));
  return out;
}

}  // namespace korvan::py
