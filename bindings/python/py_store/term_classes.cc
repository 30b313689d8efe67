#include "bindings/python/py_store/term_classes.h"

#include <string_view>
#include <utility>

#include "base/try.h"
#include "bindings/python/args.h"
#include "bindings/python/frame.h"
#include "bindings/python/py_store/term_convert.h"
#include "bindings/python/py_store/term_text.h"
#include "hash/fixed_hash.h"
#include "iri/literal_shape.h"
#include "rdf-core/terms/term_ntriples.h"

namespace korvan::py {
namespace {

// ---- Shared slot bodies -------------------------------------------------------------------

Py_hash_t to_py_hash(uint64_t hash) {
  auto value = static_cast<Py_hash_t>(hash);
  return value == -1 ? -2 : value;  // -1 is the interpreter's error result
}

uint64_t text_hash(std::string_view text) {
  hash::FixedHasher hasher;
  hasher.write_text(text);
  return hasher.finish();
}

// == compares same-class objects with `Equal`; any other operand or operator gives
// NotImplemented; != negates the full == protocol of the interpreter.
template <NativeClass* Cls, bool (*Equal)(PyObject*, PyObject*)>
[[nodiscard]] PyResult<PyObject*> equality_body(PyObject* self, PyObject* other, int op) {
  if (op == Py_NE) {
    PyObject* equal = PyObject_RichCompare(self, other, Py_EQ);
    if (equal == nullptr) return fetched();
    int truth = PyObject_IsTrue(equal);
    Py_DECREF(equal);
    if (truth < 0) return fetched();
    return Py_NewRef(truth ? Py_False : Py_True);
  }
  if (op != Py_EQ || !Cls->is_instance(other)) return Py_NewRef(Py_NotImplemented);
  return Py_NewRef(Equal(self, other) ? Py_True : Py_False);
}

template <class Obj>
bool text_equal(PyObject* self, PyObject* other) {
  return as<Obj>(self)->value == as<Obj>(other)->value;
}

template <class Obj>
[[nodiscard]] PyResult<Py_ssize_t> text_hash_body(PyObject* self) {
  return to_py_hash(text_hash(as<Obj>(self)->value));
}

template <class Obj>
[[nodiscard]] PyResult<PyObject*> text_value_body(PyObject* self) {
  return new_str(as<Obj>(self)->value);
}

// The one `value` argument of NamedNode, BlankNode and Variable.
constexpr Param kValueParams[] = {{"value", true}};

[[nodiscard]] PyResult<std::string_view> value_argument(const char* function, PyObject* args,
                                                        PyObject* kwargs) {
  const Signature signature{function, kValueParams, 1};
  PyObject* values[1];
  KORVAN_TRY(extract_tuple_dict(signature, args, kwargs, values));
  return arg_text(values[0], "value");
}

// ---- NamedNode ----------------------------------------------------------------------------

[[nodiscard]] PyResult<PyObject*> named_node_new(PyTypeObject* type, PyObject* args,
                                                 PyObject* kwargs) {
  const std::string_view value = KORVAN_TRY(value_argument("NamedNode", args, kwargs));
  if (value.empty()) return std::unexpected(value_error("invalid IRI: an IRI must not be empty"));
  return new_instance<PyNamedNode>(type, std::string(value));
}

[[nodiscard]] PyResult<PyObject*> named_node_str(PyObject* self) {
  std::string text = "<" + as<PyNamedNode>(self)->value + ">";
  return new_str(text);
}

[[nodiscard]] PyResult<PyObject*> named_node_repr(PyObject* self) {
  std::string text = "<NamedNode value=" + as<PyNamedNode>(self)->value + ">";
  return new_str(text);
}

PyGetSetDef named_node_getters[] = {
    {"value", getter_entry<text_value_body<PyNamedNode>>, nullptr,
     "The IRI string (no angle brackets).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot named_node_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<named_node_new>)},
    {Py_tp_str, reinterpret_cast<void*>(unary_entry<named_node_str>)},
    {Py_tp_repr, reinterpret_cast<void*>(unary_entry<named_node_repr>)},
    {Py_tp_hash, reinterpret_cast<void*>(integer_entry<text_hash_body<PyNamedNode>>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(
         richcompare_entry<equality_body<&named_node_class, text_equal<PyNamedNode>>>)},
    {Py_tp_getset, named_node_getters},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyNamedNode>>)},
    {0, nullptr},
};

const ClassDef named_node_def = {
    "builtins.NamedNode",
    "NamedNode(value)\n--\n\n"
    "An RDF named node: an IRI.\n\n"
    "The IRI text is kept exactly as given and is not validated; an empty text raises "
    "ValueError. str() gives the N-Triples-like form <iri>.",
    sizeof(PyNamedNode),
    0,
    named_node_slots,
};

// ---- BlankNode ----------------------------------------------------------------------------

[[nodiscard]] PyResult<PyObject*> blank_node_new(PyTypeObject* type, PyObject* args,
                                                 PyObject* kwargs) {
  const std::string_view value = KORVAN_TRY(value_argument("BlankNode", args, kwargs));
  if (value.empty()) {
    return std::unexpected(value_error("invalid blank node: a blank-node label must not be empty"));
  }
  return new_instance<PyBlankNode>(type, std::string(value));
}

[[nodiscard]] PyResult<PyObject*> blank_node_str(PyObject* self) {
  return new_str("_:" + as<PyBlankNode>(self)->value);
}

[[nodiscard]] PyResult<PyObject*> blank_node_repr(PyObject* self) {
  return new_str("<BlankNode value=" + as<PyBlankNode>(self)->value + ">");
}

PyGetSetDef blank_node_getters[] = {
    {"value", getter_entry<text_value_body<PyBlankNode>>, nullptr,
     "The blank-node id (no `_:` prefix).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot blank_node_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<blank_node_new>)},
    {Py_tp_str, reinterpret_cast<void*>(unary_entry<blank_node_str>)},
    {Py_tp_repr, reinterpret_cast<void*>(unary_entry<blank_node_repr>)},
    {Py_tp_hash, reinterpret_cast<void*>(integer_entry<text_hash_body<PyBlankNode>>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(
         richcompare_entry<equality_body<&blank_node_class, text_equal<PyBlankNode>>>)},
    {Py_tp_getset, blank_node_getters},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyBlankNode>>)},
    {0, nullptr},
};

const ClassDef blank_node_def = {
    "builtins.BlankNode",
    "BlankNode(value)\n--\n\n"
    "An RDF blank node, named by its label (without the `_:` prefix).\n\n"
    "The label is not validated; an empty label raises ValueError. Blank nodes read from a "
    "store or a parse keep their identity in the label, so passing them back names the same "
    "node.",
    sizeof(PyBlankNode),
    0,
    blank_node_slots,
};

// ---- Variable -----------------------------------------------------------------------------

[[nodiscard]] PyResult<PyObject*> variable_new(PyTypeObject* type, PyObject* args,
                                               PyObject* kwargs) {
  const std::string_view value = KORVAN_TRY(value_argument("Variable", args, kwargs));
  if (value.empty()) {
    return std::unexpected(value_error("invalid variable ``: a variable name must not be empty"));
  }
  if (value.front() == '?' || value.front() == '$') {
    return std::unexpected(value_error("invalid variable `" + std::string(value) +
                                       "`: pass the bare name without a ?/$ sigil"));
  }
  return new_instance<PyVariable>(type, std::string(value));
}

[[nodiscard]] PyResult<PyObject*> variable_str(PyObject* self) {
  return new_str("?" + as<PyVariable>(self)->value);
}

PyGetSetDef variable_getters[] = {
    {"value", getter_entry<text_value_body<PyVariable>>, nullptr,
     "The variable name (no `?` or `$` sigil).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot variable_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<variable_new>)},
    {Py_tp_str, reinterpret_cast<void*>(unary_entry<variable_str>)},
    {Py_tp_hash, reinterpret_cast<void*>(integer_entry<text_hash_body<PyVariable>>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(
         richcompare_entry<equality_body<&variable_class, text_equal<PyVariable>>>)},
    {Py_tp_getset, variable_getters},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyVariable>>)},
    {0, nullptr},
};

const ClassDef variable_def = {
    "builtins.Variable",
    "Variable(value)\n--\n\n"
    "A SPARQL query variable, named without its ? or $ sigil.\n\n"
    "An empty name, or a name that starts with ? or $, raises ValueError. Used as the key of "
    "query substitutions and bindings.",
    sizeof(PyVariable),
    0,
    variable_slots,
};

// ---- DefaultGraph -------------------------------------------------------------------------

[[nodiscard]] PyResult<PyObject*> default_graph_new(PyTypeObject* type, PyObject* args,
                                                    PyObject* kwargs) {
  const Signature signature{"DefaultGraph", {}, 0};
  KORVAN_TRY(extract_tuple_dict(signature, args, kwargs, nullptr));
  return new_instance<PyDefaultGraph>(type, NoValue{});
}

[[nodiscard]] PyResult<PyObject*> default_graph_str(PyObject* /*self*/) {
  return new_str("DEFAULT");
}

[[nodiscard]] PyResult<Py_ssize_t> default_graph_hash(PyObject* /*self*/) { return 0; }

bool always_equal(PyObject* /*self*/, PyObject* /*other*/) { return true; }

const PyType_Slot default_graph_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<default_graph_new>)},
    {Py_tp_str, reinterpret_cast<void*>(unary_entry<default_graph_str>)},
    {Py_tp_hash, reinterpret_cast<void*>(integer_entry<default_graph_hash>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(richcompare_entry<equality_body<&default_graph_class, always_equal>>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyDefaultGraph>>)},
    {0, nullptr},
};

const ClassDef default_graph_def = {
    "builtins.DefaultGraph",
    "DefaultGraph()\n--\n\n"
    "The default graph, as the graph name of a quad.\n\n"
    "All DefaultGraph objects are equal; a quad built with it, with None or without a graph "
    "name is in the default graph.",
    sizeof(PyDefaultGraph),
    0,
    default_graph_slots,
};

// ---- Literal ------------------------------------------------------------------------------

using rdf_core::BaseDirection;
using rdf_core::OwnedQuadRecord;
using rdf_core::QuadTerm;
using rdf_core::QuadTermLiteral;
using rdf_core::QuadTermTriple;

constexpr Param kLiteralParams[] = {
    {"value", true}, {"datatype", false}, {"language", false}, {"direction", false}};

[[nodiscard]] PyResult<PyObject*> literal_new(PyTypeObject* type, PyObject* args,
                                              PyObject* kwargs) {
  const Signature signature{"Literal", kLiteralParams, 1};
  PyObject* values[4];
  KORVAN_TRY(extract_tuple_dict(signature, args, kwargs, values));
  const std::string_view value = KORVAN_TRY(arg_text(values[0], "value"));
  std::optional<std::string> datatype;
  if (values[1] != nullptr && values[1] != Py_None) {
    if (!named_node_class.is_instance(values[1])) {
      return std::unexpected(
          with_param_note(conversion_type_error(values[1], "NamedNode"), "datatype"));
    }
    datatype = as<PyNamedNode>(values[1])->value;
  }
  const OptionalText language = KORVAN_TRY(arg_optional_text(values[2], "language"));
  const OptionalText direction_text = KORVAN_TRY(arg_optional_text(values[3], "direction"));

  std::optional<BaseDirection> direction;
  if (direction_text.present) {
    if (direction_text.text == "ltr") {
      direction = BaseDirection::Ltr;
    } else if (direction_text.text == "rtl") {
      direction = BaseDirection::Rtl;
    } else {
      return std::unexpected(value_error("invalid base direction `" +
                                         std::string(direction_text.text) +
                                         "`: expected \"ltr\" or \"rtl\""));
    }
    if (!language.present) {
      return std::unexpected(
          value_error("a base direction requires a language tag (RDF 1.2 dirLangString)"));
    }
  }
  if (language.present && datatype) {
    return std::unexpected(
        value_error("a language-tagged literal cannot also carry an explicit datatype"));
  }
  if (language.present && language.text.empty()) {
    return std::unexpected(value_error("invalid language tag: a language tag must not be empty"));
  }
  QuadTermLiteral literal{std::string(value), std::move(datatype), std::nullopt, direction};
  if (language.present) literal.language = std::string(language.text);

  // The same shape check the dataset builder applies when it interns a literal.
  std::optional<iri::BaseDirection> shape_direction;
  if (direction) {
    shape_direction =
        *direction == BaseDirection::Ltr ? iri::BaseDirection::kLtr : iri::BaseDirection::kRtl;
  }
  if (std::optional<iri::LiteralShapeFinding> finding = iri::literal_check_shape(
          literal.effective_datatype(), literal.language, shape_direction)) {
    return std::unexpected(value_error(std::string(finding->message)));
  }
  return new_instance<PyLiteral>(type, std::move(literal));
}

std::string literal_ntriples(PyObject* self) {
  std::string text;
  rdf_core::write_quad_literal_ntriples(as<PyLiteral>(self)->value, text);
  return text;
}

[[nodiscard]] PyResult<PyObject*> literal_str(PyObject* self) {
  return new_str(literal_ntriples(self));
}

[[nodiscard]] PyResult<PyObject*> literal_repr(PyObject* self) {
  return new_str("<Literal " + literal_ntriples(self) + ">");
}

[[nodiscard]] PyResult<Py_ssize_t> literal_hash(PyObject* self) {
  return to_py_hash(key_hash(literal_eq_key(as<PyLiteral>(self)->value)));
}

bool literal_equal(PyObject* self, PyObject* other) {
  return literal_eq_key(as<PyLiteral>(self)->value) == literal_eq_key(as<PyLiteral>(other)->value);
}

[[nodiscard]] PyResult<PyObject*> literal_value(PyObject* self) {
  return new_str(as<PyLiteral>(self)->value.lexical_form);
}

[[nodiscard]] PyResult<PyObject*> literal_language(PyObject* self) {
  const std::optional<std::string>& language = as<PyLiteral>(self)->value.language;
  return language ? new_str(*language) : Py_NewRef(Py_None);
}

[[nodiscard]] PyResult<PyObject*> literal_direction(PyObject* self) {
  const std::optional<BaseDirection>& direction = as<PyLiteral>(self)->value.direction;
  return direction ? new_str(rdf_core::base_direction_string(*direction)) : Py_NewRef(Py_None);
}

[[nodiscard]] PyResult<PyObject*> literal_datatype(PyObject* self) {
  return py_new_named_node(std::string(as<PyLiteral>(self)->value.effective_datatype()));
}

PyGetSetDef literal_getters[] = {
    {"value", getter_entry<literal_value>, nullptr,
     "The lexical form (no datatype/language decoration).", nullptr},
    {"language", getter_entry<literal_language>, nullptr,
     "The language tag, or `None` for a non-language-tagged literal.", nullptr},
    {"direction", getter_entry<literal_direction>, nullptr,
     "The RDF 1.2 base direction (`\"ltr\"`/`\"rtl\"`), or `None` when absent.", nullptr},
    {"datatype", getter_entry<literal_datatype>, nullptr,
     "The datatype IRI (always present \u2014 `xsd:string` for a plain literal,\n"
     "`rdf:langString` for a language tag, `rdf:dirLangString` with base direction).",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot literal_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<literal_new>)},
    {Py_tp_str, reinterpret_cast<void*>(unary_entry<literal_str>)},
    {Py_tp_repr, reinterpret_cast<void*>(unary_entry<literal_repr>)},
    {Py_tp_hash, reinterpret_cast<void*>(integer_entry<literal_hash>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(richcompare_entry<equality_body<&literal_class, literal_equal>>)},
    {Py_tp_getset, literal_getters},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyLiteral>>)},
    {0, nullptr},
};

const ClassDef literal_def = {
    "builtins.Literal",
    "Literal(value, *, datatype=None, language=None, direction=None)\n--\n\n"
    "An RDF literal: a lexical form with a datatype, or with a language tag and optionally an "
    "RDF 1.2 base direction (\"ltr\" or \"rtl\").\n\n"
    "`datatype` is a NamedNode; without one the literal is an xsd:string, or an "
    "rdf:langString / rdf:dirLangString when a language is given. The lexical form is not "
    "checked against the datatype. ValueError for a direction other than \"ltr\" or \"rtl\", "
    "a direction without a language, a language together with a datatype, an ill-formed "
    "language tag, or a language-string datatype without a language; TypeError for arguments "
    "of the wrong type. Literals equal when lexical form, datatype, language (ignoring ASCII "
    "case) and direction agree.",
    sizeof(PyLiteral),
    0,
    literal_slots,
};

// ---- Triple -------------------------------------------------------------------------------

constexpr Param kTripleParams[] = {{"subject", true}, {"predicate", true}, {"object", true}};

// The subject, predicate and object of a Triple or Quad, converted in that order.
[[nodiscard]] PyResult<QuadTermTriple> extract_triple_parts(PyObject* const* values) {
  PyResult<QuadTerm> subject = py_extract_subject(values[0]);
  if (!subject) return std::unexpected(with_param_note(std::move(subject.error()), "subject"));
  PyResult<std::string> predicate = py_extract_predicate(values[1]);
  if (!predicate) {
    return std::unexpected(with_param_note(std::move(predicate.error()), "predicate"));
  }
  PyResult<QuadTerm> object = py_extract_term(values[2]);
  if (!object) return std::unexpected(with_param_note(std::move(object.error()), "object"));
  return QuadTermTriple{std::move(*subject), std::move(*predicate), std::move(*object)};
}

[[nodiscard]] PyResult<PyObject*> triple_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  const Signature signature{"Triple", kTripleParams, 3};
  PyObject* values[3];
  KORVAN_TRY(extract_tuple_dict(signature, args, kwargs, values));
  QuadTermTriple triple = KORVAN_TRY(extract_triple_parts(values));
  return new_instance<PyTriple>(type, std::move(triple));
}

std::string triple_ntriples(PyObject* self) {
  std::string text;
  rdf_core::write_quad_triple_ntriples(as<PyTriple>(self)->value, text);
  return text;
}

[[nodiscard]] PyResult<PyObject*> triple_str(PyObject* self) {
  return new_str(triple_ntriples(self));
}

[[nodiscard]] PyResult<PyObject*> triple_repr(PyObject* self) {
  return new_str("<Triple " + triple_ntriples(self) + ">");
}

[[nodiscard]] PyResult<Py_ssize_t> triple_hash(PyObject* self) {
  return to_py_hash(key_hash(triple_eq_key(as<PyTriple>(self)->value)));
}

bool triple_equal(PyObject* self, PyObject* other) {
  return triple_eq_key(as<PyTriple>(self)->value) == triple_eq_key(as<PyTriple>(other)->value);
}

template <class Obj>
[[nodiscard]] PyResult<PyObject*> subject_getter(PyObject* self) {
  return quad_term_subject_to_py(as<Obj>(self)->value.subject);
}

template <class Obj>
[[nodiscard]] PyResult<PyObject*> predicate_getter(PyObject* self) {
  return py_new_named_node(as<Obj>(self)->value.predicate);
}

template <class Obj>
[[nodiscard]] PyResult<PyObject*> object_getter(PyObject* self) {
  return quad_term_to_py_object(as<Obj>(self)->value.object);
}

PyGetSetDef triple_getters[] = {
    {"subject", getter_entry<subject_getter<PyTriple>>, nullptr,
     "The subject: a NamedNode or BlankNode.", nullptr},
    {"predicate", getter_entry<predicate_getter<PyTriple>>, nullptr, "The predicate NamedNode.",
     nullptr},
    {"object", getter_entry<object_getter<PyTriple>>, nullptr,
     "The object: a NamedNode, BlankNode, Literal or Triple.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot triple_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<triple_new>)},
    {Py_tp_str, reinterpret_cast<void*>(unary_entry<triple_str>)},
    {Py_tp_repr, reinterpret_cast<void*>(unary_entry<triple_repr>)},
    {Py_tp_hash, reinterpret_cast<void*>(integer_entry<triple_hash>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(richcompare_entry<equality_body<&triple_class, triple_equal>>)},
    {Py_tp_getset, triple_getters},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyTriple>>)},
    {0, nullptr},
};

const ClassDef triple_def = {
    "builtins.Triple",
    "Triple(subject, predicate, object)\n--\n\n"
    "An RDF triple, usable as an RDF 1.2 triple term in the object position of another triple "
    "or quad.\n\n"
    "`subject` is a NamedNode or BlankNode, `predicate` a NamedNode, `object` a NamedNode, "
    "BlankNode, Literal or Triple; any other argument raises TypeError. str() gives the "
    "triple-term form <<( s p o )>>.",
    sizeof(PyTriple),
    0,
    triple_slots,
};

// ---- Quad ---------------------------------------------------------------------------------

constexpr Param kQuadParams[] = {
    {"subject", true}, {"predicate", true}, {"object", true}, {"graph_name", false}};

[[nodiscard]] PyResult<PyObject*> quad_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  const Signature signature{"Quad", kQuadParams, 4};
  PyObject* values[4];
  KORVAN_TRY(extract_tuple_dict(signature, args, kwargs, values));
  QuadTermTriple triple = KORVAN_TRY(extract_triple_parts(values));
  PyResult<std::optional<QuadTerm>> graph_name = py_extract_graph_name(values[3]);
  if (!graph_name) {
    return std::unexpected(with_param_note(std::move(graph_name.error()), "graph_name"));
  }
  OwnedQuadRecord quad{std::move(triple.subject), std::move(triple.predicate),
                       std::move(triple.object), std::move(*graph_name)};
  return new_instance<PyQuad>(type, std::move(quad));
}

std::string quad_text(PyObject* self) {
  const OwnedQuadRecord& quad = as<PyQuad>(self)->value;
  std::string text;
  rdf_core::write_quad_term_ntriples(quad.subject, text);
  text += " <";
  text += quad.predicate;
  text += "> ";
  rdf_core::write_quad_term_ntriples(quad.object, text);
  if (quad.graph_name) {
    text += ' ';
    rdf_core::write_quad_term_ntriples(*quad.graph_name, text);
  }
  return text;
}

[[nodiscard]] PyResult<PyObject*> quad_str(PyObject* self) { return new_str(quad_text(self)); }

[[nodiscard]] PyResult<PyObject*> quad_repr(PyObject* self) {
  return new_str("<Quad " + quad_text(self) + ">");
}

[[nodiscard]] PyResult<Py_ssize_t> quad_hash(PyObject* self) {
  return to_py_hash(key_hash(quad_eq_key(as<PyQuad>(self)->value)));
}

bool quad_equal(PyObject* self, PyObject* other) {
  return quad_eq_key(as<PyQuad>(self)->value) == quad_eq_key(as<PyQuad>(other)->value);
}

[[nodiscard]] PyResult<PyObject*> graph_name_getter(PyObject* self) {
  return graph_name_to_py(as<PyQuad>(self)->value.graph_name);
}

PyGetSetDef quad_getters[] = {
    {"subject", getter_entry<subject_getter<PyQuad>>, nullptr,
     "The subject: a NamedNode or BlankNode.", nullptr},
    {"predicate", getter_entry<predicate_getter<PyQuad>>, nullptr, "The predicate NamedNode.",
     nullptr},
    {"object", getter_entry<object_getter<PyQuad>>, nullptr,
     "The object: a NamedNode, BlankNode, Literal or Triple.", nullptr},
    {"graph_name", getter_entry<graph_name_getter>, nullptr,
     "The graph name: a NamedNode, a BlankNode, or DefaultGraph for the default graph.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot quad_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<quad_new>)},
    {Py_tp_str, reinterpret_cast<void*>(unary_entry<quad_str>)},
    {Py_tp_repr, reinterpret_cast<void*>(unary_entry<quad_repr>)},
    {Py_tp_hash, reinterpret_cast<void*>(integer_entry<quad_hash>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(richcompare_entry<equality_body<&quad_class, quad_equal>>)},
    {Py_tp_getset, quad_getters},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyQuad>>)},
    {0, nullptr},
};

const ClassDef quad_def = {
    "builtins.Quad",
    "Quad(subject, predicate, object, graph_name=None)\n--\n\n"
    "An RDF quad: a triple in a graph.\n\n"
    "`subject`, `predicate` and `object` are as for Triple; `graph_name` is a NamedNode, a "
    "BlankNode, DefaultGraph or None (the default graph). Any other argument raises TypeError.",
    sizeof(PyQuad),
    0,
    quad_slots,
};

}  // namespace

NativeClass named_node_class(named_node_def);
NativeClass blank_node_class(blank_node_def);
NativeClass variable_class(variable_def);
NativeClass default_graph_class(default_graph_def);
NativeClass literal_class(literal_def);
NativeClass triple_class(triple_def);
NativeClass quad_class(quad_def);

}  // namespace korvan::py
