#include "bindings/python/result_convert.h"

#include <utility>

#include "base/try.h"

namespace korvan::py {
namespace {

PyObject* new_u64(uint64_t value) {
  PyObject* number = PyLong_FromUnsignedLongLong(value);
  if (number == nullptr) {
    PyErr_WriteUnraisable(nullptr);
    throw_internal_failure("the interpreter could not build an int");
  }
  return number;
}

template <class Texts>
[[nodiscard]] PyResult<PyObject*> texts_to_list(const Texts& texts) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(texts.size()));
  if (list == nullptr) return fetched();
  Py_ssize_t index = 0;
  for (const auto& text : texts) {
    PyObject* item;
    try {
      item = new_str(text);
    } catch (...) {
      Py_DECREF(list);
      throw;
    }
    if (index < PyList_GET_SIZE(list)) {
      PyList_SET_ITEM(list, index, item);
    } else {
      int status = PyList_Append(list, item);
      Py_DECREF(item);
      if (status < 0) {
        Py_DECREF(list);
        return fetched();
      }
    }
    ++index;
  }
  return list;
}

}  // namespace

[[nodiscard]] PyResult<void> dict_set_object(PyObject* dict, std::string_view key,
                                             PyObject* value) {
  if (value == nullptr) return fetched();
  PyObject* key_object;
  try {
    key_object = new_str(key);
  } catch (...) {
    Py_DECREF(value);
    throw;
  }
  int status = PyDict_SetItem(dict, key_object, value);
  Py_DECREF(key_object);
  Py_DECREF(value);
  if (status < 0) return fetched();
  return {};
}

[[nodiscard]] PyResult<void> dict_set_text(PyObject* dict, std::string_view key,
                                           std::string_view value) {
  return dict_set_object(dict, key, new_str(value));
}

[[nodiscard]] PyResult<void> dict_set_optional_text(PyObject* dict, std::string_view key,
                                                    const std::optional<std::string>& value) {
  return dict_set_object(dict, key, value ? new_str(*value) : Py_NewRef(Py_None));
}

[[nodiscard]] PyResult<void> dict_set_u64(PyObject* dict, std::string_view key, uint64_t value) {
  return dict_set_object(dict, key, new_u64(value));
}

[[nodiscard]] PyResult<void> dict_set_optional_u64(PyObject* dict, std::string_view key,
                                                   std::optional<uint64_t> value) {
  return dict_set_object(dict, key, value ? new_u64(*value) : Py_NewRef(Py_None));
}

[[nodiscard]] PyResult<void> dict_set_bool(PyObject* dict, std::string_view key, bool value) {
  return dict_set_object(dict, key, Py_NewRef(value ? Py_True : Py_False));
}

[[nodiscard]] PyResult<void> dict_set_texts(PyObject* dict, std::string_view key,
                                            std::span<const std::string> values) {
  PyObject* list = KORVAN_TRY(list_of_texts(values));
  return dict_set_object(dict, key, list);
}

[[nodiscard]] PyResult<void> dict_set_optional_texts(
    PyObject* dict, std::string_view key, const std::optional<std::vector<std::string>>& values) {
  if (!values) return dict_set_object(dict, key, Py_NewRef(Py_None));
  return dict_set_texts(dict, key, *values);
}

[[nodiscard]] PyResult<void> dict_set_u32s(PyObject* dict, std::string_view key,
                                           std::span<const uint32_t> values) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(values.size()));
  if (list == nullptr) return fetched();
  for (size_t i = 0; i < values.size(); ++i) {
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), new_u64(values[i]));
  }
  return dict_set_object(dict, key, list);
}

[[nodiscard]] PyResult<PyObject*> list_of_texts(std::span<const std::string> texts) {
  return texts_to_list(texts);
}

[[nodiscard]] PyResult<PyObject*> list_of_texts(std::span<const std::string_view> texts) {
  return texts_to_list(texts);
}

[[nodiscard]] PyResult<PyObject*> py_output_write(PyObject* output, PyObject* data) {
  PyObject* name = PyUnicode_FromString("write");
  if (name == nullptr) {
    Py_DECREF(data);
    return fetched();
  }
  PyObject* call_args[] = {output, data};
  PyObject* result = PyObject_VectorcallMethod(name, call_args, 2, nullptr);
  Py_DECREF(name);
  Py_DECREF(data);
  if (result == nullptr) return fetched();
  return result;
}

}  // namespace korvan::py
