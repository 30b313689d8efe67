// Conversions between Python term objects and native terms.
//
// Python to native: the `py_extract_*` operations check an object's class for one position of
// a triple or quad and copy it into a `QuadTerm`; nothing is converted implicitly (a str is
// never an IRI). Native to Python: the `py_new_*` operations and `quad_term_to_py_object` build
// new term objects from owned values, without the constructors' checks. Around them sit the
// whole-quad conversions between `OwnedQuadRecord` (the Python side) and `OwnedQuad` (the
// engine's owned quad), and the blank-node relabelling of canonicalization output.
//
// Every conversion copies: a converted value shares nothing with the object it came from.
#ifndef KORVAN_BINDINGS_PYTHON_PY_STORE_TERM_CONVERT_H_
#define KORVAN_BINDINGS_PYTHON_PY_STORE_TERM_CONVERT_H_

#include <Python.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bindings/python/py_error.h"
#include "hash/flat_hash_map.h"
#include "rdf-core/terms/quad_term.h"
#include "rdf-core/terms/rdf_term.h"

namespace korvan::py {

// ---- Python to native ----

// NamedNode, BlankNode, Literal or Triple; else TypeError
// "expected an RDF term (NamedNode, BlankNode, Literal, or Triple)".
[[nodiscard]] PyResult<rdf_core::QuadTerm> py_extract_term(PyObject* object);
// NamedNode or BlankNode; else TypeError
// "a subject must be a NamedNode or BlankNode (RDF 1.2 triple terms are object-position only)".
[[nodiscard]] PyResult<rdf_core::QuadTerm> py_extract_subject(PyObject* object);
// The IRI text of a NamedNode; else TypeError "a predicate must be a NamedNode".
[[nodiscard]] PyResult<std::string> py_extract_predicate(PyObject* object);
// Absent for nullptr (omitted), None and DefaultGraph; a NamedNode or BlankNode term; else
// TypeError "a graph name must be a NamedNode, BlankNode, or DefaultGraph".
[[nodiscard]] PyResult<std::optional<rdf_core::QuadTerm>> py_extract_graph_name(PyObject* object);

// ---- Native to Python (each value is consumed) ----

[[nodiscard]] PyResult<PyObject*> py_new_named_node(std::string iri);
[[nodiscard]] PyResult<PyObject*> py_new_blank_node(std::string label);
[[nodiscard]] PyResult<PyObject*> py_new_literal(rdf_core::QuadTermLiteral literal);
[[nodiscard]] PyResult<PyObject*> py_new_triple(rdf_core::QuadTermTriple triple);
[[nodiscard]] PyResult<PyObject*> py_new_quad(rdf_core::OwnedQuadRecord quad);
// A Variable named `name`, without the constructor's checks (names from a solution schema).
[[nodiscard]] PyResult<PyObject*> py_new_variable(std::string name);

// A new NamedNode, BlankNode, Literal or Triple holding a copy of `term`.
[[nodiscard]] PyResult<PyObject*> quad_term_to_py_object(const rdf_core::QuadTerm& term);
// A record's subject: NamedNode or BlankNode; any other kind is refused with TypeError
// "a subject must be a NamedNode or BlankNode".
[[nodiscard]] PyResult<PyObject*> quad_term_subject_to_py(const rdf_core::QuadTerm& term);
// A record's graph name: DefaultGraph when absent, NamedNode or BlankNode; any other kind is
// refused with TypeError "a graph name must be a NamedNode, BlankNode, or DefaultGraph".
[[nodiscard]] PyResult<PyObject*> graph_name_to_py(
    const std::optional<rdf_core::QuadTerm>& graph_name);

// ---- Whole quads (no Python objects involved; may run detached) ----

// The engine quad of a Python-side record; blank nodes go into `scope` (scope 0 decodes
// escaped labels back into their label and scope). The location is not carried over.
rdf_core::OwnedQuad py_quad_to_owned_quad(const rdf_core::OwnedQuadRecord& record,
                                          rdf_core::BlankScope scope);
// The Python-side record of an engine quad. A predicate that is not an IRI, or a term without
// a boundary form, is a broken invariant.
rdf_core::OwnedQuadRecord rdf_quad_to_py_quad(const rdf_core::OwnedQuad& quad);
std::vector<rdf_core::OwnedQuadRecord> rdf_quads_to_py(std::span<const rdf_core::OwnedQuad> quads);

// Canonical blank-node labels by input label.
using CanonicalLabelMap =
    hash::FlatHashMap<std::string, std::string, hash::PlacementHash<std::string>>;

// `term` with every blank node, at every nesting level, renamed to its canonical label, and
// every literal in the one form of the literals equal to it (language in lower case, no explicit
// xsd:string), so equal datasets are written alike; IRIs are copied unchanged. A blank node
// missing from the map is a broken invariant.
rdf_core::QuadTerm canonical_relabel_quad_term(const rdf_core::QuadTerm& term,
                                               const CanonicalLabelMap& map);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_TERM_CONVERT_H_
