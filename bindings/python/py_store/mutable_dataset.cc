// `MutableDataset`: the set-like store class. Its edits report whether the effective set
// changed, `contains` tests one quad, `quads_for_pattern` lists matches and `compact` folds the
// delta into a fresh base.
#include <string>
#include <utility>

#include "bindings/python/args.h"
#include "bindings/python/frame.h"
#include "bindings/python/py_store/dump.h"
#include "bindings/python/py_store/load.h"
#include "bindings/python/py_store/quad_store.h"
#include "bindings/python/py_store/store.h"
#include "bindings/python/py_store/term_convert.h"
#include "rdf-core/mutable/layered_match.h"
#include "rdf-core/mutable/mutable_dataset_freeze.h"

namespace korvan::py {
namespace {

using rdf_core::QuadTerm;

PyResult<PyObject*> mutable_dataset_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return quad_store_new(type, args, kwargs, "MutableDataset");
}

PyResult<PyObject*> py_bool(bool value) { return Py_NewRef(value ? Py_True : Py_False); }

PyResult<PyObject*> dataset_add(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  PyResult<PyObject*> slot = extract_quad_slot("MutableDataset.add", args, nargs, kwnames);
  if (!slot) return std::unexpected(std::move(slot.error()));
  PyResult<ExclusiveBorrow> borrow = borrow_exclusive<PyQuadStore>(quad_store_class, self);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  PyResult<rdf_core::OwnedQuad> quad = quad_argument(*slot);
  if (!quad) return std::unexpected(std::move(quad.error()));
  auto inserted = store_state(self).dataset.insert_quad(*quad);
  if (!inserted) return std::unexpected(mutable_dataset_error_to_py(inserted.error()));
  return py_bool(*inserted);
}

PyResult<PyObject*> dataset_remove(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  PyResult<PyObject*> slot = extract_quad_slot("MutableDataset.remove", args, nargs, kwnames);
  if (!slot) return std::unexpected(std::move(slot.error()));
  PyResult<ExclusiveBorrow> borrow = borrow_exclusive<PyQuadStore>(quad_store_class, self);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  PyResult<rdf_core::OwnedQuad> quad = quad_argument(*slot);
  if (!quad) return std::unexpected(std::move(quad.error()));
  return py_bool(store_state(self).dataset.remove_quad(*quad));
}

PyResult<PyObject*> dataset_contains(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
  PyResult<PyObject*> slot = extract_quad_slot("MutableDataset.contains", args, nargs, kwnames);
  if (!slot) return std::unexpected(std::move(slot.error()));
  PyResult<rdf_core::OwnedQuad> quad = quad_argument(*slot);
  if (!quad) return std::unexpected(std::move(quad.error()));
  PyResult<SharedBorrow> borrow = borrow_shared<PyQuadStore>(quad_store_class, self);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  return py_bool(store_state(self).dataset.contains_quad(*quad));
}

// A bool argument; numpy's boolean is accepted too.
PyResult<bool> arg_bool(PyObject* value, std::string_view param) {
  if (value == nullptr) return false;
  if (PyBool_Check(value)) return value == Py_True;
  std::string_view type_name = Py_TYPE(value)->tp_name;
  if (type_name == "numpy.bool" || type_name == "numpy.bool_") {
    int truth = PyObject_IsTrue(value);
    if (truth < 0) return std::unexpected(with_param_note(PyErr::fetch(), param));
    return truth == 1;
  }
  return std::unexpected(with_param_note(conversion_type_error(value, "PyBool"), param));
}

// An optional pattern term, blank nodes in scope 0.
PyResult<std::optional<rdf_core::RdfTerm>> pattern_term(PyObject* value, std::string_view param) {
  if (value == nullptr || value == Py_None) return std::optional<rdf_core::RdfTerm>();
  PyResult<QuadTerm> term = py_extract_term(value);
  if (!term) return std::unexpected(with_param_note(std::move(term.error()), param));
  return rdf_core::quad_term_to_rdf_term(*term, 0);
}

constexpr Param kPatternParams[] = {{"subject", false},
                                    {"predicate", false},
                                    {"object", false},
                                    {"graph_name", false},
                                    {"any_graph", false}};

PyResult<PyObject*> dataset_quads_for_pattern(PyObject* self, PyObject* const* args,
                                              Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* values[5];
  const Signature signature{"MutableDataset.quads_for_pattern", kPatternParams, 4};
  if (PyResult<void> ok = extract_fastcall(signature, args, nargs, kwnames, values); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  PyResult<bool> any_graph = arg_bool(values[4], "any_graph");
  if (!any_graph) return std::unexpected(std::move(any_graph.error()));
  std::optional<rdf_core::RdfTerm> terms[3];
  const char* names[3] = {"subject", "predicate", "object"};
  for (int i = 0; i < 3; ++i) {
    PyResult<std::optional<rdf_core::RdfTerm>> term = pattern_term(values[i], names[i]);
    if (!term) return std::unexpected(std::move(term.error()));
    terms[i] = std::move(*term);
  }
  PyResult<std::optional<QuadTerm>> graph_name = py_extract_graph_name(values[3]);
  if (!graph_name) {
    return std::unexpected(with_param_note(std::move(graph_name.error()), "graph_name"));
  }
  std::optional<rdf_core::RdfTerm> graph;
  if (*graph_name) graph = rdf_core::quad_term_to_rdf_term(**graph_name, 0);

  PyResult<SharedBorrow> borrow = borrow_shared<PyQuadStore>(quad_store_class, self);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  const rdf_core::MutableDatasetState& state = store_state(self).dataset;
  const rdf_core::StoreGraphSelector selector = *any_graph ? rdf_core::StoreGraphSelector::Any
                                                : graph    ? rdf_core::StoreGraphSelector::Named
                                                           : rdf_core::StoreGraphSelector::Default;
  auto records = detach([&] {
    auto term = [](const std::optional<rdf_core::RdfTerm>& t) { return t ? &*t : nullptr; };
    std::vector<rdf_core::OwnedQuad> quads = rdf_core::store_match_owned_pattern(
        state, term(terms[0]), term(terms[1]), term(terms[2]), selector, term(graph));
    return rdf_quads_to_py(quads);
  });
  return quad_records_to_list(std::move(records));
}

PyResult<PyObject*> dataset_compact(PyObject* self) {
  PyResult<ExclusiveBorrow> borrow = borrow_exclusive<PyQuadStore>(quad_store_class, self);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  rdf_core::MutableDatasetState& state = store_state(self).dataset;
  auto done = detach([&state] { return rdf_core::mutable_dataset_compact(state); });
  if (!done) return std::unexpected(value_error(done.error().to_string()));
  Py_RETURN_NONE;
}

constexpr LoadFlavor kDatasetLoad{"MutableDataset.load", "load parse error: "};

constexpr DumpFlavor kDatasetDump{"MutableDataset.dump", ""};

PyMethodDef mutable_dataset_methods[] = {
    {"add", fastcall_meth<dataset_add>(), kMethodFlags,
     "add($self, quad)\n--\n\n"
     "Add a single quad. Returns whether the effective set changed.\n\n"
     "Raises ValueError if the quad carries a relative IRI in any position: the surface is "
     "handed terms, never a document, so no base is in scope to resolve one against and none "
     "is invented. The message leads with the shared `iri-relative-no-base` diagnostic code."},
    {"remove", fastcall_meth<dataset_remove>(), kMethodFlags,
     "remove($self, quad)\n--\n\n"
     "Remove a single quad. Returns whether the effective set changed."},
    {"contains", fastcall_meth<dataset_contains>(), kMethodFlags,
     "contains($self, quad)\n--\n\n"
     "Return whether the exact quad is effective."},
    {"quads_for_pattern", fastcall_meth<dataset_quads_for_pattern>(), kMethodFlags,
     "quads_for_pattern($self, subject=None, predicate=None, object=None, graph_name=None, *, "
     "any_graph=False)\n--\n\n"
     "Effective quads matching a value pattern.\n\n"
     "None is a wildcard for `subject`, `predicate` and `object`. Without `graph_name` only the "
     "default graph is searched; give a graph name for that graph, or `any_graph=True` for "
     "every graph. Returns a new list of Quad objects."},
    {"compact", noargs_meth<dataset_compact>(), METH_NOARGS,
     "compact($self)\n--\n\n"
     "Compact the effective set into a fresh frozen base."},
    {"load", fastcall_meth<load_method<kDatasetLoad>>(), kMethodFlags,
     "load($self, input=None, format=None, *, path=None, base=None)\n--\n\n"
     "Load RDF into the mutable dataset.\n\n"
     "Give either `input` (bytes or str data) or the keyword `path` (a file to read), not both, "
     "together with `format`. Returns the document's prefix map exactly as `Store.load` does. A "
     "load is all or nothing: on any error the dataset is left as it was."},
    {"dump", fastcall_meth<dump_method<kDatasetDump>>(), kMethodFlags,
     "dump($self, output=None, format=None, *, from_graph=None, jsonld_options=None, "
     "jsonld_context=None, yaml_schema_url=None, base=None)\n--\n\n"
     "Dump the effective dataset (or one graph) in `format`.\n\n"
     "When `output` (a file-like with `.write`) is given the bytes are written to it and None is "
     "returned; otherwise the bytes are returned directly. `base` is the document base the "
     "output is written under, the egress mirror of `load`'s: a syntax that can express a base "
     "writes it and relativizes against it, one that cannot emits absolute IRIs, and a base that "
     "is not an absolute IRI is a hard failure whatever the format. The statement layer is "
     "`StatementLayer::Emit`, preserved even under a `Named` graph selection, where the rows of "
     "other graphs are dropped because the selection (not the format) excluded them."},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot mutable_dataset_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<mutable_dataset_new>)},
    {Py_tp_methods, mutable_dataset_methods},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyQuadStore>>)},
    {0, nullptr},
};

const ClassDef mutable_dataset_def = {
    "builtins.MutableDataset",
    "MutableDataset()\n--\n\n"
    "A copy-on-write mutable RDF dataset over the native `korvan-core` IR.\n\n"
    "Its query, UPDATE, iteration and validation-capsule surface is the base class's "
    "(`QuadStore`), shared with `Store`.",
    sizeof(PyQuadStore),
    0,
    mutable_dataset_slots,
    &quad_store_class,
};

}  // namespace

NativeClass mutable_dataset_class(mutable_dataset_def);

}  // namespace korvan::py
