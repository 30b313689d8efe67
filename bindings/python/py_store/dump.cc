#include "bindings/python/py_store/dump.h"

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/try.h"
#include "bindings/python/args.h"
#include "bindings/python/enumerations.h"
#include "bindings/python/frame.h"
#include "bindings/python/py_jsonld.h"
#include "bindings/python/py_store/load.h"
#include "bindings/python/py_store/quad_store.h"
#include "bindings/python/py_store/serialize_loss.h"
#include "bindings/python/py_store/term_convert.h"
#include "bindings/python/result_convert.h"
#include "lex/diagnostic.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/dataset/reifier_statements.h"
#include "rdf-core/terms/quad_term.h"
#include "rdf/codec/serialize_with_loss.h"
#include "rdf/codec/store_rows_writer.h"
#include "rdf/codec/syntax_table.h"
#include "rdf/jsonld/context/jsonld_options.h"
#include "rdf/statements/owned_statements.h"

namespace korvan::py {
namespace {

using rdf_core::OwnedQuadRecord;

constexpr Param kDumpParams[] = {{"output", false},
                                 {"format", false},
                                 {"from_graph", false},
                                 {"jsonld_options", false},
                                 {"jsonld_context", false},
                                 {"yaml_schema_url", false},
                                 {"base", false}};

// Which quads a dump writes: every graph, or one graph (nullopt: the default graph).
struct GraphSelection {
  bool whole = true;
  std::optional<rdf_core::QuadTerm> graph;
};

struct DumpFailure {
  enum class Kind { kBuild, kSerialize } kind;
  std::string message;
};

// The store's quads as the selection keeps them: for one graph, its quads without their graph
// name, so they are written as the document's default graph.
std::vector<OwnedQuadRecord> selected_records(const rdf_core::MutableDatasetState& state,
                                              const GraphSelection& selection) {
  std::vector<OwnedQuadRecord> records = store_quads_as_records(state);
  if (selection.whole) return records;
  std::vector<OwnedQuadRecord> kept;
  for (OwnedQuadRecord& record : records) {
    if (record.graph_name != selection.graph) continue;
    record.graph_name.reset();
    kept.push_back(std::move(record));
  }
  return kept;
}

// Collects, builds and serializes. Runs detached.
[[nodiscard]] std::expected<rdf::SerializedWithLoss, DumpFailure> serialize_store(
    const rdf_core::MutableDatasetState& state, const GraphSelection& selection,
    rdf::RdfSyntax syntax, const std::optional<std::string>& base) {
  std::optional<std::string_view> base_view;
  if (base) base_view = *base;
  // The Turtle family is written straight from the store's rows, with the bytes and counts of
  // the dataset road below; one named graph, and the other syntaxes, take that road.
  if (rdf::store_rows_writes(syntax) && (selection.whole || !selection.graph)) {
    auto out = rdf::serialize_store_rows(state, syntax, !selection.whole, base_view);
    if (!out) {
      return std::unexpected(DumpFailure{DumpFailure::Kind::kSerialize, out.error().to_string()});
    }
    return std::move(*out);
  }
  std::shared_ptr<const rdf_core::RdfDataset> dataset;
  {
    auto built = selection.whole || !selection.graph
                     ? store_dataset_verbatim(state, !selection.whole)
                     : rdf::dataset_from_quads_verbatim(selected_records(state, selection));
    if (!built) return std::unexpected(DumpFailure{DumpFailure::Kind::kBuild, built.error()});
    dataset = std::move(*built);
  }
  auto out = rdf::serialize_dataset_counting_loss(*dataset, syntax, base_view);
  if (!out) {
    return std::unexpected(DumpFailure{DumpFailure::Kind::kSerialize, out.error().to_string()});
  }
  return std::move(*out);
}

// Dumps the store's rows in a Turtle-family syntax into one bytes object, returned or offered to
// `output`: the document is prepared detached, the bytes object made at its exact size, and the
// document written straight into it, detached again, so the text is never copied.
[[nodiscard]] PyResult<PyObject*> dump_store_rows(const rdf_core::MutableDatasetState& state,
                                                  bool default_graph_only, rdf::RdfSyntax syntax,
                                                  const std::optional<std::string>& base,
                                                  PyObject* output) {
  std::optional<std::string_view> base_view;
  if (base) base_view = *base;
  auto document =
      detach([&] { return rdf::prepare_store_rows(state, syntax, default_graph_only, base_view); });
  if (!document) return std::unexpected(value_error("dump error: " + document.error().to_string()));
  if (document->size() > static_cast<uint64_t>(PY_SSIZE_T_MAX)) {
    PyErr_NoMemory();
    return fetched();
  }
  const auto size = static_cast<Py_ssize_t>(document->size());
  PyObject* bytes = PyBytes_FromStringAndSize(nullptr, size);
  if (bytes == nullptr) return fetched();
  char* buffer = PyBytes_AS_STRING(bytes);
  try {
    detach([&] {
      document->write(buffer);
      // The texts and rows are released here too, off the interpreter.
      const rdf::StoreRowsDocument written = std::move(*document);
    });
  } catch (...) {
    Py_DECREF(bytes);
    throw;
  }
  if (output == nullptr) return bytes;
  PyResult<void> written =
      py_output_write_all(output, std::string_view(buffer, static_cast<size_t>(size)), bytes);
  Py_DECREF(bytes);
  if (!written) return std::unexpected(std::move(written.error()));
  Py_RETURN_NONE;
}

// The refusal of JSON-LD write options for a syntax that is neither JSON-LD nor YAML-LD.
std::string jsonld_options_unused(rdf::RdfSyntax syntax) {
  lex::RdfDiagnostic d(lex::DiagnosticSeverity::Error, "jsonld-options-unused");
  d.message = "JSON-LD serialization options cannot be used with `" +
              std::string(rdf::syntax_row(syntax).media_type) + "`";
  return d.to_string();
}

}  // namespace

// The whole store (or its default graph only) as a dataset built verbatim, as
// dataset_from_quads_verbatim builds it from the store's quads as records (selected_records),
// without making those records: the rows are visited in the same
// order (base quads, base reifier rows as rdf:reifies rows, base annotation rows, then the
// inserted rows, suppressed and removed rows left out), and each distinct store term is
// converted and interned into the builder once, at its first row, where the records would
// first have interned it; later rows reuse its builder id. The builder's ids, and so the
// dataset, are those of the record road.
[[nodiscard]] std::expected<std::shared_ptr<const rdf_core::RdfDataset>, std::string>
store_dataset_verbatim(const rdf_core::MutableDatasetState& state, bool default_graph_only) {
  rdf_core::RdfDatasetBuilder builder;
  const rdf_core::RdfDataset& base = *state.base();
  std::vector<rdf_core::TermId> ids(size_t{state.base_term_count()} + state.delta_terms().size() +
                                    1);
  auto term = [&](uint32_t id, bool predicate) -> rdf_core::TermId {
    rdf_core::TermId& slot = ids[id];
    if (slot != rdf_core::kNoTerm) return slot;
    const rdf_core::RdfTerm t = state.term_of(state.ref_of(id));
    if (predicate) {
      if (!t.is_iri()) throw_internal_failure("a stored quad's predicate is an IRI");
      slot = builder.intern_iri(t.as_iri().text);
    } else {
      std::optional<rdf_core::QuadTerm> converted = rdf_core::rdf_term_ref_to_quad_term(t);
      if (!converted) throw_internal_failure("a stored term has an owned form");
      slot = rdf_core::dataset_builder_intern_owned_term(builder, *converted, 0);
    }
    return slot;
  };
  auto row = [&](const rdf_core::QuadRow& q) {
    if (default_graph_only && q.g != 0) return;
    const rdf_core::TermId s = term(q.s, false);
    const rdf_core::TermId p = term(q.p, true);
    const rdf_core::TermId o = term(q.o, false);
    const rdf_core::TermId g = q.g == 0 ? rdf_core::kNoTerm : term(q.g, false);
    builder.insert_quad(s, p, o, g);
  };
  auto base_row = [&](const rdf_core::QuadRow& q) {
    if (!state.is_suppressed(q)) row(q);
  };
  const rdf_core::TermId reifies = rdf_core::rdf_dataset_reifies_id(base);
  for (const rdf_core::QuadRow& q : base.quads()) base_row(q);
  for (const rdf_core::ReifierRow& r : base.reifiers()) {
    base_row({r.reifier, reifies, r.triple, r.graph});
  }
  for (const rdf_core::AnnotationRow& a : base.annotations()) {
    base_row({a.reifier, a.predicate, a.object, a.graph});
  }
  for (const rdf_core::QuadRow& q : state.inserted_slots()) {
    if (q.s != 0) row(q);  // 0: removed again
  }
  auto built = rdf_core::dataset_builder_build(std::move(builder));
  if (!built) return std::unexpected(built.error().to_string());
  return std::move(*built);
}

namespace {

// The decimal text of a Python int.
[[nodiscard]] PyResult<std::string> py_int_decimal(PyObject* number) {
  PyObject* text = PyObject_Str(number);
  if (text == nullptr) return fetched();
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) {
    Py_DECREF(text);
    return fetched();
  }
  std::string out(data, static_cast<size_t>(size));
  Py_DECREF(text);
  return out;
}

}  // namespace

[[nodiscard]] PyResult<void> py_output_write_all(PyObject* output, std::string_view bytes,
                                                 PyObject* whole) {
  size_t offset = 0;
  do {
    const std::string_view rest = bytes.substr(offset);
    PyObject* chunk = nullptr;
    if (offset == 0 && whole != nullptr) {
      Py_INCREF(whole);
      chunk = whole;
    } else {
      chunk = PyBytes_FromStringAndSize(rest.data(), static_cast<Py_ssize_t>(rest.size()));
    }
    if (chunk == nullptr) return fetched();
    PyObject* written = KORVAN_TRY(py_output_write(output, chunk));
    if (!PyLong_Check(written)) {
      std::string type_name = Py_TYPE(written)->tp_name;
      Py_DECREF(written);
      return std::unexpected(type_error(
          "output.write must return the number of bytes it took, not '" + type_name + "'"));
    }
    int overflow = 0;
    long long taken = PyLong_AsLongLongAndOverflow(written, &overflow);
    if (taken == -1 && PyErr_Occurred()) {
      Py_DECREF(written);
      return fetched();
    }
    // An empty document is offered once, and taking its 0 bytes takes all of it.
    if (overflow != 0 || taken < 0 || (taken == 0 && !rest.empty()) ||
        static_cast<unsigned long long>(taken) > rest.size()) {
      // The number as write returned it, even one beyond 64 bits.
      PyResult<std::string> returned = py_int_decimal(written);
      Py_DECREF(written);
      if (!returned) return std::unexpected(std::move(returned.error()));
      return std::unexpected(PyErr::lazy(
          PyExc_OSError, "output.write took " + *returned + " of the " +
                             std::to_string(rest.size()) +
                             " remaining bytes of the document; the output is incomplete"));
    }
    Py_DECREF(written);
    offset += static_cast<size_t>(taken);
  } while (offset < bytes.size());
  return {};
}

[[nodiscard]] PyResult<PyObject*> store_dump(const DumpFlavor& flavor, PyObject* self,
                                             PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames) {
  PyObject* values[7];
  const Signature signature{flavor.function, kDumpParams, 2};
  KORVAN_TRY(extract_fastcall(signature, args, nargs, kwnames, values));
  auto given = [&values](int i) { return values[i] != nullptr && values[i] != Py_None; };
  std::optional<rdf::RdfSyntax> syntax;
  if (given(1)) {
    PyResult<EnumMember> format = py_extract_rdf_format(values[1]);
    if (!format) return std::unexpected(with_param_note(std::move(format.error()), "format"));
    syntax = rdf_format_syntax(format->code);
  }
  const OptionalText jsonld_options = KORVAN_TRY(arg_optional_text(values[3], "jsonld_options"));
  if (given(4) && !compiled_jsonld_context_class.is_instance(values[4])) {
    return std::unexpected(with_param_note(
        conversion_type_error(values[4], "CompiledJsonLdContext"), "jsonld_context"));
  }
  const OptionalText yaml_schema_url = KORVAN_TRY(arg_optional_text(values[5], "yaml_schema_url"));
  const OptionalText base_text = KORVAN_TRY(arg_optional_text(values[6], "base"));
  if (!syntax) return std::unexpected(value_error("dump: format is required"));

  GraphSelection selection;
  if (given(2)) {
    std::optional<rdf_core::QuadTerm> graph = KORVAN_TRY(py_extract_graph_name(values[2]));
    selection.whole = false;
    selection.graph = std::move(graph);
  } else if (rdf::syntax_row(*syntax).named_graphs == 0) {
    selection.whole = false;
  }
  const bool jsonld_configured = jsonld_options.present || given(4) || yaml_schema_url.present;
  if (jsonld_options.present && given(4)) {
    return std::unexpected(value_error("provide exactly one of options_json or context"));
  }
  if (jsonld_configured && !jsonld_options.present && !given(4)) {
    return std::unexpected(
        value_error("configured JSON-LD serialization requires options_json or context"));
  }

  const SharedBorrow borrow = KORVAN_TRY(borrow_shared<PyQuadStore>(quad_store_class, self));
  if (jsonld_configured && *syntax != rdf::RdfSyntax::JsonLd && *syntax != rdf::RdfSyntax::YamlLd) {
    return std::unexpected(value_error("dump error: " + jsonld_options_unused(*syntax)));
  }
  if (jsonld_configured) {
    // The configuration is read and checked; the configured writers are not part of this
    // build, so a valid configuration is refused as unsupported.
    if (jsonld_options.present) {
      auto options = detach([&] { return rdf::jsonld_options_read(jsonld_options.text); });
      if (!options) return std::unexpected(value_error("dump error: " + options.error().to_string()));
    }
    if (yaml_schema_url.present) {
      if (auto bad = rdf::check_yaml_schema_url(yaml_schema_url.text); !bad) {
        return std::unexpected(value_error("dump error: " + bad.error().to_string()));
      }
    }
    return std::unexpected(value_error(
        "dump error: " + rdf::jsonld_diagnostic_new(
                             rdf::kJsonLdUnsupported,
                             "unsupported: configured JSON-LD serialization (jsonld_options, "
                             "jsonld_context) needs the configured JSON-LD writers, which this "
                             "build does not hold; dump without them for expanded JSON-LD")
                             .to_string()));
  }
  std::optional<std::string> base;
  if (base_text.present) base = std::string(base_text.text);
  const rdf_core::MutableDatasetState& state = store_state(self).dataset;
  if (rdf::store_rows_writes(*syntax) && (selection.whole || !selection.graph)) {
    return dump_store_rows(state, !selection.whole, *syntax, base, given(0) ? values[0] : nullptr);
  }
  auto out = detach([&] { return serialize_store(state, selection, *syntax, base); });
  if (!out) {
    const std::string prefix =
        out.error().kind == DumpFailure::Kind::kBuild ? flavor.build_error_prefix : "dump error: ";
    return std::unexpected(value_error(prefix + out.error().message));
  }
  if (given(0)) {
    KORVAN_TRY(py_output_write_all(values[0], out->bytes));
    Py_RETURN_NONE;
  }
  PyObject* bytes =
      PyBytes_FromStringAndSize(out->bytes.data(), static_cast<Py_ssize_t>(out->bytes.size()));
  if (bytes == nullptr) return fetched();
  return bytes;
}

[[nodiscard]] PyResult<PyObject*> store_dump_with_loss(PyObject* self, PyObject* const* args,
                                                       Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Param kParams[] = {{"format", true}};
  PyObject* values[1];
  const Signature signature{"dump_with_loss", kParams, 1};
  KORVAN_TRY(extract_fastcall(signature, args, nargs, kwnames, values));
  const SharedBorrow borrow = KORVAN_TRY(borrow_shared<PyQuadStore>(quad_store_class, self));
  PyResult<EnumMember> format = py_extract_rdf_format(values[0]);
  if (!format) return std::unexpected(with_param_note(std::move(format.error()), "format"));
  const rdf::RdfSyntax syntax = rdf_format_syntax(format->code);
  const rdf_core::MutableDatasetState& state = store_state(self).dataset;
  auto out = detach([&] { return serialize_store(state, GraphSelection{}, syntax, std::nullopt); });
  if (!out) return std::unexpected(value_error("dump error: " + out.error().message));
  return py_new_serialize_loss(
      SerializeLossValue{std::move(out->bytes), out->statement_rows_dropped,
                         out->directional_literals_dropped, out->named_graph_rows_dropped});
}

}  // namespace korvan::py
