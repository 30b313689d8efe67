#include "bindings/python/enumerations.h"

#include <array>
#include <span>
#include <string>
#include <utility>

#include "base/try.h"
#include "bindings/python/frame.h"
#include "bindings/python/once_cell.h"

namespace korvan::py {
namespace {

struct EnumDef {
  const char* class_name;
  std::span<const char* const> members;  // by code
  OnceObject* cells;                     // one process-wide cell per member
  NativeClass* cls;
  // Whether == also reads an object with __index__ as an integer (an int, a bool and their
  // subclasses are read in every case).
  bool compares_with_index = false;
};

constexpr const char* kRdfFormatMembers[] = {"TURTLE",    "N_TRIPLES", "N_QUADS", "TRIG",   "TRIX",
                                             "HEXTUPLES", "JSON_LD",   "YAML_LD", "RDF_XML"};
constexpr const char* kCanonicalizationMembers[] = {"RDFC_1_0", "UNSTABLE"};
constexpr const char* kRegimeMembers[] = {"SIMPLE",     "RDF", "RDFS", "OWL_RL",
                                          "OWL_DIRECT", "RIF", "D"};

OnceObject g_rdf_format_cells[std::size(kRdfFormatMembers)];
OnceObject g_canonicalization_cells[std::size(kCanonicalizationMembers)];
OnceObject g_regime_cells[std::size(kRegimeMembers)];

constexpr EnumDef kRdfFormat{"RdfFormat", kRdfFormatMembers, g_rdf_format_cells, &rdf_format_class};
constexpr EnumDef kCanonicalization{"CanonicalizationAlgorithm", kCanonicalizationMembers,
                                    g_canonicalization_cells, &canonicalization_algorithm_class};
constexpr EnumDef kRegime{"Regime", kRegimeMembers, g_regime_cells, &regime_class, true};

// The member of code `Code`, made on first use in its own cell.
template <const EnumDef& Def, size_t Code>
[[nodiscard]] PyResult<PyObject*> make_member(PyTypeObject* type) {
  PyObject* member = KORVAN_TRY(Def.cells[Code].get_or_init(
      [type] { return new_instance<PyEnumMember>(type, static_cast<uint8_t>(Code)); }));
  return Py_NewRef(member);
}

template <const EnumDef& Def, size_t... Code>
constexpr auto member_attributes(std::index_sequence<Code...>) {
  return std::array<ClassAttribute, sizeof...(Code)>{
      ClassAttribute{Def.members[Code], &make_member<Def, Code>}...};
}

template <const EnumDef& Def>
[[nodiscard]] PyResult<PyObject*> enum_repr(PyObject* self) {
  const SharedBorrow borrow = KORVAN_TRY(borrow_shared<PyEnumMember>(*Def.cls, self));
  uint8_t code = as<PyEnumMember>(self)->value;
  std::string text = Def.class_name;
  text += '.';
  text += code < Def.members.size() ? Def.members[code] : "?";
  return new_str(text);
}

template <const EnumDef& Def>
[[nodiscard]] PyResult<PyObject*> enum_int(PyObject* self) {
  const SharedBorrow borrow = KORVAN_TRY(borrow_shared<PyEnumMember>(*Def.cls, self));
  PyObject* code = PyLong_FromLong(as<PyEnumMember>(self)->value);
  if (code == nullptr) return fetched();
  return code;
}

// == and != against a member of the same class or an int; other operands and operators give
// NotImplemented.
template <const EnumDef& Def>
[[nodiscard]] PyResult<PyObject*> enum_richcompare(PyObject* self, PyObject* other, int op) {
  if (op != Py_EQ && op != Py_NE) return Py_NewRef(Py_NotImplemented);
  const SharedBorrow borrow = KORVAN_TRY(borrow_shared<PyEnumMember>(*Def.cls, self));
  uint8_t code = as<PyEnumMember>(self)->value;
  bool equal;
  if (Def.cls->is_instance(other)) {
    const SharedBorrow other_borrow = KORVAN_TRY(borrow_shared<PyEnumMember>(*Def.cls, other));
    equal = as<PyEnumMember>(other)->value == code;
  } else if (PyLong_Check(other)) {
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(other, &overflow);
    if (value == -1 && PyErr_Occurred()) return fetched();
    equal = overflow == 0 && value == code;
  } else if (Def.compares_with_index && PyIndex_Check(other)) {
    // An operand whose __index__ fails is not an integer: the comparison is not implemented.
    PyObject* index = PyNumber_Index(other);
    if (index == nullptr) {
      PyErr_Clear();
      return Py_NewRef(Py_NotImplemented);
    }
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(index, &overflow);
    Py_DECREF(index);
    if (value == -1 && PyErr_Occurred()) return fetched();
    equal = overflow == 0 && value == code;
  } else {
    return Py_NewRef(Py_NotImplemented);
  }
  return Py_NewRef(equal == (op == Py_EQ) ? Py_True : Py_False);
}

template <const EnumDef& Def>
const std::array<PyType_Slot, 5> enum_slots = {{
    {Py_tp_repr, reinterpret_cast<void*>(unary_entry<enum_repr<Def>>)},
    {Py_nb_int, reinterpret_cast<void*>(unary_entry<enum_int<Def>>)},
    {Py_tp_richcompare, reinterpret_cast<void*>(richcompare_entry<enum_richcompare<Def>>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyEnumMember>>)},
    {0, nullptr},
}};

constexpr auto kRdfFormatAttributes =
    member_attributes<kRdfFormat>(std::make_index_sequence<std::size(kRdfFormatMembers)>());
constexpr auto kCanonicalizationAttributes = member_attributes<kCanonicalization>(
    std::make_index_sequence<std::size(kCanonicalizationMembers)>());
constexpr auto kRegimeAttributes =
    member_attributes<kRegime>(std::make_index_sequence<std::size(kRegimeMembers)>());

const ClassDef rdf_format_def = {
    "builtins.RdfFormat",
    "An RDF serialization format: TURTLE, N_TRIPLES, N_QUADS, TRIG, TRIX, HEXTUPLES, JSON_LD, "
    "YAML_LD or RDF_XML.\n\n"
    "Members are class attributes (each one object); int() gives the member code (TURTLE is "
    "0) and members compare equal to their code. Pass a member wherever a `format` is asked "
    "for; a str there raises TypeError.",
    sizeof(PyEnumMember),
    0,
    enum_slots<kRdfFormat>.data(),
    nullptr,
    kRdfFormatAttributes,
};

const ClassDef canonicalization_algorithm_def = {
    "builtins.CanonicalizationAlgorithm",
    "The graph canonicalization algorithms, exposed to Python as `CanonicalizationAlgorithm`.\n\n"
    "RDFC_1_0 is W3C RDF Dataset Canonicalization; UNSTABLE currently selects the same "
    "computation. Members are class attributes (each one object); int() gives the member code "
    "and members compare equal to their code. Pass a member to `Dataset.canonicalize`.",
    sizeof(PyEnumMember),
    0,
    enum_slots<kCanonicalization>.data(),
    nullptr,
    kCanonicalizationAttributes,
};

const ClassDef regime_def = {
    "builtins.Regime",
    "The entailment regimes, exposed to Python as an enum (`Regime.OWL_RL`).\n\n"
    "The upper-case member names SIMPLE, RDF, RDFS, OWL_RL, OWL_DIRECT, RIF and D are the "
    "Python-visible names; int() gives the member code (SIMPLE is 0, D is 6) and members compare "
    "equal to their code. The conversion to the native regime is total: every member names one "
    "regime. Every entry point of the `entail` module also accepts the regime's text name as a "
    "plain str (\"simple\", \"rdf\", \"rdfs\", \"owl-rl\", \"owl-direct\", \"rif\", \"d\").",
    sizeof(PyEnumMember),
    0,
    enum_slots<kRegime>.data(),
    nullptr,
    kRegimeAttributes,
};

[[nodiscard]] PyResult<EnumMember> extract_member(NativeClass& cls, PyObject* object) {
  SharedBorrow borrow = KORVAN_TRY(borrow_shared<PyEnumMember>(cls, object));
  return EnumMember{std::move(borrow), as<PyEnumMember>(object)->value};
}

}  // namespace

NativeClass rdf_format_class(rdf_format_def);
NativeClass canonicalization_algorithm_class(canonicalization_algorithm_def);
NativeClass regime_class(regime_def);

[[nodiscard]] PyResult<EnumMember> py_extract_rdf_format(PyObject* object) {
  return extract_member(rdf_format_class, object);
}

[[nodiscard]] PyResult<EnumMember> py_extract_canonicalization_algorithm(PyObject* object) {
  return extract_member(canonicalization_algorithm_class, object);
}

[[nodiscard]] PyResult<EnumMember> py_extract_regime(PyObject* object) {
  return extract_member(regime_class, object);
}

}  // namespace korvan::py
