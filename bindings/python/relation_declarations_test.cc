// The relation declaration readers against an embedded interpreter: declarations are built by
// evaluating Python expressions, so the cases read as a caller would write them.
#include "bindings/python/relation_declarations.h"

#include <gtest/gtest.h>

#include <string>

#include "bindings/python/testing/embedded_interpreter.h"

namespace korvan::py {
namespace {

constexpr const char* kIri = "urn:x:rel";
constexpr const char* kShape = "(subject_arity, object_arity, rows)";
constexpr const char* kShapeError =
    "property function <urn:x:rel> must be declared as (subject_arity, object_arity, rows), "
    "optionally followed by one attestation position (generation, incompleteness)";

// The value of a Python expression (a new reference).
PyObject* eval(const char* expression) {
  PyObject* globals = PyDict_New();
  PyObject* value = PyRun_String(expression, Py_eval_input, globals, globals);
  Py_DECREF(globals);
  EXPECT_NE(value, nullptr) << expression;
  return value;
}

// The message of a TypeError refusal ("" for any other type); the error is consumed.
std::string type_error_message(PyErr error) {
  std::move(error).restore();
  testing_support::Raised raised = testing_support::take_raised();
  return raised.type != nullptr && PyErr_GivenExceptionMatches(raised.type, PyExc_TypeError)
             ? raised.message
             : std::string();
}

std::string declaration_refusal(const char* expression) {
  PyObject* declaration = eval(expression);
  PyResult<RelationDeclaration> read = relation_declaration_items(kIri, declaration, kShape);
  Py_DECREF(declaration);
  if (read) return "accepted";
  return type_error_message(std::move(read.error()));
}

TEST(RelationDeclarationItems, ThreeItemsOfAnySequenceOtherThanStr) {
  for (const char* expression : {"(1, 2, ['r'])", "[1, 2, ['r']]"}) {
    PyObject* declaration = eval(expression);
    PyResult<RelationDeclaration> read = relation_declaration_items(kIri, declaration, kShape);
    Py_DECREF(declaration);
    ASSERT_TRUE(read.has_value()) << expression;
    EXPECT_EQ(PyLong_AsLong(read->item(0)), 1);
    EXPECT_EQ(PyLong_AsLong(read->item(1)), 2);
    EXPECT_TRUE(PyList_Check(read->item(2)));
    EXPECT_FALSE(read->attestation().has_value());
  }
}

TEST(RelationDeclarationItems, AFourthItemIsAnAttestationPosition) {
  const struct {
    const char* expression;
    std::optional<std::string> generation;
    std::optional<std::string> incompleteness;
  } cases[] = {
      {"(1, 2, [], ('g1', None))", "g1", std::nullopt},
      {"(1, 2, [], [None, 'open'])", std::nullopt, "open"},
  };
  for (const auto& c : cases) {
    PyObject* declaration = eval(c.expression);
    PyResult<RelationDeclaration> read = relation_declaration_items(kIri, declaration, kShape);
    Py_DECREF(declaration);
    ASSERT_TRUE(read.has_value()) << c.expression;
    ASSERT_TRUE(read->attestation().has_value());
    EXPECT_EQ(read->attestation()->generation, c.generation);
    EXPECT_EQ(read->attestation()->incompleteness, c.incompleteness);
  }
}

TEST(RelationDeclarationItems, Refusals) {
  const struct {
    const char* expression;
    std::string message;
  } cases[] = {
      {"'abc'", kShapeError},
      {"b'abcd'", kShapeError},
      {"5", kShapeError},
      {"{1: 2, 3: 4, 5: 6}", kShapeError},
      {"(1, 2)", kShapeError},
      {"(1, 2, [], None, None)", kShapeError},
      {"(1, 2, [], ('g', None, None))", kShapeError},
      {"(1, 2, [], 'gi')", kShapeError},
      {"(1, 2, [], (1, None))",
       "property function <urn:x:rel>: an attestation's `generation` must be a str or None"},
      {"(1, 2, [], (None, b'x'))",
       "property function <urn:x:rel>: an attestation's `incompleteness` must be a str or None"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(declaration_refusal(c.expression), c.message) << c.expression;
}

TEST(PathRelationFields, RangesOfTheTwoWidths) {
  const std::string min_hops_error =
      "path relation <urn:x:rel>: `min_hops` must be a non-negative integer in range";
  const struct {
    const char* expression;
    bool wide;
    std::optional<uint64_t> value;
  } cases[] = {
      {"0", false, 0},
      {"True", false, 1},
      {"4294967295", false, 4294967295u},
      {"4294967296", false, std::nullopt},
      {"-1", false, std::nullopt},
      {"1.0", false, std::nullopt},
      {"'3'", false, std::nullopt},
      {"None", false, std::nullopt},
      {"4294967296", true, 4294967296u},
      {"2**64 - 1", true, 18446744073709551615u},
      {"2**64", true, std::nullopt},
      {"-1", true, std::nullopt},
      {"__import__('operator').index(7)", true, 7},
  };
  for (const auto& c : cases) {
    PyObject* value = eval(c.expression);
    std::optional<uint64_t> read;
    std::string refusal;
    if (c.wide) {
      PyResult<uint64_t> field = path_relation_u64_field(kIri, value, "min_hops");
      if (field) {
        read = *field;
      } else {
        refusal = type_error_message(std::move(field.error()));
      }
    } else {
      PyResult<uint32_t> field = path_relation_u32_field(kIri, value, "min_hops");
      if (field) {
        read = *field;
      } else {
        refusal = type_error_message(std::move(field.error()));
      }
    }
    Py_DECREF(value);
    EXPECT_EQ(read, c.value) << c.expression;
    EXPECT_EQ(refusal, c.value ? "" : min_hops_error) << c.expression;
    EXPECT_FALSE(PyErr_Occurred()) << c.expression;
  }
}

TEST(PathRelationFields, AnIndexMethodIsRead) {
  PyObject* globals = PyDict_New();
  PyObject* ran =
      PyRun_String("class Hops:\n    def __index__(self):\n        return 9\nvalue = Hops()\n",
                   Py_file_input, globals, globals);
  ASSERT_NE(ran, nullptr);
  Py_DECREF(ran);
  PyResult<uint32_t> field =
      path_relation_u32_field(kIri, PyDict_GetItemString(globals, "value"), "max_hops");
  Py_DECREF(globals);
  ASSERT_TRUE(field.has_value());
  EXPECT_EQ(*field, 9u);
}

}  // namespace
}  // namespace korvan::py
