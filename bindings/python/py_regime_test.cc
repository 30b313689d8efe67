// py_regime_from_object against an embedded interpreter: members, keywords and refusals.
#include "bindings/python/py_regime.h"

#include <gtest/gtest.h>

#include <string>

#include "bindings/python/enumerations.h"
#include "bindings/python/testing/embedded_interpreter.h"

namespace korvan::py {
namespace {

// The type and message of a refusal.
std::pair<PyObject*, std::string> refusal(PyErr error) {
  std::move(error).restore();
  testing_support::Raised raised = testing_support::take_raised();
  return {raised.type, std::move(raised.message)};
}

TEST(PyRegimeFromObject, MembersAndKeywordsGiveTheSameRegime) {
  PyResult<PyTypeObject*> type = regime_class.type();
  ASSERT_TRUE(type.has_value());
  const struct {
    const char* member;
    const char* keyword;
    datalog::Regime regime;
  } cases[] = {
      {"SIMPLE", "simple", datalog::Regime::Simple},
      {"RDF", "rdf", datalog::Regime::Rdf},
      {"RDFS", "rdfs", datalog::Regime::Rdfs},
      {"OWL_RL", "owl-rl", datalog::Regime::OwlRl},
      {"OWL_DIRECT", "owl-direct", datalog::Regime::OwlDirect},
      {"RIF", "rif", datalog::Regime::Rif},
      {"D", "d", datalog::Regime::D},
  };
  for (const auto& c : cases) {
    PyObject* member = PyObject_GetAttrString(reinterpret_cast<PyObject*>(*type), c.member);
    ASSERT_NE(member, nullptr) << c.member;
    PyResult<datalog::Regime> from_member = py_regime_from_object(member);
    Py_DECREF(member);
    ASSERT_TRUE(from_member.has_value()) << c.member;
    EXPECT_EQ(*from_member, c.regime);
    PyObject* keyword = PyUnicode_FromString(c.keyword);
    PyResult<datalog::Regime> from_keyword = py_regime_from_object(keyword);
    Py_DECREF(keyword);
    ASSERT_TRUE(from_keyword.has_value()) << c.keyword;
    EXPECT_EQ(*from_keyword, c.regime);
  }
}

TEST(PyRegimeFromObject, RefusalsAreValueErrorsListingTheKeywords) {
  PyObject* unknown = PyUnicode_FromString("OWL-RL");
  PyResult<datalog::Regime> parsed = py_regime_from_object(unknown);
  Py_DECREF(unknown);
  ASSERT_FALSE(parsed.has_value());
  auto [type, message] = refusal(std::move(parsed.error()));
  EXPECT_EQ(type, PyExc_ValueError);
  EXPECT_EQ(message,
            "unknown entailment regime \"OWL-RL\"; accepted: simple, rdf, rdfs, owl-rl, "
            "owl-direct, rif, d");

  PyObject* three = PyLong_FromLong(3);
  parsed = py_regime_from_object(three);
  Py_DECREF(three);
  ASSERT_FALSE(parsed.has_value());
  auto [other_type, other_message] = refusal(std::move(parsed.error()));
  EXPECT_EQ(other_type, PyExc_ValueError);
  EXPECT_EQ(other_message,
            "regime must be a korvan.entail.Regime member or one of: simple, rdf, rdfs, owl-rl, "
            "owl-direct, rif, d");
}

}  // namespace
}  // namespace korvan::py
