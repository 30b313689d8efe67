#include "bindings/python/py_store/query_results.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/try.h"
#include "bindings/python/frame.h"
#include "bindings/python/py_store/term_classes.h"
#include "bindings/python/py_store/term_convert.h"
#include "bindings/python/result_convert.h"
#include "lex/small_vector.h"
#include "rdf-core/terms/quad_term.h"

namespace korvan::py {
namespace {

using rdf_core::QuadTerm;
using Answer = std::shared_ptr<const sparql_eval::QueryResult>;

struct SolutionsState {
  Answer answer;
  size_t cursor = 0;
};

struct SolutionState {
  Answer answer;
  size_t row = 0;
};

using PyQuerySolutions = BorrowedObject<SolutionsState>;
using PyQuerySolution = BorrowedObject<SolutionState>;
using PyQueryBoolean = ImmutableObject<bool>;

PyErr stop_iteration() {
  PyObject* stop = PyObject_CallNoArgs(PyExc_StopIteration);
  if (stop == nullptr) return PyErr::fetch();
  return PyErr::from_object(stop);
}

// ---- QuerySolutions ----

[[nodiscard]] PyResult<Py_ssize_t> solutions_len(PyObject* self) {
  const SharedBorrow borrow =
      KORVAN_TRY(borrow_shared<PyQuerySolutions>(query_solutions_class, self));
  return static_cast<Py_ssize_t>(as<PyQuerySolutions>(self)->value.answer->row_count);
}

[[nodiscard]] PyResult<PyObject*> solutions_iter(PyObject* self) { return Py_NewRef(self); }

[[nodiscard]] PyResult<PyObject*> solutions_next(PyObject* self) {
  const ExclusiveBorrow borrow =
      KORVAN_TRY(borrow_exclusive<PyQuerySolutions>(query_solutions_class, self));
  SolutionsState& state = as<PyQuerySolutions>(self)->value;
  if (state.cursor >= state.answer->row_count) return std::unexpected(stop_iteration());
  return new_instance<PyQuerySolution>(query_solution_class,
                                       SolutionState{state.answer, state.cursor++});
}

[[nodiscard]] PyResult<PyObject*> solutions_variables(PyObject* self) {
  const SharedBorrow borrow =
      KORVAN_TRY(borrow_shared<PyQuerySolutions>(query_solutions_class, self));
  const std::vector<std::string>& names = as<PyQuerySolutions>(self)->value.answer->variables;
  return list_from(names, [](const std::string& name) { return py_new_variable(name); });
}

PyGetSetDef solutions_getters[] = {
    {"variables", getter_entry<solutions_variables>, nullptr,
     "The bound variables, in projection order.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot solutions_slots[] = {
    {Py_sq_length, reinterpret_cast<void*>(integer_entry<solutions_len>)},
    {Py_tp_iter, reinterpret_cast<void*>(unary_entry<solutions_iter>)},
    {Py_tp_iternext, reinterpret_cast<void*>(unary_entry<solutions_next>)},
    {Py_tp_getset, solutions_getters},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyQuerySolutions>>)},
    {0, nullptr},
};

const ClassDef solutions_def = {
    "builtins.QuerySolutions", "SELECT results, materialized (`QuerySolutions`).",
    sizeof(PyQuerySolutions),  0,
    solutions_slots,
};

// ---- QuerySolution ----

[[nodiscard]] PyResult<PyObject*> solution_getitem(PyObject* self, PyObject* key) {
  const SharedBorrow borrow =
      KORVAN_TRY(borrow_shared<PyQuerySolution>(query_solution_class, self));
  const SolutionState& state = as<PyQuerySolution>(self)->value;
  // A key that reads as an unsigned 64-bit integer is a position; a failed reading is dropped.
  std::optional<unsigned long long> position;
  if (PyObject* index = PyNumber_Index(key)) {
    const unsigned long long value = PyLong_AsUnsignedLongLong(index);
    Py_DECREF(index);
    if (!(value == static_cast<unsigned long long>(-1) && PyErr_Occurred())) position = value;
  }
  PyErr_Clear();
  if (!position) {
    std::string name;
    if (variable_class.is_instance(key)) {
      name = as<PyVariable>(key)->value;
    } else if (PyUnicode_Check(key)) {
      Py_ssize_t size = 0;
      const char* utf8 = PyUnicode_AsUTF8AndSize(key, &size);
      if (utf8 == nullptr) return fetched();
      name.assign(utf8, static_cast<size_t>(size));
    } else {
      return std::unexpected(type_error("solution key must be a str, Variable, or int"));
    }
    const std::vector<std::string>& variables = state.answer->variables;
    for (size_t i = 0; i < variables.size(); ++i) {
      if (variables[i] == name) {
        position = i;
        break;
      }
    }
    if (!position) return std::unexpected(key_error("no variable named `" + name + "`"));
  }
  if (*position >= state.answer->variables.size()) {
    return std::unexpected(key_error("no variable at position " + std::to_string(*position)));
  }
  auto to_error = [](const lex::RdfDiagnostic& d) {
    return value_error("query evaluation error: " + d.to_string());
  };
  std::optional<rdf_core::RdfTerm> term =
      KORVAN_TRY_MAP(state.answer->term_at(state.row, static_cast<size_t>(*position)), to_error);
  if (!term) return Py_NewRef(Py_None);
  std::optional<QuadTerm> converted = rdf_core::rdf_term_to_quad_term(std::move(*term));
  if (!converted) return std::unexpected(value_error("a triple-term predicate must be an IRI"));
  return quad_term_to_py_object(*converted);
}

const PyType_Slot solution_slots[] = {
    {Py_mp_subscript, reinterpret_cast<void*>(binary_entry<solution_getitem>)},
    {Py_sq_item, reinterpret_cast<void*>(item_entry<solution_getitem>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyQuerySolution>>)},
    {0, nullptr},
};

const ClassDef solution_def = {
    "builtins.QuerySolution", "A single SELECT solution row (`QuerySolution`).",
    sizeof(PyQuerySolution),  0,
    solution_slots,
};

// ---- QueryBoolean ----

bool boolean_value(PyObject* self) { return as<PyQueryBoolean>(self)->value; }

[[nodiscard]] PyResult<bool> boolean_truth(PyObject* self) { return boolean_value(self); }

[[nodiscard]] PyResult<PyObject*> boolean_str(PyObject* self) {
  PyObject* text = PyUnicode_FromString(boolean_value(self) ? "true" : "false");
  if (text == nullptr) return fetched();
  return text;
}

[[nodiscard]] PyResult<Py_ssize_t> boolean_hash(PyObject* self) {
  return boolean_value(self) ? 1 : 0;
}

// Whether `other` reads as a boolean: Python's bool, or the boolean scalar of an array library.
std::optional<bool> read_as_bool(PyObject* other) {
  if (PyBool_Check(other)) return other == Py_True;
  const std::string_view type = Py_TYPE(other)->tp_name;
  if (type == "numpy.bool" || type == "numpy.bool_") {
    const int truth = PyObject_IsTrue(other);
    if (truth < 0) {
      PyErr_Clear();
      return std::nullopt;
    }
    return truth == 1;
  }
  return std::nullopt;
}

[[nodiscard]] PyResult<PyObject*> boolean_richcompare(PyObject* self, PyObject* other, int op) {
  if (op != Py_EQ && op != Py_NE) return Py_NewRef(Py_NotImplemented);
  std::optional<bool> value = read_as_bool(other);
  if (!value) return Py_NewRef(Py_NotImplemented);
  const bool equal = *value == boolean_value(self);
  return Py_NewRef((op == Py_EQ) == equal ? Py_True : Py_False);
}

const PyType_Slot boolean_slots[] = {
    {Py_nb_bool, reinterpret_cast<void*>(truth_entry<boolean_truth>)},
    {Py_tp_str, reinterpret_cast<void*>(unary_entry<boolean_str>)},
    {Py_tp_hash, reinterpret_cast<void*>(integer_entry<boolean_hash>)},
    {Py_tp_richcompare, reinterpret_cast<void*>(richcompare_entry<boolean_richcompare>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyQueryBoolean>>)},
    {0, nullptr},
};

const ClassDef boolean_def = {
    "builtins.QueryBoolean", "An ASK result (`QueryBoolean`).", sizeof(PyQueryBoolean), 0,
    boolean_slots,
};

}  // namespace

NativeClass query_solutions_class(solutions_def);
NativeClass query_solution_class(solution_def);
NativeClass query_boolean_class(boolean_def);

[[nodiscard]] PyResult<PyObject*> py_query_result(sparql_eval::QueryResult result) {
  if (result.kind == sparql_eval::QueryResult::Kind::Boolean) {
    return new_instance<PyQueryBoolean>(query_boolean_class, result.boolean);
  }
  return new_instance<PyQuerySolutions>(
      query_solutions_class,
      SolutionsState{std::make_shared<const sparql_eval::QueryResult>(std::move(result)), 0});
}

}  // namespace korvan::py
