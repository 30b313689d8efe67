#include "bindings/python/py_store/py_dataset.h"

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/try.h"
#include "bindings/python/args.h"
#include "bindings/python/enumerations.h"
#include "bindings/python/frame.h"
#include "bindings/python/py_store/quad_iter.h"
#include "bindings/python/py_store/quad_store.h"
#include "bindings/python/py_store/term_classes.h"
#include "bindings/python/py_store/term_convert.h"
#include "bindings/python/py_store/term_text.h"
#include "hash/fixed_hash.h"
#include "hash/flat_hash_map.h"
#include "lex/walk.h"
#include "rdf-core/canon/canonical_nquads.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/terms/term_lookup.h"
#include "rdf-core/terms/term_ntriples.h"
#include "rdf-core/terms/term_ops.h"
#include "rdf/statements/owned_statements.h"

namespace korvan::py {
namespace {

using rdf_core::OwnedQuad;
using rdf_core::OwnedQuadRecord;
using rdf_core::QuadTerm;

constexpr size_t kNoEntry = std::numeric_limits<size_t>::max();

// The sort key of a quad: subject, " <", predicate, "> ", object, and " " and the graph name
// when there is one, the terms in their N-Triples form with labels as stored.
std::string quad_value_sort_key(const OwnedQuadRecord& quad) {
  std::string key = rdf_core::term_to_ntriples_string(quad.subject);
  key += " <";
  key += quad.predicate;
  key += "> ";
  key += rdf_core::term_to_ntriples_string(quad.object);
  if (quad.graph_name) {
    key += ' ';
    key += rdf_core::term_to_ntriples_string(*quad.graph_name);
  }
  return key;
}

// Two quads are the same entry when their four terms are equal as RDF terms (a literal's
// explicit xsd:string is its default datatype, language tags compare without ASCII case, as
// `==` compares them) and they carry the same source location (or both none). `key` is
// `quad_eq_key` of `b`.
bool same_entry(const OwnedQuadRecord& a, const OwnedQuadRecord& b, std::string_view key) {
  return a.location == b.location && quad_eq_key(a) == key;
}

// The quads of a dataset in insertion order, with a hash index over their equality keys: the
// index maps a key hash to the latest entry with that hash, and `previous_` chains each entry
// to the one before it with the same hash. Equal entries have equal keys, so a lookup walks
// only the entries whose key hash matches.
class QuadValues {
 public:
  const std::vector<OwnedQuadRecord>& quads() const { return quads_; }

  // Appends `quad` unless an equal entry is held.
  void push_unique(OwnedQuadRecord quad) {
    const std::string key = quad_eq_key(quad);
    // The entries come from callers: they are chained by a hash no outsider can aim at.
    hash::FixedHasher hasher = hash::placement_hasher();
    hasher.write_text(key);
    auto [head, inserted] = latest_.try_emplace(hasher.finish(), kNoEntry);
    for (size_t at = head->second; at != kNoEntry; at = previous_[at]) {
      if (same_entry(quads_[at], quad, key)) return;
    }
    previous_.push_back(head->second);
    head->second = quads_.size();
    quads_.push_back(std::move(quad));
  }

 private:
  std::vector<OwnedQuadRecord> quads_;
  std::vector<size_t> previous_;
  hash::FlatHashMap<uint64_t, size_t> latest_;
};

using PyDataset = BorrowedObject<QuadValues>;

// The ValueError of a relative (or otherwise unusable) IRI, worded as Store.add words it.
PyErr iri_error_to_py(iri::IriError error) {
  return mutable_dataset_error_to_py(rdf_core::MutableDatasetError{std::move(error)});
}

// The absoluteness check of every ingress: subject, predicate, object and graph name, walking
// literal datatypes and the parts of triple terms.
[[nodiscard]] PyResult<void> check_absolute_iris(const OwnedQuad& quad) {
  for (const rdf_core::RdfTerm* term : {&quad.subject, &quad.predicate, &quad.object}) {
    KORVAN_TRY_MAP(rdf_core::rdf_term_check_iris(*term), iri_error_to_py);
  }
  if (quad.graph) {
    KORVAN_TRY_MAP(rdf_core::rdf_term_check_iris(*quad.graph), iri_error_to_py);
  }
  return {};
}

// The one ingress step: checks the quad's IRIs, then adds a copy of it unless an equal entry is
// held. A refused quad leaves the values unchanged.
[[nodiscard]] PyResult<void> quad_values_push(QuadValues& values, const OwnedQuadRecord& quad) {
  if (PyResult<void> ok = check_absolute_iris(py_quad_to_owned_quad(quad, 0)); !ok) return ok;
  values.push_unique(quad);
  return {};
}

// ---- Constructor, add, length, iteration ----

constexpr char kItemRefusal[] = "Dataset accepts an iterable of Quad";

[[nodiscard]] PyResult<PyObject*> dataset_new(PyTypeObject* type, PyObject* args,
                                              PyObject* kwargs) {
  static constexpr Param kParams[] = {{"quads", false}};
  PyObject* quads = nullptr;
  const Signature signature{"Dataset", kParams, 1};
  KORVAN_TRY(extract_tuple_dict(signature, args, kwargs, &quads));
  QuadValues values;
  if (quads != nullptr && quads != Py_None) {
    PyObject* iterator = PyObject_GetIter(quads);
    if (iterator == nullptr) return fetched();
    PyResult<void> filled = {};
    while (PyObject* item = PyIter_Next(iterator)) {
      if (quad_class.is_instance(item)) {
        filled = quad_values_push(values, as<PyQuad>(item)->value);
      } else {
        filled = std::unexpected(type_error(kItemRefusal));
      }
      Py_DECREF(item);
      if (!filled) break;
    }
    Py_DECREF(iterator);
    if (!filled) return std::unexpected(std::move(filled.error()));
    if (PyErr_Occurred()) return fetched();
  }
  return new_instance<PyDataset>(type, std::move(values));
}

[[nodiscard]] PyResult<PyObject*> dataset_add(PyObject* self, PyObject* const* args,
                                              Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* slot = KORVAN_TRY(extract_quad_slot("Dataset.add", args, nargs, kwnames));
  const ExclusiveBorrow borrow = KORVAN_TRY(borrow_exclusive<PyDataset>(dataset_class, self));
  if (!quad_class.is_instance(slot)) {
    return std::unexpected(with_param_note(conversion_type_error(slot, "Quad"), "quad"));
  }
  KORVAN_TRY(quad_values_push(as<PyDataset>(self)->value, as<PyQuad>(slot)->value));
  Py_RETURN_NONE;
}

[[nodiscard]] PyResult<Py_ssize_t> dataset_len(PyObject* self) {
  const SharedBorrow borrow = KORVAN_TRY(borrow_shared<PyDataset>(dataset_class, self));
  return static_cast<Py_ssize_t>(as<PyDataset>(self)->value.quads().size());
}

[[nodiscard]] PyResult<PyObject*> dataset_iter(PyObject* self) {
  const SharedBorrow borrow = KORVAN_TRY(borrow_shared<PyDataset>(dataset_class, self));
  return py_new_quad_iter(as<PyDataset>(self)->value.quads());
}

// ---- Canonicalization ----

// Every distinct blank-node label of the quads (subject, object, graph name, and inside triple
// terms at any depth), each paired with the canonical label of the node it names in `dataset`.
// `dataset` was built from these quads, so every node has a label; one without is a broken
// invariant.
CanonicalLabelMap canonical_label_map(const std::vector<OwnedQuadRecord>& quads,
                                      const rdf_core::RdfDataset& dataset,
                                      const rdf_core::CanonLabels& issued) {
  CanonicalLabelMap map;
  lex::WalkStack<const QuadTerm*, 8> stack;
  for (const OwnedQuadRecord& quad : quads) {
    stack.push(&quad.subject);
    stack.push(&quad.object);
    if (quad.graph_name) stack.push(&*quad.graph_name);
    while (std::optional<const QuadTerm*> next = stack.pop()) {
      const QuadTerm& term = **next;
      if (term.is_triple()) {
        stack.push(&term.as_triple().subject);
        stack.push(&term.as_triple().object);
        continue;
      }
      if (!term.is_blank()) continue;
      const std::string& label = term.as_blank().label;
      if (map.contains(std::string_view(label))) continue;
      // The node this label names, read the way the dataset was built (scope 0 decodes an
      // escaped label into its own label and scope).
      const rdf_core::TermId id = rdf_core::rdf_dataset_find_term(
          dataset.terms(), rdf_core::quad_term_to_rdf_term(term, 0));
      const std::string* found = rdf_core::canon_label_find(issued, id);
      if (found == nullptr) {
        throw_internal_failure(
            "internal error: entered unreachable code: RDFC-1.0 labels every blank node; "
            "missing canonical label for _:" +
            label);
      }
      map.try_emplace(label, *found);
    }
  }
  return map;
}

// The canonical quad list of `quads`, or the refusal's message. Runs without Python objects.
[[nodiscard]] std::expected<QuadValues, std::string> canonicalize_quads(
    const std::vector<OwnedQuadRecord>& quads) {
  auto dataset = rdf::dataset_from_quads_verbatim(quads);
  // Every quad passed the absoluteness check at ingress, but the dataset also bounds the
  // nesting of triple terms, which a Python Triple does not: such content is refused as a
  // dataset that cannot be read, never treated as a broken invariant.
  if (!dataset) return std::unexpected("dataset read failed: " + dataset.error());
  auto issued = rdf_core::canonical_labels(**dataset);
  if (!issued) return std::unexpected(rdf_core::canon_error_display(issued.error()));
  const CanonicalLabelMap map = canonical_label_map(quads, **dataset, *issued);

  std::vector<OwnedQuadRecord> relabelled;
  std::vector<std::string> keys;
  relabelled.reserve(quads.size());
  keys.reserve(quads.size());
  for (const OwnedQuadRecord& quad : quads) {
    OwnedQuadRecord out{canonical_relabel_quad_term(quad.subject, map), quad.predicate,
                        canonical_relabel_quad_term(quad.object, map), std::nullopt};
    if (quad.graph_name) out.graph_name = canonical_relabel_quad_term(*quad.graph_name, map);
    keys.push_back(quad_value_sort_key(out));
    relabelled.push_back(std::move(out));
  }
  std::vector<size_t> order(relabelled.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });

  // Quads that became equal through relabelling sort next to each other; the first is kept.
  QuadValues values;
  for (size_t at : order) values.push_unique(std::move(relabelled[at]));
  return values;
}

[[nodiscard]] PyResult<PyObject*> dataset_canonicalize(PyObject* self, PyObject* const* args,
                                                       Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Param kParams[] = {{"algorithm", true}};
  PyObject* value = nullptr;
  const Signature signature{"Dataset.canonicalize", kParams, 1};
  KORVAN_TRY(extract_fastcall(signature, args, nargs, kwnames, &value));
  const ExclusiveBorrow borrow = KORVAN_TRY(borrow_exclusive<PyDataset>(dataset_class, self));
  // Both members select the same computation, RDFC-1.0.
  PyResult<EnumMember> algorithm = py_extract_canonicalization_algorithm(value);
  if (!algorithm)
    return std::unexpected(with_param_note(std::move(algorithm.error()), "algorithm"));

  QuadValues& values = as<PyDataset>(self)->value;
  std::optional<std::string> refusal = detach([&values]() -> std::optional<std::string> {
    std::expected<QuadValues, std::string> canonical = canonicalize_quads(values.quads());
    if (!canonical) return std::move(canonical.error());
    values = std::move(*canonical);
    return std::nullopt;
  });
  if (refusal) return std::unexpected(value_error(std::move(*refusal)));
  Py_RETURN_NONE;
}

PyMethodDef dataset_methods[] = {
    {"add", fastcall_meth<dataset_add>(), kMethodFlags,
     "add($self, quad)\n--\n\n"
     "Add a single quad.\n\n"
     "Raises ValueError if the quad carries a relative IRI in any position (its own terms, a "
     "literal's datatype, or one nested in a quoted triple), with the shared "
     "`iri-relative-no-base` diagnostic code leading the message, exactly as `Store.add` does: "
     "a Dataset is handed terms, never a document, so no base is in scope and Korvan invents "
     "none. The refused quad does not land; the dataset is unchanged and still usable. A quad "
     "already present is not added again: quads are equal when their terms are (as `==` "
     "compares them: an explicit xsd:string is the default datatype, language tags ignore "
     "ASCII case)."},
    {"canonicalize", fastcall_meth<dataset_canonicalize>(), kMethodFlags,
     "canonicalize($self, algorithm)\n--\n\n"
     "Canonicalize blank-node labels in place under `algorithm` (native RDFC-1.0).\n\n"
     "Every blank node takes its canonical label (c14n0, c14n1, ...) and the quads are left in "
     "the bytewise order of their N-Triples text, duplicates removed; literals are written in "
     "one form (language tags in lower case, no explicit xsd:string), so equal datasets give "
     "equal text. Raises ValueError if the "
     "dataset's content is refused canonicalization (a reserved-vocabulary IRI, an n-degree "
     "search that exhausts its budget, or a cdt:List or cdt:Map literal naming blank nodes, "
     "which cannot be relabelled yet): the content is wholly caller-supplied, so the refusal "
     "comes back as an ordinary Python exception, never a process abort. The dataset is left "
     "unchanged when it raises."},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot dataset_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<dataset_new>)},
    {Py_mp_length, reinterpret_cast<void*>(integer_entry<dataset_len>)},
    {Py_tp_iter, reinterpret_cast<void*>(unary_entry<dataset_iter>)},
    {Py_tp_methods, dataset_methods},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_entry<release_native<PyDataset>>)},
    {0, nullptr},
};

const ClassDef dataset_def = {
    "builtins.Dataset",
    "Dataset(quads=None)\n--\n\n"
    "An in-memory quad set supporting RDFC-1.0 canonicalization (`Dataset`).\n\n"
    "`quads` is None or an iterable of Quad objects; the quads keep their insertion order and "
    "a repeated quad is kept once. len() gives the number of quads; iterating gives a QuadIter "
    "over the quads held at that moment.\n\n"
    "# Absoluteness holds here too\n\n"
    "A Dataset is a plain quad list rather than a store, so it has "
    "no term table whose interner would enforce the absoluteness invariant. It enforces it "
    "itself at both ingresses (`add` and the constructor) through "
    "`QuadValues::check_absolute_iris`, the same `check_absolute` every other ingress reaches. "
    "`NamedNode` objects are plain string carriers and resolve nothing, so without this check a "
    "relative IRI could reach `canonicalize`, which would hash it and hand back a stable label "
    "for a term whose identity is unknowable.",
    sizeof(PyDataset),
    0,
    dataset_slots,
};

}  // namespace

NativeClass dataset_class(dataset_def);

}  // namespace korvan::py
