// `QuadStore.query`: one SPARQL query against the current contents of a store.
#include "bindings/python/py_store/query.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/try.h"
#include "bindings/python/args.h"
#include "bindings/python/frame.h"
#include "bindings/python/py_store/quad_store.h"
#include "bindings/python/py_store/query_results.h"
#include "bindings/python/py_store/term_classes.h"
#include "bindings/python/py_store/term_convert.h"
#include "rdf-core/mutable/mutable_dataset_freeze.h"
#include "sparql-eval/engine/engine.h"

namespace korvan::py {
namespace {

constexpr Param kQueryParams[] = {
    {"query", true},
    {"substitutions", false},
    {"extension_namespaces", false},
    {"property_fn_namespaces", false},
    {"standpoint_predicates", false},
    {"relations", false},
    {"relations_from_graph", false},
    {"path_relations", false},
    {"aggregate_namespace", false},
};
enum QueryParam : size_t {
  kQuery,
  kSubstitutions,
  kExtensionNamespaces,
  kPropertyFnNamespaces,
  kStandpointPredicates,
  kRelations,
  kRelationsFromGraph,
  kPathRelations,
  kAggregateNamespace,
  kParamCount,
};

bool given(PyObject* value) { return value != nullptr && value != Py_None; }

// A dictionary argument (subclasses accepted): the downcast TypeError naming 'dict' otherwise.
[[nodiscard]] PyResult<PyObject*> arg_dict(PyObject* value, std::string_view param) {
  if (!given(value)) return nullptr;
  if (!PyDict_Check(value)) {
    return std::unexpected(with_param_note(downcast_type_error(value, "dict"), param));
  }
  return value;
}

// A sequence of str other than a str itself.
[[nodiscard]] PyResult<std::vector<std::string>> arg_text_list(PyObject* value,
                                                               std::string_view param) {
  std::vector<std::string> out;
  if (!given(value)) return out;
  if (PyUnicode_Check(value)) {
    return std::unexpected(with_param_note(type_error("Can't extract `str` to `Vec`"), param));
  }
  PyObject* seq = PySequence_Fast(value, "");
  if (seq == nullptr) {
    PyErr_Clear();
    return std::unexpected(with_param_note(conversion_type_error(value, "Sequence"), param));
  }
  struct Release {
    PyObject* seq;
    ~Release() { Py_DECREF(seq); }
  } release{seq};
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
  for (Py_ssize_t i = 0; i < n; ++i) {
    out.emplace_back(KORVAN_TRY(arg_text(PySequence_Fast_GET_ITEM(seq, i), param)));
  }
  return out;
}

// (according_to, sharpens): a tuple of exactly two str.
[[nodiscard]] PyResult<std::optional<std::pair<std::string, std::string>>> arg_standpoint(
    PyObject* value, std::string_view param) {
  if (!given(value)) return std::nullopt;
  if (!PyTuple_Check(value)) {
    return std::unexpected(with_param_note(downcast_type_error(value, "tuple"), param));
  }
  const Py_ssize_t n = PyTuple_GET_SIZE(value);
  if (n != 2) {
    return std::unexpected(with_param_note(
        value_error("expected tuple of length 2, but got tuple of length " + std::to_string(n)),
        param));
  }
  const std::string_view a = KORVAN_TRY(arg_text(PyTuple_GET_ITEM(value, 0), param));
  const std::string_view b = KORVAN_TRY(arg_text(PyTuple_GET_ITEM(value, 1), param));
  return std::make_pair(std::string(a), std::string(b));
}

// The substitution pairs: keys must be `Variable`s, values RDF terms.
[[nodiscard]] PyResult<std::vector<std::pair<std::string, rdf_core::QuadTerm>>> substitution_pairs(
    PyObject* dict) {
  std::vector<std::pair<std::string, rdf_core::QuadTerm>> pairs;
  if (dict == nullptr) return pairs;
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &position, &key, &value)) {
    if (!variable_class.is_instance(key)) {
      return std::unexpected(type_error("substitution keys must be Variable"));
    }
    rdf_core::QuadTerm term = KORVAN_TRY(py_extract_term(value));
    pairs.emplace_back(as<PyVariable>(key)->value, std::move(term));
  }
  return pairs;
}

bool non_empty_dict(PyObject* dict) { return dict != nullptr && PyDict_GET_SIZE(dict) > 0; }

// What of the call this engine does not answer yet.
std::optional<std::string> call_refusal(bool substitutions, bool extension_namespaces,
                                        bool property_fn_namespaces, bool relations) {
  if (substitutions) return "substitutions are not answered yet";
  if (extension_namespaces)
    return "extension_namespaces (extension functions) are not answered yet";
  if (property_fn_namespaces) {
    return "property_fn_namespaces (property functions) are not answered yet";
  }
  if (relations) return "relations declared for a call are not answered yet";
  return std::nullopt;
}

}  // namespace

[[nodiscard]] PyResult<PyObject*> quad_store_query(PyObject* self, PyObject* const* args,
                                                   Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* values[kParamCount];
  const Signature signature{"QuadStore.query", kQueryParams, 1};
  KORVAN_TRY(extract_fastcall(signature, args, nargs, kwnames, values));
  const SharedBorrow borrow = KORVAN_TRY(borrow_shared<PyQuadStore>(quad_store_class, self));

  const std::string_view text = KORVAN_TRY(arg_text(values[kQuery], "query"));
  PyObject* substitutions = KORVAN_TRY(arg_dict(values[kSubstitutions], "substitutions"));
  const std::vector<std::string> extension_namespaces =
      KORVAN_TRY(arg_text_list(values[kExtensionNamespaces], "extension_namespaces"));
  const std::vector<std::string> property_fn_namespaces =
      KORVAN_TRY(arg_text_list(values[kPropertyFnNamespaces], "property_fn_namespaces"));
  const std::optional<std::pair<std::string, std::string>> standpoint =
      KORVAN_TRY(arg_standpoint(values[kStandpointPredicates], "standpoint_predicates"));
  PyObject* relations = KORVAN_TRY(arg_dict(values[kRelations], "relations"));
  PyObject* relations_from_graph =
      KORVAN_TRY(arg_dict(values[kRelationsFromGraph], "relations_from_graph"));
  PyObject* path_relations = KORVAN_TRY(arg_dict(values[kPathRelations], "path_relations"));
  if (given(values[kAggregateNamespace])) {
    KORVAN_TRY(arg_text(values[kAggregateNamespace], "aggregate_namespace"));
  }
  const std::vector<std::pair<std::string, rdf_core::QuadTerm>> pairs =
      KORVAN_TRY(substitution_pairs(substitutions));

  sparql_eval::NativeSparqlEngine engine = sparql_eval::engine_default();
  if (standpoint) {
    engine.with_standpoint_predicates(std::move(standpoint->first), std::move(standpoint->second));
  }
  const sparql_eval::CallRefusal refusal{
      call_refusal(!pairs.empty(), !extension_namespaces.empty(), !property_fn_namespaces.empty(),
                   non_empty_dict(relations) || non_empty_dict(relations_from_graph) ||
                       non_empty_dict(path_relations))};

  const rdf_core::MutableDatasetState& state = store_state(self).dataset;
  const std::string_view query_text = text;
  std::string snapshot_failure;
  std::expected<sparql_eval::QueryResult, lex::RdfDiagnostic> result =
      detach([&]() -> std::expected<sparql_eval::QueryResult, lex::RdfDiagnostic> {
        auto snapshot = rdf_core::mutable_dataset_freeze(state);
        if (!snapshot) {
          snapshot_failure = snapshot.error().to_string();
          return std::unexpected(std::move(snapshot.error()));
        }
        return sparql_eval::engine_query(query_text, std::move(*snapshot), engine, refusal);
      });
  if (!snapshot_failure.empty()) {
    return std::unexpected(value_error("store snapshot failed: " + snapshot_failure));
  }
  if (!result) {
    return std::unexpected(value_error("query evaluation error: " + result.error().to_string()));
  }
  return py_query_result(std::move(*result));
}

}  // namespace korvan::py
