#include "bindings/python/relation_declarations.h"

#include <limits>
#include <string>
#include <utility>

#include "bindings/python/frame.h"

namespace korvan::py {
namespace {

PyErr shape_error(std::string_view iri, std::string_view shape) {
  std::string message = "property function <";
  message += iri;
  message += "> must be declared as ";
  message += shape;
  message += ", optionally followed by one attestation position (generation, incompleteness)";
  return type_error(std::move(message));
}

PyErr range_error(std::string_view iri, std::string_view field) {
  std::string message = "path relation <";
  message += iri;
  message += ">: `";
  message += field;
  message += "` must be a non-negative integer in range";
  return type_error(std::move(message));
}

// The value of an integer-like object when it lies in 0..`max`; nothing (the reading error
// cleared) otherwise.
std::optional<uint64_t> read_unsigned(PyObject* value, uint64_t max) {
  PyObject* index = PyIndex_Check(value) ? PyNumber_Index(value) : nullptr;
  if (index == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  const unsigned long long read = PyLong_AsUnsignedLongLong(index);
  Py_DECREF(index);
  if (read == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (read > max) return std::nullopt;
  return static_cast<uint64_t>(read);
}

}  // namespace

RelationDeclaration::RelationDeclaration(std::array<PyObject*, 3> items,
                                         std::optional<AttestationPosition> position)
    : items_(items), attestation_(std::move(position)) {}

RelationDeclaration::RelationDeclaration(RelationDeclaration&& other) noexcept
    : items_(other.items_), attestation_(std::move(other.attestation_)) {
  other.items_ = {nullptr, nullptr, nullptr};
}

RelationDeclaration::~RelationDeclaration() {
  for (PyObject* item : items_) release_reference(item);
}

[[nodiscard]] PyResult<RelationDeclaration> relation_declaration_items(std::string_view iri,
                                                                       PyObject* declaration,
                                                                       std::string_view shape) {
  if (PyUnicode_Check(declaration) || !PySequence_Check(declaration)) {
    return std::unexpected(shape_error(iri, shape));
  }
  PyObject* list = PySequence_List(declaration);
  if (list == nullptr) {
    PyErr_Clear();
    return std::unexpected(shape_error(iri, shape));
  }
  const Py_ssize_t size = PyList_GET_SIZE(list);
  std::optional<AttestationPosition> position;
  if (size == 4) {
    std::string context = "property function <";
    context += iri;
    context += '>';
    PyResult<std::optional<AttestationPosition>> read =
        attestation_position_from_py(PyList_GET_ITEM(list, 3), context);
    if (!read || !*read) {
      Py_DECREF(list);
      if (!read) return std::unexpected(std::move(read.error()));
      return std::unexpected(shape_error(iri, shape));
    }
    position = std::move(**read);
  } else if (size != 3) {
    Py_DECREF(list);
    return std::unexpected(shape_error(iri, shape));
  }
  std::array<PyObject*, 3> items;
  for (Py_ssize_t i = 0; i < 3; ++i) items[i] = Py_NewRef(PyList_GET_ITEM(list, i));
  Py_DECREF(list);
  return RelationDeclaration(items, std::move(position));
}

[[nodiscard]] PyResult<uint32_t> path_relation_u32_field(std::string_view iri, PyObject* value,
                                                         std::string_view field) {
  std::optional<uint64_t> read = read_unsigned(value, std::numeric_limits<uint32_t>::max());
  if (!read) return std::unexpected(range_error(iri, field));
  return static_cast<uint32_t>(*read);
}

[[nodiscard]] PyResult<uint64_t> path_relation_u64_field(std::string_view iri, PyObject* value,
                                                         std::string_view field) {
  std::optional<uint64_t> read = read_unsigned(value, std::numeric_limits<uint64_t>::max());
  if (!read) return std::unexpected(range_error(iri, field));
  return *read;
}

}  // namespace korvan::py
