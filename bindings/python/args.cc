#include "bindings/python/args.h"

#include <string>
#include <utility>
#include <vector>

#include "base/try.h"

namespace korvan::py {
namespace {

std::string prefix(const Signature& signature) {
  std::string text = signature.function;
  text += "()";
  return text;
}

std::string quoted_list(const std::vector<const char*>& names) {
  // 'a'; 'a' and 'b'; 'a', 'b', and 'c' (the interpreter's own wording).
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      if (names.size() > 2) text += ",";
      text += i + 1 == names.size() ? " and " : " ";
    }
    text += "'";
    text += names[i];
    text += "'";
  }
  return text;
}

std::string utf8_of(PyObject* name) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(name, &size);
  if (data == nullptr) {
    PyErr_Clear();
    return "?";
  }
  return std::string(data, static_cast<size_t>(size));
}

// Places one keyword argument; `positional_only_hits` collects positional-only names used as
// keywords.
[[nodiscard]] PyResult<void> place_keyword(const Signature& signature, PyObject* name,
                                           PyObject* value, PyObject** out,
                                           std::vector<const char*>& positional_only_hits) {
  if (!PyUnicode_Check(name)) return std::unexpected(type_error("keywords must be strings"));
  for (size_t i = 0; i < signature.params.size(); ++i) {
    if (!PyUnicode_EqualToUTF8(name, signature.params[i].name)) continue;
    if (i < signature.positional_only) {
      positional_only_hits.push_back(signature.params[i].name);
      return {};
    }
    if (out[i] != nullptr) {
      return std::unexpected(type_error(prefix(signature) + " got multiple values for argument '" +
                                        signature.params[i].name + "'"));
    }
    out[i] = value;
    return {};
  }
  return std::unexpected(type_error(prefix(signature) + " got an unexpected keyword argument '" +
                                    utf8_of(name) + "'"));
}

[[nodiscard]] PyResult<void> place_positional(const Signature& signature, PyObject* const* args,
                                              Py_ssize_t nargs, Py_ssize_t keyword_only_given,
                                              PyObject** out) {
  size_t given = static_cast<size_t>(nargs);
  if (given > signature.positional) {
    size_t required = 0;
    while (required < signature.positional && signature.params[required].required) ++required;
    std::string message = prefix(signature) + " takes ";
    if (required < signature.positional) {
      message += "from " + std::to_string(required) + " to ";
    }
    message += std::to_string(signature.positional) + " positional argument";
    if (signature.positional != 1) message += "s";
    message += " but " + std::to_string(given);
    if (keyword_only_given > 0) {
      message += " positional argument";
      if (given != 1) message += "s";
      message += " (and " + std::to_string(keyword_only_given) + " keyword-only argument";
      if (keyword_only_given != 1) message += "s";
      message += ")";
    }
    message += given == 1 && keyword_only_given == 0 ? " was given" : " were given";
    return std::unexpected(type_error(std::move(message)));
  }
  for (size_t i = 0; i < given; ++i) out[i] = args[i];
  return {};
}

[[nodiscard]] PyResult<void> check_required(const Signature& signature, PyObject** out,
                                            const std::vector<const char*>& positional_only_hits) {
  if (!positional_only_hits.empty()) {
    std::string names;
    for (size_t i = 0; i < positional_only_hits.size(); ++i) {
      if (i > 0) names += ", ";
      names += "'";
      names += positional_only_hits[i];
      names += "'";
    }
    return std::unexpected(
        type_error(prefix(signature) +
                   " got some positional-only arguments passed as keyword arguments: " + names));
  }
  std::vector<const char*> missing;
  for (size_t i = 0; i < signature.positional; ++i) {
    if (signature.params[i].required && out[i] == nullptr)
      missing.push_back(signature.params[i].name);
  }
  const char* kind = "positional";
  if (missing.empty()) {
    for (size_t i = signature.positional; i < signature.params.size(); ++i) {
      if (signature.params[i].required && out[i] == nullptr) {
        missing.push_back(signature.params[i].name);
      }
    }
    kind = "keyword-only";
  }
  if (missing.empty()) return {};
  std::string message = prefix(signature) + " missing " + std::to_string(missing.size()) +
                        " required " + kind + " argument" + (missing.size() == 1 ? "" : "s") +
                        ": " + quoted_list(missing);
  return std::unexpected(type_error(std::move(message)));
}

Py_ssize_t count_keyword_only(const Signature& signature, PyObject** out) {
  Py_ssize_t count = 0;
  for (size_t i = signature.positional; i < signature.params.size(); ++i) {
    if (out[i] != nullptr) ++count;
  }
  return count;
}

}  // namespace

[[nodiscard]] PyResult<void> extract_fastcall(const Signature& signature, PyObject* const* args,
                                              Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
  nargs = PyVectorcall_NARGS(nargs);
  for (size_t i = 0; i < signature.params.size(); ++i) out[i] = nullptr;
  std::vector<const char*> positional_only_hits;
  // Keywords first, as the interpreter does: their errors win over positional-count errors.
  size_t positional_placed = std::min<size_t>(static_cast<size_t>(nargs), signature.positional);
  for (size_t i = 0; i < positional_placed; ++i) out[i] = args[i];
  if (kwnames != nullptr) {
    Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < count; ++k) {
      PyResult<void> placed = place_keyword(signature, PyTuple_GET_ITEM(kwnames, k),
                                            args[nargs + k], out, positional_only_hits);
      if (!placed) return placed;
    }
  }
  if (PyResult<void> placed =
          place_positional(signature, args, nargs, count_keyword_only(signature, out), out);
      !placed) {
    return placed;
  }
  return check_required(signature, out, positional_only_hits);
}

[[nodiscard]] PyResult<void> extract_tuple_dict(const Signature& signature, PyObject* args,
                                                PyObject* kwargs, PyObject** out) {
  for (size_t i = 0; i < signature.params.size(); ++i) out[i] = nullptr;
  Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  PyObject* const* items = &PyTuple_GET_ITEM(args, 0);
  std::vector<const char*> positional_only_hits;
  size_t positional_placed = std::min<size_t>(static_cast<size_t>(nargs), signature.positional);
  for (size_t i = 0; i < positional_placed; ++i) out[i] = items[i];
  if (kwargs != nullptr) {
    Py_ssize_t position = 0;
    PyObject* name = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &position, &name, &value)) {
      PyResult<void> placed = place_keyword(signature, name, value, out, positional_only_hits);
      if (!placed) return placed;
    }
  }
  if (PyResult<void> placed =
          place_positional(signature, items, nargs, count_keyword_only(signature, out), out);
      !placed) {
    return placed;
  }
  return check_required(signature, out, positional_only_hits);
}

PyErr with_param_note(PyErr error, std::string_view param) {
  std::string note = "while processing '";
  note += param;
  note += "'";
  return std::move(error).with_note(note);
}

[[nodiscard]] PyResult<std::string_view> arg_text(PyObject* value, std::string_view param) {
  if (!PyUnicode_Check(value)) {
    return std::unexpected(with_param_note(conversion_type_error(value, "str"), param));
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) return std::unexpected(with_param_note(PyErr::fetch(), param));
  return std::string_view(data, static_cast<size_t>(size));
}

[[nodiscard]] PyResult<OptionalText> arg_optional_text(PyObject* value, std::string_view param) {
  if (value == nullptr || value == Py_None) return OptionalText{};
  const std::string_view text = KORVAN_TRY(arg_text(value, param));
  return OptionalText{true, text};
}

}  // namespace korvan::py
