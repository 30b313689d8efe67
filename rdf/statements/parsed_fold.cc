#include "rdf/statements/parsed_fold.h"

#include <variant>
#include <vector>

#include "base/internal_failure.h"
#include "base/try.h"
#include "hash/flat_hash_map.h"
#include "lex/small_vector.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf/codec/codec_error.h"
#include "rdf/codec/codec_quads.h"

namespace korvan::rdf {
namespace {

using rdf_core::RdfDatasetBuilder;
using rdf_core::TermId;
using Err = lex::RdfDiagnostic;

Err error(std::string_view code, std::string message) {
  return codec_plain_error(code, std::move(message));
}

Err out_of_range(uint64_t index) {
  return error("native-codec-term-out-of-range",
               "GTS term id " + std::to_string(index) + " is out of range");
}

Err missing_value() {
  return error("native-codec-iri-missing-value", "GTS IRI term requires a non-empty value");
}

Err not_iri(StatementTermKind kind) {
  return error("native-codec-predicate-not-iri",
               "GTS term in an IRI position must be an IRI, got " +
                   std::string(statement_term_kind_name(kind)));
}

struct TripleParts {
  uint64_t s, p, o;
};
using Entry = std::variant<TermId, TripleParts>;

class Folder {
 public:
  Folder(const ParsedStatements& set, RdfDatasetBuilder& builder)
      : set_(set), b_(builder), atom_ids_(set.terms.size(), rdf_core::kNoTerm) {
    for (size_t i = 0; i < set.triple_rows.size(); ++i) {
      first_row_of_key_.try_emplace(set.triple_rows[i].key, static_cast<uint32_t>(i));
    }
  }

  // The entry of a term; an atom's id is remembered, so each distinct atom is interned once
  // however many rows name it.
  [[nodiscard]] std::expected<Entry, Err> entry(uint64_t index) {
    if (index >= set_.terms.size()) return std::unexpected(out_of_range(index));
    if (atom_ids_[index] != rdf_core::kNoTerm) return Entry(atom_ids_[index]);
    auto e = fresh_entry(index);
    if (e) {
      if (const TermId* id = std::get_if<TermId>(&*e)) atom_ids_[index] = *id;
    }
    return e;
  }

  [[nodiscard]] std::expected<Entry, Err> fresh_entry(uint64_t index) {
    const StatementTerm& t = set_.terms[index];
    switch (t.kind) {
      case StatementTermKind::Iri:
        if (!t.value || t.value->empty()) return std::unexpected(missing_value());
        return Entry(b_.intern_iri(*t.value));
      case StatementTermKind::Bnode: {
        std::string label = t.value ? *t.value : "gts_bnode_" + std::to_string(index);
        return Entry(b_.intern_blank(label, 0));
      }
      case StatementTermKind::Literal: {
        std::optional<std::string_view> datatype;
        if (t.datatype) {
          if (*t.datatype >= set_.terms.size()) return std::unexpected(out_of_range(*t.datatype));
          const StatementTerm& dt = set_.terms[*t.datatype];
          if (dt.kind != StatementTermKind::Iri) return std::unexpected(not_iri(dt.kind));
          if (!dt.value || dt.value->empty()) return std::unexpected(missing_value());
          datatype = *dt.value;
        }
        const auto direction = KORVAN_TRY(check_literal_direction(t.direction, t.language));
        std::optional<std::string_view> language;
        if (t.language) language = *t.language;
        std::string_view lexical = t.value ? std::string_view(*t.value) : std::string_view();
        return Entry(b_.intern_literal(lexical, datatype, language,
                                       rdf_core::direction_from_byte(direction)));
      }
      case StatementTermKind::Triple: {
        if (!t.triple_key) {
          return std::unexpected(
              error("native-codec-unbound-triple-term", "GTS triple term has no reifier binding"));
        }
        auto it = first_row_of_key_.find(*t.triple_key);
        if (it == first_row_of_key_.end()) {
          return std::unexpected(
              error("native-codec-missing-reifier-binding",
                    "GTS triple term references missing reifier " + std::to_string(*t.triple_key)));
        }
        const TripleRow& row = set_.triple_rows[it->second];
        return Entry(TripleParts{row.subject, row.predicate, row.object});
      }
    }
    return std::unexpected(out_of_range(index));
  }

  [[nodiscard]] std::expected<TermId, Err> term(uint64_t index) {
    const auto first = KORVAN_TRY(entry(index));
    if (const TermId* id = std::get_if<TermId>(&first)) return *id;
    // Explicit walk: enter entries fold a term, exit entries assemble a triple from the ids.
    struct Work {
      bool exit;
      uint64_t index;
    };
    lex::SmallVector<Work, 32> work;
    std::vector<TermId> ids;
    auto push_triple = [&](const TripleParts& parts) {
      work.push_back({true, 0});
      work.push_back({false, parts.o});
      work.push_back({false, parts.p});
      work.push_back({false, parts.s});
    };
    push_triple(std::get<TripleParts>(first));
    while (!work.empty()) {
      Work w = work.back();
      work.pop_back();
      if (w.exit) {
        if (ids.size() < 3) base::throw_internal_failure("a triple's subject is folded");
        TermId o = ids.back();
        ids.pop_back();
        TermId p = ids.back();
        ids.pop_back();
        TermId s = ids.back();
        ids.pop_back();
        ids.push_back(b_.intern_triple(s, p, o));
        continue;
      }
      const auto e = KORVAN_TRY(entry(w.index));
      if (const TermId* id = std::get_if<TermId>(&e)) {
        ids.push_back(*id);
      } else {
        push_triple(std::get<TripleParts>(e));
      }
    }
    if (ids.size() != 1)
      base::throw_internal_failure("the root's answer is the last one assembled");
    return ids.back();
  }

  [[nodiscard]] std::expected<bool, Err> predicate_flag(uint64_t index) const {
    if (index >= set_.terms.size()) return std::unexpected(out_of_range(index));
    const StatementTerm& t = set_.terms[index];
    if (t.kind != StatementTermKind::Iri) return std::unexpected(not_iri(t.kind));
    if (!t.value || t.value->empty()) return std::unexpected(missing_value());
    return *t.value == kRdfReifiesIri;
  }

  [[nodiscard]] std::expected<void, Err> object(uint64_t index, CodecQuadRow& row) {
    const auto e = KORVAN_TRY(entry(index));
    if (const TermId* id = std::get_if<TermId>(&e)) {
      row.triple_subject = 0;
      row.object = *id;
      return {};
    }
    const TripleParts& parts = std::get<TripleParts>(e);
    const auto s = KORVAN_TRY(term(parts.s));
    const auto p = KORVAN_TRY(term(parts.p));
    const auto o = KORVAN_TRY(term(parts.o));
    row.triple_subject = s;
    row.object = p;
    row.triple_object = o;
    return {};
  }

 private:
  const ParsedStatements& set_;
  RdfDatasetBuilder& b_;
  std::vector<TermId> atom_ids_;  // by term index: the builder id of an atom folded before
  hash::FlatHashMap<uint64_t, uint32_t> first_row_of_key_;
};

}  // namespace

[[nodiscard]] std::expected<uint8_t, lex::RdfDiagnostic> check_literal_direction(
    const std::optional<std::string>& direction, const std::optional<std::string>& language) {
  if (!direction) return 2;
  uint8_t byte;
  if (*direction == "ltr") {
    byte = 0;
  } else if (*direction == "rtl") {
    byte = 1;
  } else {
    return std::unexpected(
        error("gts-invalid-direction", "unrecognized GTS literal base direction " + *direction));
  }
  if (!language || language->empty()) {
    return std::unexpected(
        error("gts-direction-without-language",
              "an RDF 1.2 literal base direction requires a non-empty language tag"));
  }
  return byte;
}

[[nodiscard]] std::expected<std::shared_ptr<const rdf_core::RdfDataset>, lex::RdfDiagnostic>
fold_parsed_statements(const ParsedStatements& set) {
  RdfDatasetBuilder builder;
  Folder folder(set, builder);
  for (uint64_t g : set.graph_names) {
    const auto id = KORVAN_TRY(folder.term(g));
    builder.declare_named_graph(id);
  }
  std::vector<CodecQuadRow> rows;
  rows.reserve(set.rows.size() + set.triple_rows.size() + set.annotation_rows.size());
  for (const TripleRow& tr : set.triple_rows) {
    if (tr.key < set.terms.size() && set.terms[tr.key].kind == StatementTermKind::Triple &&
        set.terms[tr.key].triple_key == tr.key) {
      continue;  // defines the triple term only
    }
    CodecQuadRow row;
    row.subject = KORVAN_TRY(folder.term(tr.key));
    row.predicate = builder.intern_iri(kRdfReifiesIri);
    const auto s = KORVAN_TRY(folder.term(tr.subject));
    const auto p = KORVAN_TRY(folder.term(tr.predicate));
    const auto o = KORVAN_TRY(folder.term(tr.object));
    row.triple_subject = s;
    row.object = p;
    row.triple_object = o;
    if (tr.has_graph) {
      row.graph = KORVAN_TRY(folder.term(tr.graph));
    }
    row.reifies = 1;
    rows.push_back(row);
  }
  auto add_rows = [&](const std::vector<StatementRow>& list) -> std::expected<void, Err> {
    for (const StatementRow& st : list) {
      CodecQuadRow row;
      row.subject = KORVAN_TRY(folder.term(st.subject));
      const auto flag = KORVAN_TRY(folder.predicate_flag(st.predicate));
      row.predicate = KORVAN_TRY(folder.term(st.predicate));
      row.reifies = flag ? 1 : 0;
      if (auto ok = folder.object(st.object, row); !ok) return ok;
      if (st.has_graph) {
        row.graph = KORVAN_TRY(folder.term(st.graph));
      }
      rows.push_back(row);
    }
    return {};
  };
  KORVAN_TRY(add_rows(set.rows));
  KORVAN_TRY(add_rows(set.annotation_rows));
  codec_quads_into_dataset(builder, std::move(rows));
  return rdf_core::dataset_builder_build(std::move(builder));
}

}  // namespace korvan::rdf
