// The Python term classes of the `rdf` submodule: NamedNode, BlankNode, Literal, Variable,
// DefaultGraph, Triple and Quad.
//
// Each object holds its native value by value, is made once and never changed, and carries no
// borrow flag. The classes compare with == only (other operators give NotImplemented), and
// hash with the fixed-key hasher, so hashes are the same in every process. Conversions between
// these objects and native terms are in `term_convert.h`.
#ifndef KORVAN_BINDINGS_PYTHON_PY_STORE_TERM_CLASSES_H_
#define KORVAN_BINDINGS_PYTHON_PY_STORE_TERM_CLASSES_H_

#include <string>

#include "bindings/python/type_object.h"
#include "rdf-core/terms/quad_term.h"

namespace korvan::py {

extern NativeClass named_node_class;
extern NativeClass blank_node_class;
extern NativeClass variable_class;
extern NativeClass default_graph_class;
extern NativeClass literal_class;
extern NativeClass triple_class;
extern NativeClass quad_class;

// Instance layouts.
using PyNamedNode = ImmutableObject<std::string>;  // the IRI text
using PyBlankNode = ImmutableObject<std::string>;  // the label, no "_:"
using PyVariable = ImmutableObject<std::string>;   // the name, no sigil
struct NoValue {};
using PyDefaultGraph = ImmutableObject<NoValue>;
using PyLiteral = ImmutableObject<rdf_core::QuadTermLiteral>;
using PyTriple = ImmutableObject<rdf_core::QuadTermTriple>;
using PyQuad = ImmutableObject<rdf_core::OwnedQuadRecord>;

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_TERM_CLASSES_H_
