// Readers of the entries of the three relation dictionaries a query call accepts: `relations`
// and `relations_from_graph` (a declaration of three items, optionally followed by one
// attestation position) and `path_relations` (integer fields of a path-witness traversal).
//
//   PyResult<RelationDeclaration> d = relation_declaration_items(
//       iri, declaration, "(subject_arity, object_arity, rows)");
//   PyObject* rows = d->item(2);   // borrowed from `d`, not converted
//   PyResult<uint32_t> min_hops = path_relation_u32_field(iri, value, "min_hops");
//
// Every refusal is a TypeError naming the relation; the conversion error underneath is dropped.
#ifndef KORVAN_BINDINGS_PYTHON_RELATION_DECLARATIONS_H_
#define KORVAN_BINDINGS_PYTHON_RELATION_DECLARATIONS_H_

#include <Python.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "bindings/python/py_error.h"
#include "bindings/python/retrieval_args.h"

namespace korvan::py {

// The first three items of a declaration (strong references, released with the value) and its
// optional attestation position.
class RelationDeclaration {
 public:
  RelationDeclaration(std::array<PyObject*, 3> items, std::optional<AttestationPosition> position);
  RelationDeclaration(RelationDeclaration&& other) noexcept;
  RelationDeclaration(const RelationDeclaration&) = delete;
  RelationDeclaration& operator=(const RelationDeclaration&) = delete;
  RelationDeclaration& operator=(RelationDeclaration&&) = delete;
  ~RelationDeclaration();

  // Item 0, 1 or 2, borrowed.
  PyObject* item(size_t index) const { return items_[index]; }
  const std::optional<AttestationPosition>& attestation() const { return attestation_; }

 private:
  std::array<PyObject*, 3> items_;
  std::optional<AttestationPosition> attestation_;
};

// A declaration: a sequence other than str of three items, or of four whose fourth is an
// attestation position. Refusals: the attestation reader's TypeError (context
// "property function <{iri}>") for a bad generation or incompleteness, else the TypeError
// "property function <{iri}> must be declared as {shape}, optionally followed by one
// attestation position (generation, incompleteness)".
[[nodiscard]] PyResult<RelationDeclaration> relation_declaration_items(std::string_view iri,
                                                                       PyObject* declaration,
                                                                       std::string_view shape);

// An integer field of a path relation (an int, a bool, or an object with __index__) within
// 0..2^32-1 or 0..2^64-1; otherwise the TypeError
// "path relation <{iri}>: `{field}` must be a non-negative integer in range".
[[nodiscard]] PyResult<uint32_t> path_relation_u32_field(std::string_view iri, PyObject* value,
                                                         std::string_view field);
[[nodiscard]] PyResult<uint64_t> path_relation_u64_field(std::string_view iri, PyObject* value,
                                                         std::string_view field);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_RELATION_DECLARATIONS_H_
