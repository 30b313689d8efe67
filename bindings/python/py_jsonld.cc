#include "bindings/python/py_jsonld.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/try.h"
#include "bindings/python/args.h"
#include "bindings/python/frame.h"
#include "lex/json/json_write.h"
#include "rdf/jsonld/context/jsonld_options.h"
#include "rdf/jsonld/statement_vocab.h"

namespace korvan::py {
namespace {

using PyCompiledJsonLdContext = ImmutableObject<rdf::SharedJsonLdContext>;

[[nodiscard]] PyResult<PyObject*> compiled_context_new(PyTypeObject* type, PyObject* args,
                                                       PyObject* kwargs) {
  static constexpr Param kParams[] = {{"options_json", true}};
  PyObject* values[1] = {};
  KORVAN_TRY(
      extract_tuple_dict(Signature{"CompiledJsonLdContext", kParams, 1}, args, kwargs, values));
  const std::string_view text = KORVAN_TRY(arg_text(values[0], "options_json"));
  auto options = detach([&] { return rdf::jsonld_options_read(text); });
  if (!options) return std::unexpected(value_error(options.error().to_string()));
  if (options->mode != rdf::JsonLdMode::Context) {
    return std::unexpected(
        value_error("CompiledJsonLdContext requires JSON-LD options with mode `context`"));
  }
  return new_instance<PyCompiledJsonLdContext>(type, std::move(options->compiled_context));
}

[[nodiscard]] PyResult<PyObject*> compiled_context_from_prefixes(PyObject*, PyObject* const* args,
                                                                 Py_ssize_t nargs,
                                                                 PyObject* kwnames) {
  static constexpr Param kParams[] = {{"prefixes", true}};
  PyObject* values[1] = {};
  KORVAN_TRY(
      extract_fastcall(Signature{"from_prefixes", kParams, 1}, args, nargs, kwnames, values));
  PyObject* dict = values[0];
  if (!PyDict_Check(dict)) {
    return std::unexpected(with_param_note(conversion_type_error(dict, "PyDict"), "prefixes"));
  }
  std::map<std::string, std::string> ordered;
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &position, &key, &value)) {
    const std::string_view prefix = KORVAN_TRY(arg_text(key, "prefixes"));
    const std::string_view ns = KORVAN_TRY(arg_text(value, "prefixes"));
    ordered.emplace(std::string(prefix), std::string(ns));
  }
  std::vector<std::pair<std::string, std::string>> pairs(ordered.begin(), ordered.end());
  auto compiled = detach([&] { return rdf::jsonld_prefix_map_context_compile(pairs); });
  if (!compiled) return std::unexpected(value_error(compiled.error().to_string()));
  return new_instance<PyCompiledJsonLdContext>(compiled_jsonld_context_class, std::move(*compiled));
}

[[nodiscard]] PyResult<PyObject*> compiled_context_canonical_json(PyObject* self) {
  return new_str(
      lex::json_to_vec_compact(as<PyCompiledJsonLdContext>(self)->value->canonical_context()));
}

PyMethodDef compiled_context_methods[] = {
    {"from_prefixes", fastcall_meth<compiled_context_from_prefixes>(), kModuleFunctionFlags,
     "from_prefixes(prefixes)\n--\n\n"
     "Compile a deterministic prefix map without constructing JSON in Python."},
    {"canonical_context_json", noargs_meth<compiled_context_canonical_json>(), METH_NOARGS,
     "canonical_context_json($self)\n--\n\n"
     "Return the recursively canonicalized context document as JSON."},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot compiled_context_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_entry<compiled_context_new>)},
    {Py_tp_methods, compiled_context_methods},
    {Py_tp_dealloc,
     reinterpret_cast<void*>(release_entry<release_native<PyCompiledJsonLdContext>>)},
    {0, nullptr},
};

const ClassDef compiled_context_def = {
    "builtins.CompiledJsonLdContext",
    "CompiledJsonLdContext(options_json)\n--\n\n"
    "An immutable compiled JSON-LD 1.1 context reusable across datasets.",
    sizeof(PyCompiledJsonLdContext),
    0,
    compiled_context_slots,
};

constexpr const char* kVocabKeys[] = {"class", "subject", "predicate", "object", "objectLiteral"};

[[nodiscard]] PyResult<std::optional<rdf::StatementVocabulary>> statement_vocabulary(
    PyObject* dict) {
  if (dict == nullptr || dict == Py_None) return std::optional<rdf::StatementVocabulary>();
  if (!PyDict_Check(dict)) {
    return std::unexpected(
        with_param_note(conversion_type_error(dict, "PyDict"), "statement_vocab"));
  }
  std::string iris[5];
  for (size_t i = 0; i < 5; ++i) {
    PyObject* value = nullptr;
    const int found = PyDict_GetItemStringRef(dict, kVocabKeys[i], &value);
    if (found < 0) return fetched();
    if (found == 0) {
      return std::unexpected(value_error(std::string("statement_vocab is missing the required \"") +
                                         kVocabKeys[i] +
                                         "\" key (keys: class/subject/predicate/object/"
                                         "objectLiteral)"));
    }
    PyResult<std::string_view> text = arg_text(value, "statement_vocab");
    if (text) iris[i] = std::string(*text);
    Py_DECREF(value);
    if (!text) return std::unexpected(std::move(text.error()));
  }
  return std::optional<rdf::StatementVocabulary>(
      rdf::StatementVocabulary{std::move(iris[0]), std::move(iris[1]), std::move(iris[2]),
                               std::move(iris[3]), std::move(iris[4])});
}

[[nodiscard]] PyResult<PyObject*> from_json_ld_body(PyObject*, PyObject* const* args,
                                                    Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Param kParams[] = {{"text", true}, {"statement_vocab", false}, {"base", false}};
  PyObject* values[3] = {};
  KORVAN_TRY(extract_fastcall(Signature{"from_json_ld", kParams, 1}, args, nargs, kwnames, values));
  const std::string_view text = KORVAN_TRY(arg_text(values[0], "text"));
  const std::optional<rdf::StatementVocabulary> vocabulary =
      KORVAN_TRY(statement_vocabulary(values[1]));
  const OptionalText base = KORVAN_TRY(arg_optional_text(values[2], "base"));
  std::optional<std::string_view> base_view;
  if (base.present) base_view = base.text;
  auto out = detach([&] { return rdf::from_json_ld_nquads(text, base_view, vocabulary); });
  if (!out) {
    const char* prefix = "json-ld-star parse error: ";
    if (out.error().stage == rdf::FromJsonLdFailure::Stage::Serialize) {
      prefix = "json-ld-star\xE2\x86\x92n-quads serialization error: ";
    } else if (out.error().stage == rdf::FromJsonLdFailure::Stage::Lower) {
      prefix = "json-ld-star downcast error: ";
    }
    return std::unexpected(value_error(prefix + out.error().diagnostic.to_string()));
  }
  PyObject* bytes = PyBytes_FromStringAndSize(out->data(), static_cast<Py_ssize_t>(out->size()));
  if (bytes == nullptr) return fetched();
  return bytes;
}

}  // namespace

NativeClass compiled_jsonld_context_class(compiled_context_def);

PyMethodDef from_json_ld_def = {
    "from_json_ld", fastcall_meth<from_json_ld_body>(), kModuleFunctionFlags,
    "from_json_ld(text, *, statement_vocab=None, base=None)\n--\n\n"
    "Parses JSON-LD-star text into N-Quads bytes. With `statement_vocab` (a dict with the "
    "`class` / `subject` / `predicate` / `object` / `objectLiteral` IRI keys) the RDF 1.2 "
    "statement layer is downcast to flat statement-metadata cells in the caller's vocabulary, "
    "so the output holds no quoted triples. Without it, statement features round-trip as RDF 1.2 "
    "N-Quads (`rdf:reifies` and triple terms); no vocabulary terms are ever made up. `base` is "
    "the caller's document base; without it a document that needs a base must declare `@base` "
    "in its own `@context`, and one that declares none is refused with \"iri-relative-no-base\"; "
    "an in-document `@base` wins over the parameter."};

rdf::SharedJsonLdContext compiled_jsonld_context_of(PyObject* object) {
  return as<PyCompiledJsonLdContext>(object)->value;
}

}  // namespace korvan::py
