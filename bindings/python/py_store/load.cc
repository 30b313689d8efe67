#include "bindings/python/py_store/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/python/args.h"
#include "bindings/python/enumerations.h"
#include "bindings/python/frame.h"
#include "bindings/python/py_store/quad_store.h"
#include "bindings/python/py_store/term_convert.h"
#include "rdf-core/dataset_builder.h"
#include "rdf-core/rdf_dataset.h"
#include "rdf/parse_entry.h"

namespace korvan::py {
namespace {

using rdf_core::OwnedQuad;
using rdf_core::OwnedQuadRecord;
using rdf_core::RdfTerm;

constexpr Param kLoadParams[] = {
    {"input", false}, {"format", false}, {"path", false}, {"base", false}};

// Reads the whole file at `path`, opened read-only; the text is used as a path and nothing
// else (no shell, no expansion). Runs detached.
std::expected<std::string, std::string> read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  // Read straight into the result, sized by the file's length when it has one; a file that
  // is longer than it said (or has no length) is read on until its end.
  std::string bytes;
  struct stat info;
  size_t size_hint = 65536;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    size_hint = static_cast<size_t>(info.st_size) + 1;  // + 1: the end is seen without growing
  }
  bytes.resize(size_hint);
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return std::unexpected(std::string(std::strerror(error)));
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  bytes.resize(used);
  ::close(fd);
  return bytes;
}

// The bytes of an `input` argument, borrowed from it: the buffer of a bytes object, or the
// UTF-8 form a str keeps of itself. Both stay unchanged while the caller holds `input`, which
// the call does until the load returns, so the document is read in place, never copied.
PyResult<std::string_view> input_bytes(PyObject* input) {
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

// The parsed dataset's statements as the store's quads, in export order: its quads, then its
// reifier bindings as rdf:reifies statements, then its annotation statements. Each distinct
// term is converted once (under the load's blank-node scope) and copied into one reused quad,
// whose strings keep their capacity, so a quad costs no allocation of its own.
//
// `insert` adds one of them to a store. The store's checks of a quad depend only on each term
// and the position it stands in, so once a quad with a term in some position was accepted, the
// store's id of that term is remembered for that position; a quad whose terms are all
// remembered in their positions is added by ids (`insert_row`), which is what `insert_quad`
// does after finding those ids.
class DatasetQuads {
 public:
  DatasetQuads(const rdf_core::RdfDataset& dataset, rdf_core::BlankScope scope)
      : dataset_(dataset),
        scope_(scope),
        terms_(dataset.terms().size() + 1),
        known_(dataset.terms().size() + 1) {}

  size_t size() const {
    return dataset_.quad_count() + dataset_.reifiers().size() + dataset_.annotations().size();
  }

  // Inserts the quad at `index` of the export order: true when the effective set changed.
  std::expected<bool, rdf_core::MutableDatasetError> insert(rdf_core::MutableDatasetState& state,
                                                            size_t index) {
    const std::span<const rdf_core::QuadRow> quads = dataset_.quads();
    if (index >= quads.size()) return state.insert_quad(quad(index));
    const rdf_core::QuadRow& row = quads[index];
    const rdf_core::TermId ids[4] = {row.s, row.p, row.o, row.g};
    uint32_t packed[4] = {0, 0, 0, 0};
    bool known = true;
    for (int k = 0; k < 4 && known; ++k) {
      if (ids[k] == rdf_core::kNoTerm) continue;  // the default graph
      const Known& seen = known_[ids[k]];
      known = seen.id != 0 && (seen.positions & (1u << k)) != 0;
      packed[k] = seen.id;
    }
    if (known)
      return state.insert_row(rdf_core::QuadRow{packed[0], packed[1], packed[2], packed[3]});
    auto inserted = state.insert_quad(quad(index));
    if (!inserted) return inserted;
    for (int k = 0; k < 4; ++k) {
      if (ids[k] == rdf_core::kNoTerm) continue;
      Known& seen = known_[ids[k]];
      if (seen.id == 0) {
        std::optional<rdf_core::DeltaTermRef> ref = state.lookup_term(term(ids[k]));
        if (!ref) continue;
        seen.id = state.id_of(*ref);
      }
      seen.positions = static_cast<uint8_t>(seen.positions | (1u << k));
    }
    return inserted;
  }

  // The quad at `index` of the export order; valid until the next call.
  const OwnedQuad& quad(size_t index) {
    const std::span<const rdf_core::QuadRow> quads = dataset_.quads();
    if (index < quads.size()) {
      const rdf_core::QuadRow& row = quads[index];
      assign(quad_.subject, term(row.s));
      assign(quad_.predicate, term(row.p));
      assign(quad_.object, term(row.o));
      if (row.g == rdf_core::kNoTerm) {
        quad_.graph.reset();
      } else if (quad_.graph) {
        assign(*quad_.graph, term(row.g));
      } else {
        quad_.graph = term(row.g);
      }
      return quad_;
    }
    index -= quads.size();
    if (index < dataset_.reifiers().size()) {
      const rdf_core::ReifierRow& r = dataset_.reifiers()[index];
      rdf_core::OwnedReifierRecord reifier =
          rdf_core::rdf_dataset_reifier_to_owned(dataset_, r.reifier, r.triple, r.graph);
      quad_ = py_quad_to_owned_quad(
          OwnedQuadRecord{std::move(reifier.reifier), std::string(rdf_core::kRdfReifies),
                          rdf_core::QuadTerm(std::make_unique<rdf_core::QuadTermTriple>(
                              std::move(reifier.triple))),
                          std::move(reifier.graph_name)},
          scope_);
      return quad_;
    }
    index -= dataset_.reifiers().size();
    const rdf_core::AnnotationRow& a = dataset_.annotations()[index];
    quad_ = py_quad_to_owned_quad(rdf_core::rdf_dataset_annotation_to_owned(
                                      dataset_, a.reifier, a.predicate, a.object, a.graph),
                                  scope_);
    return quad_;
  }

 private:
  // The store's form of a dataset term, converted on first use.
  const RdfTerm& term(rdf_core::TermId id) {
    std::optional<RdfTerm>& slot = terms_[id];
    if (!slot) {
      slot = rdf_core::quad_term_to_rdf_term(rdf_core::rdf_dataset_export_quad_term(dataset_, id),
                                             scope_);
    }
    return *slot;
  }

  // dst = src, reusing the strings dst already holds when both are the same kind of leaf.
  static void assign(RdfTerm& dst, const RdfTerm& src) {
    if (src.is_triple() || dst.kind() != src.kind()) {
      dst = src;
      return;
    }
    switch (src.kind()) {
      case rdf_core::TermKind::Iri:
        dst.as_iri().text.assign(src.as_iri().text);
        return;
      case rdf_core::TermKind::Blank:
        dst.as_blank().label.assign(src.as_blank().label);
        dst.as_blank().scope = src.as_blank().scope;
        return;
      case rdf_core::TermKind::Literal: {
        rdf_core::RdfLiteral& d = dst.as_literal();
        const rdf_core::RdfLiteral& s = src.as_literal();
        d.lexical_form.assign(s.lexical_form);
        d.datatype.assign(s.datatype);
        d.language = s.language;
        d.direction = s.direction;
        return;
      }
      default:
        dst = src;
    }
  }

  const rdf_core::RdfDataset& dataset_;
  rdf_core::BlankScope scope_;
  // The store's id of a dataset term and the positions (bit 0 subject to bit 3 graph) in which
  // a quad with that term was accepted.
  struct Known {
    uint32_t id = 0;
    uint8_t positions = 0;
  };

  std::vector<std::optional<RdfTerm>> terms_;  // by dataset term id
  std::vector<Known> known_;                   // by dataset term id
  OwnedQuad quad_;
};

struct LoadFailure {
  enum class Kind { kParse, kInsert } kind;
  std::string message;
};

struct LoadOutcome {
  std::vector<std::pair<std::string, std::string>> prefixes;
};

// Parses `bytes` and inserts every statement under `scope`, all or nothing. Runs detached.
std::expected<LoadOutcome, LoadFailure> parse_and_insert(rdf_core::MutableDatasetState& state,
                                                         std::string_view bytes,
                                                         rdf::RdfSyntax syntax,
                                                         const std::optional<std::string>& base,
                                                         rdf_core::BlankScope scope) {
  std::optional<std::string_view> base_view;
  if (base) base_view = *base;
  auto parsed =
      rdf::parse_bytes_with_context_or_error(bytes, rdf::syntax_row(syntax).media_type, base_view);
  if (!parsed)
    return std::unexpected(LoadFailure{LoadFailure::Kind::kParse, parsed.error().to_string()});
  DatasetQuads quads(*parsed->dataset, scope);
  // All or nothing: the quads that changed the store are taken out again after a refusal.
  std::vector<size_t> changed;
  std::optional<rdf_core::MutableDatasetError> refused;
  for (size_t i = 0; i < quads.size(); ++i) {
    auto inserted = quads.insert(state, i);
    if (!inserted) {
      for (auto it = changed.rbegin(); it != changed.rend(); ++it) {
        state.remove_quad(quads.quad(*it));
      }
      refused = std::move(inserted.error());
      break;
    }
    if (*inserted) changed.push_back(i);
  }
  if (refused) {
    std::string message(refused->code());
    message += ": ";
    message += refused->message();
    return std::unexpected(LoadFailure{LoadFailure::Kind::kInsert, std::move(message)});
  }
  return LoadOutcome{std::move(parsed->prefixes)};
}

PyResult<PyObject*> prefix_list(const std::vector<std::pair<std::string, std::string>>& pairs) {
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

std::expected<void, rdf_core::MutableDatasetError> insert_all_or_nothing(
    rdf_core::MutableDatasetState& state, std::span<const rdf_core::OwnedQuad> quads) {
  // Each insert that changed the effective set is remembered, so a refusal can take exactly
  // those changes back: a removal drops an added row and re-suppresses a restored base row.
  std::vector<size_t> changed;
  for (size_t i = 0; i < quads.size(); ++i) {
    auto inserted = state.insert_quad(quads[i]);
    if (!inserted) {
      for (auto it = changed.rbegin(); it != changed.rend(); ++it) state.remove_quad(quads[*it]);
      return std::unexpected(std::move(inserted.error()));
    }
    if (*inserted) changed.push_back(i);
  }
  return {};
}

rdf::RdfSyntax rdf_format_syntax(uint8_t code) {
  static constexpr rdf::RdfSyntax kSyntaxes[] = {
      rdf::RdfSyntax::Turtle, rdf::RdfSyntax::NTriples, rdf::RdfSyntax::NQuads,
      rdf::RdfSyntax::TriG,   rdf::RdfSyntax::TriX,     rdf::RdfSyntax::HexTuples,
      rdf::RdfSyntax::JsonLd, rdf::RdfSyntax::YamlLd,   rdf::RdfSyntax::RdfXml,
  };
  if (code >= std::size(kSyntaxes)) throw_internal_failure("an RdfFormat member has a known code");
  return kSyntaxes[code];
}

PyResult<PyObject*> store_load(const LoadFlavor& flavor, PyObject* self, PyObject* const* args,
                               Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* values[4];
  const Signature signature{flavor.function, kLoadParams, 2};
  if (PyResult<void> ok = extract_fastcall(signature, args, nargs, kwnames, values); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  PyResult<ExclusiveBorrow> borrow = borrow_exclusive<PyQuadStore>(quad_store_class, self);
  if (!borrow) return std::unexpected(std::move(borrow.error()));

  std::optional<rdf::RdfSyntax> syntax;
  if (values[1] != nullptr && values[1] != Py_None) {
    PyResult<EnumMember> format = py_extract_rdf_format(values[1]);
    if (!format) return std::unexpected(with_param_note(std::move(format.error()), "format"));
    syntax = rdf_format_syntax(format->code);
  }
  PyResult<OptionalText> path = arg_optional_text(values[2], "path");
  if (!path) return std::unexpected(std::move(path.error()));
  PyResult<OptionalText> base_text = arg_optional_text(values[3], "base");
  if (!base_text) return std::unexpected(std::move(base_text.error()));
  if (!syntax) return std::unexpected(value_error("load: format is required"));

  const bool has_input = values[0] != nullptr && values[0] != Py_None;
  // One source only: silently preferring one of two would load data the caller did not mean.
  if (has_input && path->present) {
    return std::unexpected(value_error("give either `input` data or the `path` keyword, not both"));
  }
  std::string file_bytes;
  std::string_view bytes;
  if (path->present) {
    std::string path_text(path->text);
    auto read = detach([&path_text] { return read_file(path_text); });
    if (!read) {
      return std::unexpected(value_error("cannot read `" + path_text + "`: " + read.error()));
    }
    file_bytes = std::move(*read);
    bytes = file_bytes;
  } else if (has_input) {
    PyResult<std::string_view> input = input_bytes(values[0]);
    if (!input) return std::unexpected(std::move(input.error()));
    bytes = *input;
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
  if (base_text->present) base = std::string(base_text->text);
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
