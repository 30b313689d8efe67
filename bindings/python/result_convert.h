// Conversion of native results into Python values: result dictionaries, lists of texts, and
// bytes handed to a file-like `output` object.
//
// Dictionary setters convert one native value each and store it under a key; keys keep the
// order in which the entry point sets them. An absent optional becomes the key with None:
//
//   PyObject* dict = PyDict_New();
//   if (auto ok = dict_set_text(dict, "name", record.name); !ok) ...
//   if (auto ok = dict_set_optional_u64(dict, "count", record.count); !ok) ...
//
// A str the interpreter cannot build at all (out of memory) is reported as unraisable and ends
// the call with an internal failure; other failures return the interpreter's error.
#ifndef KORVAN_BINDINGS_PYTHON_RESULT_CONVERT_H_
#define KORVAN_BINDINGS_PYTHON_RESULT_CONVERT_H_

#include <Python.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/python/frame.h"
#include "bindings/python/py_error.h"

namespace korvan::py {

// Stores `value` (a new reference, stolen; nullptr passes on the interpreter's error).
[[nodiscard]] PyResult<void> dict_set_object(PyObject* dict, std::string_view key, PyObject* value);

[[nodiscard]] PyResult<void> dict_set_text(PyObject* dict, std::string_view key,
                                           std::string_view value);
[[nodiscard]] PyResult<void> dict_set_optional_text(PyObject* dict, std::string_view key,
                                                    const std::optional<std::string>& value);
[[nodiscard]] PyResult<void> dict_set_u64(PyObject* dict, std::string_view key, uint64_t value);
[[nodiscard]] PyResult<void> dict_set_optional_u64(PyObject* dict, std::string_view key,
                                                   std::optional<uint64_t> value);
[[nodiscard]] PyResult<void> dict_set_bool(PyObject* dict, std::string_view key, bool value);
[[nodiscard]] PyResult<void> dict_set_texts(PyObject* dict, std::string_view key,
                                            std::span<const std::string> values);
[[nodiscard]] PyResult<void> dict_set_optional_texts(
    PyObject* dict, std::string_view key, const std::optional<std::vector<std::string>>& values);
[[nodiscard]] PyResult<void> dict_set_u32s(PyObject* dict, std::string_view key,
                                           std::span<const uint32_t> values);

// A new list of str, one per text, in order.
[[nodiscard]] PyResult<PyObject*> list_of_texts(std::span<const std::string> texts);
[[nodiscard]] PyResult<PyObject*> list_of_texts(std::span<const std::string_view> texts);

// A new list built by `convert` (record -> PyResult<PyObject*>) for each record, in order; the
// list is released when a conversion fails.
template <class Records, class Convert>
[[nodiscard]] PyResult<PyObject*> list_from(const Records& records, Convert&& convert) {
  PyObject* list = PyList_New(0);
  if (list == nullptr) return fetched();
  for (const auto& record : records) {
    PyResult<PyObject*> item = convert(record);
    if (!item) {
      Py_DECREF(list);
      return std::unexpected(std::move(item.error()));
    }
    int status = PyList_Append(list, *item);
    Py_DECREF(*item);
    if (status < 0) {
      Py_DECREF(list);
      return fetched();
    }
  }
  return list;
}

// Calls `output.write(data)` once; `data` (a new reference) is stolen. Returns what write
// returned (a new reference) or the exception it raised.
[[nodiscard]] PyResult<PyObject*> py_output_write(PyObject* output, PyObject* data);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_RESULT_CONVERT_H_
