#include "bindings/python/py_store/load.h"

#include <malloc.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/narrow.h"
#include "base/try.h"
#include "bindings/python/args.h"
#include "bindings/python/enumerations.h"
#include "bindings/python/frame.h"
#include "bindings/python/py_store/document_file.h"
#include "bindings/python/py_store/quad_store.h"
#include "bindings/python/py_store/term_convert.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf/codec/load_batch.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/turtle/text_parse_common.h"

namespace korvan::py {
namespace {

using rdf_core::OwnedQuad;
using rdf_core::OwnedQuadRecord;
using rdf_core::RdfTerm;

constexpr Param kLoadParams[] = {
    {"input", false}, {"format", false}, {"path", false}, {"base", false}};

// The bytes of an `input` argument, borrowed from it: the buffer of a bytes object, or the
// UTF-8 form a str keeps of itself. Both stay unchanged while the caller holds `input`, which
// the call does until the load returns, so the document is read in place, never copied.
[[nodiscard]] PyResult<std::string_view> input_bytes(PyObject* input) {
  if (PyBytes_Check(input)) {
    return std::string_view(PyBytes_AS_STRING(input), static_cast<size_t>(PyBytes_GET_SIZE(input)));
  }
  if (PyUnicode_Check(input)) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(input, &size);
    if (data == nullptr) return fetched();
    return std::string_view(data, static_cast<size_t>(size));
  }
  return std::unexpected(type_error("input must be bytes or str"));
}

constexpr std::string_view kBatchTermLimit = "a load batch has fewer than 2^32 terms";

// The parsed dataset's statements as one batch of the store's `insert_batch`, in export order:
// its quads, then its reifier bindings as rdf:reifies statements, then its annotation
// statements. The batch's terms are the dataset's terms converted under the load's blank-node
// scope, at the position of their dataset id, so the dataset's own rows name them as they
// stand; the few statements outside the quad table append their terms after those. The batch
// is all or nothing, and each distinct term is looked up and checked once.
[[nodiscard]] std::expected<uint64_t, rdf_core::MutableDatasetError> insert_dataset(
    rdf_core::MutableDatasetState& state, const rdf_core::RdfDataset& dataset,
    rdf_core::BlankScope scope) {
  const size_t term_count = dataset.terms().size();
  const size_t extra = dataset.reifiers().size() + dataset.annotations().size();
  std::vector<RdfTerm> terms;
  terms.reserve(term_count + 4 * extra);
  for (size_t id = 1; id <= term_count; ++id) {
    terms.push_back(rdf_core::quad_term_to_rdf_term(
        rdf_core::rdf_dataset_export_quad_term(dataset, static_cast<rdf_core::TermId>(id)), scope));
  }
  if (extra == 0) return state.insert_batch(terms, dataset.quads());

  std::vector<rdf_core::QuadRow> rows(dataset.quads().begin(), dataset.quads().end());
  rows.reserve(rows.size() + extra);
  auto append = [&](OwnedQuad quad) {
    // The quad's terms take the ids at + 1 to at + 4, all of which must fit.
    const uint32_t at = base::to_u32_or_fail(terms.size() + 4, kBatchTermLimit) - 4;
    terms.push_back(std::move(quad.subject));
    terms.push_back(std::move(quad.predicate));
    terms.push_back(std::move(quad.object));
    uint32_t graph = 0;
    if (quad.graph) {
      terms.push_back(std::move(*quad.graph));
      graph = at + 4;
    }
    rows.push_back(rdf_core::QuadRow{at + 1, at + 2, at + 3, graph});
  };
  for (const rdf_core::ReifierRow& r : dataset.reifiers()) {
    rdf_core::OwnedReifierRecord reifier =
        rdf_core::rdf_dataset_reifier_to_owned(dataset, r.reifier, r.triple, r.graph);
    append(py_quad_to_owned_quad(
        OwnedQuadRecord{std::move(reifier.reifier), std::string(rdf_core::kRdfReifies),
                        rdf_core::QuadTerm(
                            std::make_unique<rdf_core::QuadTermTriple>(std::move(reifier.triple))),
                        std::move(reifier.graph_name)},
        scope));
  }
  for (const rdf_core::AnnotationRow& a : dataset.annotations()) {
    append(py_quad_to_owned_quad(rdf_core::rdf_dataset_annotation_to_owned(
                                     dataset, a.reifier, a.predicate, a.object, a.graph),
                                 scope));
  }
  if (terms.size() >= UINT32_MAX) throw_internal_failure(std::string(kBatchTermLimit));
  return state.insert_batch(terms, rows);
}

struct LoadFailure {
  enum class Kind { kParse, kInsert } kind;
  std::string message;
};

struct LoadOutcome {
  std::vector<std::pair<std::string, std::string>> prefixes;
};

// Documents from this size on free enough transient memory to be worth handing back.
constexpr size_t kLargeDocument = size_t{1} << 20;

// Hands the pages of freed memory back to the system. A large load's transient tables and row
// lists are freed inside the allocator's heap, which keeps their pages resident (tens of
// megabytes for a million statements) until something else reuses them.
void release_freed_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

LoadFailure insert_failure(const rdf_core::MutableDatasetError& refused) {
  std::string message(refused.code());
  message += ": ";
  message += refused.message();
  return LoadFailure{LoadFailure::Kind::kInsert, std::move(message)};
}

// Parses `bytes` and inserts every statement under `scope`, all or nothing. Runs detached.
//
// A plain document is read straight into one batch of terms and rows in the order the parsed
// dataset would hand them over, its terms numbered as the insert numbers them (see
// rdf/load_batch.h): an empty store takes that batch whole as its delta, any other store inserts
// it (the insert reads the table's rows and texts only, so it needs no index). The transient
// tables are freed before the call returns. Any other document, and every document that fails,
// takes the road through the parsed dataset, which also reports every error.
[[nodiscard]] std::expected<LoadOutcome, LoadFailure> parse_and_insert(
    rdf_core::MutableDatasetState& state, std::string_view bytes, rdf::RdfSyntax syntax,
    const std::optional<std::string>& base, rdf_core::BlankScope scope) {
  std::optional<std::string_view> base_view;
  if (base) base_view = *base;
  const bool empty = state.base_term_count() == 0 && state.delta_terms().empty() &&
                     state.inserted_slots().empty() && state.suppressed_rows().empty();
  std::optional<rdf::LoadBatch> batch =
      rdf::load_batch_read_for_store(bytes, syntax, base_view, scope);
  if (batch) {
    auto inserted = empty
                        ? state.adopt_batch(std::move(batch->terms), std::move(batch->rows), scope)
                        : state.insert_batch(batch->terms, batch->rows, scope);
    LoadOutcome outcome{std::move(batch->prefixes)};
    batch.reset();
    if (bytes.size() >= kLargeDocument) release_freed_memory();
    if (!inserted) return std::unexpected(insert_failure(inserted.error()));
    return outcome;
  }
  std::expected<LoadOutcome, LoadFailure> outcome =
      [&]() -> std::expected<LoadOutcome, LoadFailure> {
    auto parsed = rdf::parse_bytes_with_context_or_error(bytes, rdf::syntax_row(syntax).media_type,
                                                         base_view);
    if (!parsed) {
      return std::unexpected(LoadFailure{LoadFailure::Kind::kParse, parsed.error().to_string()});
    }
    KORVAN_TRY_MAP(insert_dataset(state, *parsed->dataset, scope), insert_failure);
    return LoadOutcome{std::move(parsed->prefixes)};
  }();
  if (bytes.size() >= kLargeDocument) release_freed_memory();
  return outcome;
}

[[nodiscard]] PyResult<PyObject*> prefix_list(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  PyObject* list = PyList_New(0);
  if (list == nullptr) return fetched();
  for (const auto& [prefix, iri] : pairs) {
    PyObject* item = Py_BuildValue("(s#s#)", prefix.data(), static_cast<Py_ssize_t>(prefix.size()),
                                   iri.data(), static_cast<Py_ssize_t>(iri.size()));
    if (item == nullptr || PyList_Append(list, item) < 0) {
      Py_XDECREF(item);
      Py_DECREF(list);
      return fetched();
    }
    Py_DECREF(item);
  }
  return list;
}

}  // namespace

rdf::RdfSyntax rdf_format_syntax(uint8_t code) {
  static constexpr rdf::RdfSyntax kSyntaxes[] = {
      rdf::RdfSyntax::Turtle, rdf::RdfSyntax::NTriples, rdf::RdfSyntax::NQuads,
      rdf::RdfSyntax::TriG,   rdf::RdfSyntax::TriX,     rdf::RdfSyntax::HexTuples,
      rdf::RdfSyntax::JsonLd, rdf::RdfSyntax::YamlLd,   rdf::RdfSyntax::RdfXml,
  };
  if (code >= std::size(kSyntaxes)) throw_internal_failure("an RdfFormat member has a known code");
  return kSyntaxes[code];
}

[[nodiscard]] PyResult<PyObject*> store_load(const LoadFlavor& flavor, PyObject* self,
                                             PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames) {
  PyObject* values[4];
  const Signature signature{flavor.function, kLoadParams, 2};
  KORVAN_TRY(extract_fastcall(signature, args, nargs, kwnames, values));
  const ExclusiveBorrow borrow = KORVAN_TRY(borrow_exclusive<PyQuadStore>(quad_store_class, self));

  std::optional<rdf::RdfSyntax> syntax;
  if (values[1] != nullptr && values[1] != Py_None) {
    PyResult<EnumMember> format = py_extract_rdf_format(values[1]);
    if (!format) return std::unexpected(with_param_note(std::move(format.error()), "format"));
    syntax = rdf_format_syntax(format->code);
  }
  const OptionalText path = KORVAN_TRY(arg_optional_text(values[2], "path"));
  const OptionalText base_text = KORVAN_TRY(arg_optional_text(values[3], "base"));
  if (!syntax) return std::unexpected(value_error("load: format is required"));

  const bool has_input = values[0] != nullptr && values[0] != Py_None;
  // One source only: silently preferring one of two would load data the caller did not mean.
  if (has_input && path.present) {
    return std::unexpected(value_error("give either `input` data or the `path` keyword, not both"));
  }
  std::string file_bytes;
  std::string_view bytes;
  if (path.present) {
    std::string path_text(path.text);
    // The text readers refuse a line of kLineCharacterLimit characters, so reading stops there.
    std::optional<uint64_t> line_limit;
    if (rdf::syntax_row(*syntax).turtle_family) line_limit = rdf::kLineCharacterLimit;
    auto read = detach([&] { return read_document_file(path_text, line_limit); });
    if (!read) {
      switch (read.error().kind) {
        case DocumentReadFailure::Kind::kNulInPath:
          return std::unexpected(value_error("embedded null byte"));
        case DocumentReadFailure::Kind::kSystem:
          return std::unexpected(value_error("cannot read `" + path_text +
                                             "`: " + read.error().system_error));
        case DocumentReadFailure::Kind::kLineTooLong:
          return std::unexpected(
              value_error(flavor.parse_error_prefix +
                          rdf::line_column_limit_error(read.error().line).to_string()));
      }
    }
    file_bytes = std::move(*read);
    bytes = file_bytes;
  } else if (has_input) {
    bytes = KORVAN_TRY(input_bytes(values[0]));
  } else {
    return std::unexpected(value_error("either `input` data or the `path` keyword must be given"));
  }

  QuadStoreState& store = store_state(self);
  std::optional<uint32_t> scope = store.load_scope.draw();
  if (!scope) {
    return std::unexpected(value_error(
        std::string(flavor.parse_error_prefix) +
        "this store has given out all 4294967295 blank-node scopes, so a further document's "
        "blank nodes could not be kept apart from earlier ones; load into a new store"));
  }
  std::optional<std::string> base;
  if (base_text.present) base = std::string(base_text.text);
  auto loaded =
      detach([&] { return parse_and_insert(store.dataset, bytes, *syntax, base, *scope); });
  if (!loaded) {
    std::string message = loaded.error().kind == LoadFailure::Kind::kParse
                              ? flavor.parse_error_prefix + loaded.error().message
                              : std::move(loaded.error().message);
    return std::unexpected(value_error(std::move(message)));
  }
  return prefix_list(loaded->prefixes);
}

}  // namespace korvan::py
