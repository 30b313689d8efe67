#include "bindings/python/py_rdf_convert.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/try.h"
#include "bindings/python/args.h"
#include "bindings/python/enumerations.h"
#include "bindings/python/frame.h"
#include "bindings/python/py_store/load.h"
#include "bindings/python/py_store/quad_store.h"
#include "bindings/python/result_convert.h"
#include "rdf/codec/codec_error.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/codec/serialize_with_loss.h"
#include "rdf/statements/owned_statements.h"
#include "rdf/statements/statement_set_from_dataset.h"
#include "rdf/turtle/turtle_writer.h"

namespace korvan::py {
namespace {

using rdf_core::OwnedQuadRecord;

std::optional<std::string_view> optional_view(const OptionalText& text) {
  if (!text.present) return std::nullopt;
  return text.text;
}

// The bytes of a bytes or str argument, borrowed from it.
[[nodiscard]] PyResult<std::string_view> bytes_or_text(PyObject* input) {
  if (input != nullptr && PyBytes_Check(input)) {
    return std::string_view(PyBytes_AS_STRING(input), static_cast<size_t>(PyBytes_GET_SIZE(input)));
  }
  if (input != nullptr && PyUnicode_Check(input)) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(input, &size);
    if (data == nullptr) return fetched();
    return std::string_view(data, static_cast<size_t>(size));
  }
  return std::unexpected(type_error("input must be bytes or str"));
}

[[nodiscard]] PyResult<std::string_view> bytes_argument(PyObject* value, std::string_view param) {
  if (!PyBytes_Check(value)) {
    return std::unexpected(with_param_note(conversion_type_error(value, "bytes"), param));
  }
  return std::string_view(PyBytes_AS_STRING(value), static_cast<size_t>(PyBytes_GET_SIZE(value)));
}

// Writes a dataset in `syntax` with every statement layer row kept. Runs detached.
[[nodiscard]] std::expected<std::string, lex::RdfDiagnostic> write_emitting(
    const rdf_core::RdfDataset& dataset, rdf::RdfSyntax syntax,
    std::optional<std::string_view> base) {
  auto base_option = KORVAN_TRY(rdf::serialize_base_option(syntax, base));
  const auto set = KORVAN_TRY(rdf::materialize_statements(
      dataset, syntax, rdf::StatementLayer::Emit, std::move(base_option)));
  lex::BufferedSink sink;
  KORVAN_TRY(rdf::codec_serialize(syntax, set, sink));
  if (const auto& error = sink.pending_error()) {
    return std::unexpected(rdf::codec_plain_error("native-codec-write", error->message));
  }
  return sink.take_buffer();
}

[[nodiscard]] PyResult<PyObject*> parse_body(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames) {
  static constexpr Param kParams[] = {{"input", true}, {"format", true}, {"base", false}};
  PyObject* values[3] = {};
  KORVAN_TRY(extract_fastcall(Signature{"parse", kParams, 2}, args, nargs, kwnames, values));
  rdf::RdfSyntax syntax;
  {
    PyResult<EnumMember> format = py_extract_rdf_format(values[1]);
    if (!format) return std::unexpected(with_param_note(std::move(format.error()), "format"));
    syntax = rdf_format_syntax(format->code);
  }
  const OptionalText base = KORVAN_TRY(arg_optional_text(values[2], "base"));
  const std::string_view input = KORVAN_TRY(bytes_or_text(values[0]));
  auto records = detach([&]() -> std::expected<std::vector<OwnedQuadRecord>, std::string> {
    auto dataset = rdf::native_codecs_parse_bytes(input, rdf::syntax_row(syntax).media_type,
                                                  optional_view(base));
    if (!dataset) return std::unexpected(dataset.error().to_string());
    return rdf::dataset_into_owned_statements(**dataset);
  });
  if (!records) return std::unexpected(value_error("parse error: " + records.error()));
  return quad_records_to_list(std::move(*records));
}

[[nodiscard]] PyResult<PyObject*> from_rdf_xml_body(PyObject*, PyObject* const* args,
                                                    Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Param kParams[] = {{"text", true}, {"base", false}};
  PyObject* values[2] = {};
  KORVAN_TRY(extract_fastcall(Signature{"from_rdf_xml", kParams, 1}, args, nargs, kwnames, values));
  const std::string_view text = KORVAN_TRY(arg_text(values[0], "text"));
  const OptionalText base = KORVAN_TRY(arg_optional_text(values[1], "base"));
  auto out = detach([&]() -> std::expected<std::string, std::string> {
    auto dataset = rdf::native_codecs_parse_bytes(text, "application/rdf+xml", optional_view(base));
    if (!dataset) return std::unexpected("rdf/xml parse error: " + dataset.error().to_string());
    auto written = write_emitting(**dataset, rdf::RdfSyntax::NQuads, std::nullopt);
    if (!written) {
      return std::unexpected("rdf/xml\xE2\x86\x92n-quads serialization error: " +
                             written.error().to_string());
    }
    return std::move(*written);
  });
  if (!out) return std::unexpected(value_error(std::move(out.error())));
  PyObject* bytes = PyBytes_FromStringAndSize(out->data(), static_cast<Py_ssize_t>(out->size()));
  if (bytes == nullptr) return fetched();
  return bytes;
}

[[nodiscard]] PyResult<PyObject*> to_rdf_xml_body(PyObject*, PyObject* const* args,
                                                  Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Param kParams[] = {{"data", true}, {"format", true}, {"base", false}};
  PyObject* values[3] = {};
  KORVAN_TRY(extract_fastcall(Signature{"to_rdf_xml", kParams, 1}, args, nargs, kwnames, values));
  const std::string_view data = KORVAN_TRY(bytes_argument(values[0], "data"));
  rdf::RdfSyntax syntax;
  {
    PyResult<EnumMember> format = py_extract_rdf_format(values[1]);
    if (!format) return std::unexpected(with_param_note(std::move(format.error()), "format"));
    syntax = rdf_format_syntax(format->code);
  }
  const OptionalText base = KORVAN_TRY(arg_optional_text(values[2], "base"));
  auto out = detach([&]() -> std::expected<std::string, std::string> {
    auto dataset = rdf::native_codecs_parse_bytes(data, rdf::syntax_row(syntax).media_type,
                                                  optional_view(base));
    if (!dataset) return std::unexpected("parse error: " + dataset.error().to_string());
    auto written = write_emitting(**dataset, rdf::RdfSyntax::RdfXml, optional_view(base));
    if (!written) {
      return std::unexpected("rdf/xml serialization error: " + written.error().to_string());
    }
    if (auto bad = rdf::utf8_check(*written)) {
      return std::unexpected("rdf/xml serialization produced non-utf8: " + bad->message);
    }
    return std::move(*written);
  });
  if (!out) return std::unexpected(value_error(std::move(out.error())));
  PyObject* text = PyUnicode_FromStringAndSize(out->data(), static_cast<Py_ssize_t>(out->size()));
  if (text == nullptr) return fetched();
  return text;
}

[[nodiscard]] PyResult<PyObject*> canonicalize_turtle_body(PyObject*, PyObject* const* args,
                                                           Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Param kParams[] = {{"turtle_bytes", true}, {"extra_prefixes", false}};
  PyObject* values[2] = {};
  KORVAN_TRY(
      extract_fastcall(Signature{"canonicalize_turtle", kParams, 2}, args, nargs, kwnames, values));
  const std::string_view turtle = KORVAN_TRY(bytes_argument(values[0], "turtle_bytes"));
  std::vector<rdf::PrefixPair> prefixes;
  if (values[1] != nullptr) {
    auto bad = [&] {
      return std::unexpected(with_param_note(
          type_error("extra_prefixes must be a sequence of (prefix, namespace) str pairs"),
          "extra_prefixes"));
    };
    if (PyUnicode_Check(values[1]) || !PySequence_Check(values[1])) return bad();
    PyObject* items = PySequence_Fast(values[1], "extra_prefixes must be a sequence");
    if (items == nullptr) return fetched();
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(items);
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* item = PySequence_Fast_GET_ITEM(items, i);
      if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2 ||
          !PyUnicode_Check(PyTuple_GET_ITEM(item, 0)) ||
          !PyUnicode_Check(PyTuple_GET_ITEM(item, 1))) {
        Py_DECREF(items);
        return bad();
      }
      Py_ssize_t a = 0, b = 0;
      const char* prefix = PyUnicode_AsUTF8AndSize(PyTuple_GET_ITEM(item, 0), &a);
      const char* ns = prefix ? PyUnicode_AsUTF8AndSize(PyTuple_GET_ITEM(item, 1), &b) : nullptr;
      if (ns == nullptr) {
        Py_DECREF(items);
        return fetched();
      }
      prefixes.emplace_back(std::string(prefix, static_cast<size_t>(a)),
                            std::string(ns, static_cast<size_t>(b)));
    }
    Py_DECREF(items);
  }
  auto out = detach([&]() -> std::expected<std::string, std::string> {
    auto parsed = rdf::native_codecs_parse_bytes(turtle, "text/turtle", std::nullopt);
    if (!parsed) return std::unexpected("Turtle parse error: " + parsed.error().to_string());
    // Every statement of every graph, the statement layer included, as a triple of one graph.
    std::vector<OwnedQuadRecord> records = rdf::dataset_into_owned_statements(**parsed);
    for (OwnedQuadRecord& record : records) record.graph_name.reset();
    auto merged = KORVAN_TRY(rdf::dataset_from_quads_verbatim(records));
    return rdf::canonical_turtle_render(std::move(merged), std::move(prefixes));
  });
  if (!out) return std::unexpected(value_error(std::move(out.error())));
  PyObject* bytes = PyBytes_FromStringAndSize(out->data(), static_cast<Py_ssize_t>(out->size()));
  if (bytes == nullptr) return fetched();
  return bytes;
}

}  // namespace

PyMethodDef parse_def = {
    "parse", fastcall_meth<parse_body>(), kModuleFunctionFlags,
    "parse(input, format, *, base=None)\n--\n\n"
    "Parses RDF bytes or text in the syntax `format` (an RdfFormat) into a list of Quad objects: "
    "the quads, then one rdf:reifies quad per reifier binding, then the annotation statements. "
    "Blank-node labels stay as the document wrote them. `base` resolves relative references; a "
    "base the document declares itself wins. Raises ValueError \"parse error: ...\"."};

PyMethodDef from_rdf_xml_def = {
    "from_rdf_xml", fastcall_meth<from_rdf_xml_body>(), kModuleFunctionFlags,
    "from_rdf_xml(text, *, base=None)\n--\n\n"
    "Parses RDF/XML text into N-Quads bytes. `base` is the base that relative rdf:about and "
    "rdf:resource references resolve against; the document's own xml:base wins. N-Quads admits "
    "no base, so every emitted IRI is absolute."};

PyMethodDef to_rdf_xml_def = {
    "to_rdf_xml", fastcall_meth<to_rdf_xml_body>(), kModuleFunctionFlags,
    "to_rdf_xml(data, *, format, base=None)\n--\n\n"
    "Serializes RDF bytes in the syntax `format` to RDF/XML text. `base` resolves relative "
    "references of `data`; the written document declares it as xml:base on the rdf:RDF root and "
    "spells its rdf:about / rdf:resource references against it. Reifier bindings are kept, "
    "written as rdf:parseType=\"Triple\"."};

PyMethodDef canonicalize_turtle_def = {
    "canonicalize_turtle", fastcall_meth<canonicalize_turtle_body>(), kModuleFunctionFlags,
    "canonicalize_turtle(turtle_bytes, extra_prefixes=[])\n--\n\n"
    "Canonical, review-friendly Turtle over the system's own dataset model. `extra_prefixes` is "
    "the project's standard prefix set of (prefix, namespace) pairs; only prefixes the document "
    "uses appear in the header. The output is a pure function of the graph (blank nodes handled "
    "as in RDFC-1.0), so running it again on its own output gives the same bytes."};

}  // namespace korvan::py
