// The two Python store classes, `Store` and `MutableDataset`, both derived from `QuadStore`
// (quad_store.h), with one set of methods parameterised by class.
//
// Each method body is written once, as a template over a `StoreClassSpec`: the spec gives the
// names argument errors show, whether an edit answers whether the effective set changed
// (`MutableDataset`) or None (`Store`), the error prefixes of load and dump, and the class's
// docs of the shared methods. A class's method table is the shared methods of its spec plus the
// few it alone has: `Store` its checkpoint, change size and bulk-load alias, `MutableDataset`
// its quad test, pattern match and compaction.
#include "bindings/python/py_store/store.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/try.h"
#include "bindings/python/args.h"
#include "bindings/python/frame.h"
#include "bindings/python/py_store/dump.h"
#include "bindings/python/py_store/load.h"
#include "bindings/python/py_store/quad_store.h"
#include "bindings/python/py_store/term_convert.h"
#include "rdf-core/mutable/layered_match.h"
#include "rdf-core/mutable/mutable_dataset_freeze.h"

namespace korvan::py {
namespace {

using rdf_core::QuadTerm;

// What sets one store class apart for the methods both have.
struct StoreClassSpec {
  // The class name, as `Store()` refuses its arguments.
  const char* name;
  // Names in argument errors ("Store.add").
  const char* add;
  const char* remove;
  // true: add and remove answer whether the effective set changed; false: None.
  bool edits_answer_change;
  LoadFlavor load;
  DumpFlavor dump;
  // The docs of the shared methods (text signature first).
  const char* add_doc;
  const char* remove_doc;
  const char* load_doc;
  const char* dump_doc;
};

constexpr StoreClassSpec kStore{
    "Store",
    "Store.add",
    "Store.remove",
    false,
    {"Store.load", "load error: "},
    {"Store.dump", "dump error: "},
    "add($self, quad)\n--\n\n"
    "Add a single quad.\n\n"
    "Raises ValueError if the quad carries a relative IRI in any position (its own terms, a "
    "literal's datatype, or one nested in a quoted triple): a Store mutated this way is handed "
    "terms, never a document, so there is no base in scope and Korvan invents none; resolve "
    "the IRI first. The message leads with the shared `iri-relative-no-base` diagnostic code.",
    "remove($self, quad)\n--\n\n"
    "Remove a single quad; a no-op if the quad is absent, matching the RDFLib `Graph.remove` "
    "contract, which silently ignores misses.",
    "load($self, input=None, format=None, *, path=None, base=None)\n--\n\n"
    "Load RDF into the store.\n\n"
    "Give either `input` (bytes or str data) or the keyword `path` (a file to read), not both, "
    "together with `format` (an RdfFormat). Returns the document's prefix map from the same "
    "parse: the `@prefix` / `PREFIX` bindings a Turtle or TriG document left in force at its "
    "end, as `(prefix, namespace)` pairs sorted by prefix, each namespace resolved. A load is "
    "all or nothing: on any error the store is left as it was.",
    "dump($self, output=None, format=None, *, from_graph=None, jsonld_options=None, "
    "jsonld_context=None, yaml_schema_url=None, base=None)\n--\n\n"
    "Dump the whole store (or one graph, via `from_graph`) in `format`.\n\n"
    "When `output` (a file-like with `.write`) is given the bytes are written to it and None is "
    "returned; otherwise the bytes are returned directly. `base` is the document base the "
    "output is written under, the egress mirror of `load`'s: a syntax that can express a base "
    "writes it and relativizes against it, one that cannot emits absolute IRIs, and a base that "
    "is not an absolute IRI is a hard failure whatever the format. The statement layer is "
    "`StatementLayer::Emit`, because a dump carries a user's own store out and back, so its "
    "RDF 1.2 reifier and annotation rows must survive: `Project` would silently thin the data, "
    "and a format with no surface for them fails closed instead.",
};

constexpr StoreClassSpec kMutableDataset{
    "MutableDataset",
    "MutableDataset.add",
    "MutableDataset.remove",
    true,
    {"MutableDataset.load", "load parse error: "},
    {"MutableDataset.dump", ""},
    "add($self, quad)\n--\n\n"
    "Add a single quad. Returns whether the effective set changed.\n\n"
    "Raises ValueError if the quad carries a relative IRI in any position: the surface is "
    "handed terms, never a document, so no base is in scope to resolve one against and none "
    "is invented. The message leads with the shared `iri-relative-no-base` diagnostic code.",
    "remove($self, quad)\n--\n\n"
    "Remove a single quad. Returns whether the effective set changed.",
    "load($self, input=None, format=None, *, path=None, base=None)\n--\n\n"
    "Load RDF into the mutable dataset.\n\n"
    "Give either `input` (bytes or str data) or the keyword `path` (a file to read), not both, "
    "together with `format`. Returns the document's prefix map exactly as `Store.load` does. A "
    "load is all or nothing: on any error the dataset is left as it was.",
    "dump($self, output=None, format=None, *, from_graph=None, jsonld_options=None, "
    "jsonld_context=None, yaml_schema_url=None, base=None)\n--\n\n"
    "Dump the effective dataset (or one graph) in `format`.\n\n"
    "When `output` (a file-like with `.write`) is given the bytes are written to it and None is "
    "returned; otherwise the bytes are returned directly. `base` is the document base the "
    "output is written under, the egress mirror of `load`'s: a syntax that can express a base "
    "writes it and relativizes against it, one that cannot emits absolute IRIs, and a base that "
    "is not an absolute IRI is a hard failure whatever the format. The statement layer is "
    "`StatementLayer::Emit`, preserved even under a `Named` graph selection, where the rows of "
    "other graphs are dropped because the selection (not the format) excluded them.",
};

PyObject* py_bool(bool value) { return Py_NewRef(value ? Py_True : Py_False); }

// ---- The methods both classes have ----

template <const StoreClassSpec& kClass>
[[nodiscard]] PyResult<PyObject*> store_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return quad_store_new(type, args, kwargs, kClass.name);
}

template <const StoreClassSpec& kClass>
[[nodiscard]] PyResult<PyObject*> store_add(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames) {
  PyObject* slot = KORVAN_TRY(extract_quad_slot(kClass.add, args, nargs, kwnames));
  const ExclusiveBorrow borrow = KORVAN_TRY(borrow_exclusive<PyQuadStore>(quad_store_class, self));
  const rdf_core::OwnedQuad quad = KORVAN_TRY(quad_argument(slot));
  const auto inserted =
      KORVAN_TRY_MAP(store_state(self).dataset.insert_quad(quad), mutable_dataset_error_to_py);
  if (kClass.edits_answer_change) return py_bool(inserted);
  Py_RETURN_NONE;
}

template <const StoreClassSpec& kClass>
[[nodiscard]] PyResult<PyObject*> store_remove(PyObject* self, PyObject* const* args,
                                               Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* slot = KORVAN_TRY(extract_quad_slot(kClass.remove, args, nargs, kwnames));
  const ExclusiveBorrow borrow = KORVAN_TRY(borrow_exclusive<PyQuadStore>(quad_store_class, self));
  const rdf_core::OwnedQuad quad = KORVAN_TRY(quad_argument(slot));
  const bool removed = store_state(self).dataset.remove_quad(quad);
  if (kClass.edits_answer_change) return py_bool(removed);
  Py_RETURN_NONE;
}

// The entries of the shared methods in a class's table.
template <const StoreClassSpec& kClass>
PyMethodDef add_entry() {
  return {"add", fastcall_meth<store_add<kClass>>(), kMethodFlags, kClass.add_doc};
}
template <const StoreClassSpec& kClass>
PyMethodDef remove_entry() {
  return {"remove", fastcall_meth<store_remove<kClass>>(), kMethodFlags, kClass.remove_doc};
}
template <const StoreClassSpec& kClass>
PyMethodDef load_entry() {
  return {"load", fastcall_meth<load_method<kClass.load>>(), kMethodFlags, kClass.load_doc};
}
template <const StoreClassSpec& kClass>
PyMethodDef dump_entry() {
  return {"dump", fastcall_meth<dump_method<kClass.dump>>(), kMethodFlags, kClass.dump_doc};
}

// ---- Store's own methods ----

[[nodiscard]] PyResult<PyObject*> store_checkpoint(PyObject* self) {
  const ExclusiveBorrow borrow = KORVAN_TRY(borrow_exclusive<PyQuadStore>(quad_store_class, self));
  rdf_core::MutableDatasetState& state = store_state(self).dataset;
  auto done = detach([&state] { return rdf_core::mutable_dataset_checkpoint(state); });
  if (!done) {
    return std::unexpected(value_error("store checkpoint failed: " + done.error().to_string()));
  }
  Py_RETURN_NONE;
}

[[nodiscard]] PyResult<PyObject*> store_change_size(PyObject* self) {
  const SharedBorrow borrow = KORVAN_TRY(borrow_shared<PyQuadStore>(quad_store_class, self));
  rdf_core::ChangeSize size = store_state(self).dataset.change_size();
  PyObject* pair = Py_BuildValue("(KK)", static_cast<unsigned long long>(size.inserted),
                                 static_cast<unsigned long long>(size.suppressed));
  if (pair == nullptr) return fetched();
  return pair;
}

constexpr LoadFlavor kStoreBulkLoad{"Store.bulk_load", "load error: "};

PyMethodDef store_methods[] = {
    add_entry<kStore>(),
    remove_entry<kStore>(),
    load_entry<kStore>(),
    {"bulk_load", fastcall_meth<load_method<kStoreBulkLoad>>(), kMethodFlags,
     "bulk_load($self, input=None, format=None, *, path=None, base=None)\n--\n\n"
     "An alias of `load`: bulk loading is not a different semantics, so the in-memory store "
     "path is identical."},
    dump_entry<kStore>(),
    {"checkpoint", noargs_meth<store_checkpoint>(), METH_NOARGS,
     "checkpoint($self)\n--\n\n"
     "Fold everything mutated so far into the store's BASE, leaving the copy-on-write delta "
     "empty, with the store's contents unchanged.\n\n"
     "A fresh store has an empty base, so without a checkpoint the delta of a store loaded with "
     "a million triples is those million triples, and "
     "`korvan.shapes.PreparedShapes.validate_store_changes` would re-validate the whole graph. "
     "Checkpoint after loading, then mutate, and the delta is exactly the mutation. The call is "
     "cheap once after a bulk load and expensive in a tight mutation loop, because it is a real "
     "compaction (the base is rebuilt), which is why it is an explicit act and not something "
     "`add` does. Raises ValueError if the store cannot be frozen."},
    {"change_size", noargs_meth<store_change_size>(), METH_NOARGS,
     "change_size($self)\n--\n\n"
     "The number of quads the store has ADDED since the last `checkpoint`, and the number it "
     "has REMOVED, as a pair.\n\n"
     "This is the size of the change that `validate_store_changes` expands, so a caller can see "
     "whether a checkpoint is due, or whether a mutation landed, without validating anything."},
    {nullptr, nullptr, 0, nullptr},
};

// ---- MutableDataset's own methods ----

[[nodiscard]] PyResult<PyObject*> dataset_contains(PyObject* self, PyObject* const* args,
                                                   Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* slot = KORVAN_TRY(extract_quad_slot("MutableDataset.contains", args, nargs, kwnames));
  const rdf_core::OwnedQuad quad = KORVAN_TRY(quad_argument(slot));
  const SharedBorrow borrow = KORVAN_TRY(borrow_shared<PyQuadStore>(quad_store_class, self));
  return py_bool(store_state(self).dataset.contains_quad(quad));
}

// A bool argument; numpy's boolean is accepted too.
[[nodiscard]] PyResult<bool> arg_bool(PyObject* value, std::string_view param) {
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
[[nodiscard]] PyResult<std::optional<rdf_core::RdfTerm>> pattern_term(PyObject* value,
                                                                      std::string_view param) {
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

[[nodiscard]] PyResult<PyObject*> dataset_quads_for_pattern(PyObject* self, PyObject* const* args,
                                                            Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* values[5];
  const Signature signature{"MutableDataset.quads_for_pattern", kPatternParams, 4};
  KORVAN_TRY(extract_fastcall(signature, args, nargs, kwnames, values));
  const bool any_graph = KORVAN_TRY(arg_bool(values[4], "any_graph"));
  std::optional<rdf_core::RdfTerm> terms[3];
  const char* names[3] = {"subject", "predicate", "object"};
  for (int i = 0; i < 3; ++i) {
    terms[i] = KORVAN_TRY(pattern_term(values[i], names[i]));
  }
  PyResult<std::optional<QuadTerm>> graph_name = py_extract_graph_name(values[3]);
  if (!graph_name) {
    return std::unexpected(with_param_note(std::move(graph_name.error()), "graph_name"));
  }
  std::optional<rdf_core::RdfTerm> graph;
  if (*graph_name) graph = rdf_core::quad_term_to_rdf_term(**graph_name, 0);

  const SharedBorrow borrow = KORVAN_TRY(borrow_shared<PyQuadStore>(quad_store_class, self));
  const rdf_core::MutableDatasetState& state = store_state(self).dataset;
  const rdf_core::StoreGraphSelector selector = any_graph ? rdf_core::StoreGraphSelector::Any
                                                : graph   ? rdf_core::StoreGraphSelector::Named
                                                          : rdf_core::StoreGraphSelector::Default;
  auto records = detach([&] {
    auto term = [](const std::optional<rdf_core::RdfTerm>& t) { return t ? &*t : nullptr; };
    std::vector<rdf_core::OwnedQuad> quads = rdf_core::store_match_owned_pattern(
        state, term(terms[0]), term(terms[1]), term(terms[2]), selector, term(graph));
    return rdf_quads_to_py(quads);
  });
  return quad_records_to_list(std::move(records));
}

[[nodiscard]] PyResult<PyObject*> dataset_compact(PyObject* self) {
  const ExclusiveBorrow borrow = KORVAN_TRY(borrow_exclusive<PyQuadStore>(quad_store_class, self));
  rdf_core::MutableDatasetState& state = store_state(self).dataset;
  auto done = detach([&state] { return rdf_core::mutable_dataset_compact(state); });
  if (!done) return std::unexpected(value_error(done.error().to_string()));
  Py_RETURN_NONE;
}

PyMethodDef mutable_dataset_methods[] = {
    add_entry<kMutableDataset>(),
    remove_entry<kMutableDataset>(),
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
    load_entry<kMutableDataset>(),
    dump_entry<kMutableDataset>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- The classes ----

template <const StoreClassSpec& kClass, PyMethodDef* kMethods>
const PyType_Slot store_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<store_new<kClass>>)},
    {Py_tp_methods, kMethods},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyQuadStore>>)},
    {0, nullptr},
};

const ClassDef store_def = {
    "builtins.Store",
    "Store()\n--\n\n"
    "An in-memory RDF 1.2 quad store with SPARQL (`Store`).\n\n"
    "The query, UPDATE, iteration and validation-capsule surface belongs to the base class "
    "`QuadStore` and is shared with `MutableDataset`.",
    sizeof(PyQuadStore),
    0,
    store_slots<kStore, store_methods>,
    &quad_store_class,
};

const ClassDef mutable_dataset_def = {
    "builtins.MutableDataset",
    "MutableDataset()\n--\n\n"
    "A copy-on-write mutable RDF dataset over the native `korvan-core` IR.\n\n"
    "Its query, UPDATE, iteration and validation-capsule surface is the base class's "
    "(`QuadStore`), shared with `Store`.",
    sizeof(PyQuadStore),
    0,
    store_slots<kMutableDataset, mutable_dataset_methods>,
    &quad_store_class,
};

}  // namespace

NativeClass store_class(store_def);
NativeClass mutable_dataset_class(mutable_dataset_def);

}  // namespace korvan::py
