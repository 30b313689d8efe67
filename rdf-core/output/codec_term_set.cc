#include "rdf-core/output/codec_term_set.h"

#include <string>
#include <utility>

#include "base/internal_failure.h"
#include "base/try.h"
#include "hash/fixed_hash.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/term_lookup.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {
namespace {

CodecError datatype_not_iri() {
  return CodecError{"native-codec-datatype-not-iri", "literal datatype is not an IRI", {}};
}

CodecError reifier_not_triple() {
  return CodecError{"native-codec-reifier-not-triple", "a reifier must bind a triple term", {}};
}

}  // namespace

uint64_t codec_term_key_hash(const CodecTermRecord& record) {
  hash::FixedHasher h = hash::placement_hasher();
  hash::fixed_hash_append(h, record.kind);
  hash::fixed_hash_append(h, record.text);
  hash::fixed_hash_append(h, record.language);
  hash::fixed_hash_append(h, record.direction);
  return h.finish();
}

uint64_t codec_term_record_intern(CodecTermSet& set, CodecTermRecord record) {
  uint64_t hash = codec_term_key_hash(record);
  auto head = set.index_heads.find(hash);
  uint64_t previous = head == set.index_heads.end() ? CodecTermSet::kNoKey : head->second;
  for (uint64_t key = previous; key != CodecTermSet::kNoKey; key = set.index_next[key]) {
    if (set.records[key] == record) return key;
  }
  uint64_t key = set.records.size();
  set.records.push_back(std::move(record));
  set.index_next.resize(set.records.size(), CodecTermSet::kNoKey);
  set.index_next[key] = previous;
  set.index_heads.insert_or_assign(hash, key);
  return key;
}

uint64_t codec_intern_iri_text(CodecTermSet& set, std::string_view iri) {
  CodecTermRecord record;
  record.text.emplace(iri);
  return codec_term_record_intern(set, std::move(record));
}

uint64_t codec_triple_key(CodecTermSet& set, uint64_t s, uint64_t p, uint64_t o) {
  std::array<uint64_t, 3> parts = {s, p, o};
  if (auto found = set.triples.find(parts); found != set.triples.end()) return found->second;
  uint64_t key = set.records.size();
  CodecTermRecord record;
  record.kind = CodecTermKind::Triple;
  record.triple_key = key;
  set.records.push_back(std::move(record));
  set.reification_rows.push_back(CodecReificationRow{key, s, p, o, false, 0});
  set.triples.insert_or_assign(parts, key);
  return key;
}

FoldEnter<TermId, uint64_t, CodecError> codec_leaf_key(CodecTermSet& set, const RdfDataset& dataset,
                                                       TermId id) {
  using Enter = FoldEnter<TermId, uint64_t, CodecError>;
  if (auto memo = set.memo.find(id); memo != set.memo.end()) return Enter::leaf(memo->second);
  const TermTable& table = dataset.terms();
  TermView view = term_table_get(table, id);
  CodecTermRecord record;
  switch (view.kind) {
    case TermKind::Iri:
      record.text.emplace(view.text);
      break;
    case TermKind::Blank:
      record.kind = CodecTermKind::Blank;
      record.text.emplace(
          lex::escape_label_if_unsafe(view.text, view.scope, set.label_kind).view());
      break;
    case TermKind::Literal: {
      TermView datatype = term_table_get(table, view.datatype);
      if (datatype.kind != TermKind::Iri) return Enter::stop(datatype_not_iri());
      record.kind = CodecTermKind::Literal;
      if (!view.language && datatype.text != kXsdString) {
        record.datatype_key = codec_intern_iri_text(set, datatype.text);
      }
      record.text.emplace(view.text);
      if (view.language) record.language.emplace(*view.language);
      if (view.direction) record.direction.emplace(base_direction_string(*view.direction));
      break;
    }
    case TermKind::Triple:
      return Enter::descend(view.s, view.p, view.o);
  }
  uint64_t key = codec_term_record_intern(set, std::move(record));
  set.memo.insert_or_assign(id, key);
  return Enter::leaf(key);
}

[[nodiscard]] std::expected<uint64_t, CodecError> codec_term_key(CodecTermSet& set,
                                                                 const RdfDataset& dataset,
                                                                 TermId id) {
  return term_fold<TermId, uint64_t, CodecError>(
      id, [&](TermId part) { return codec_leaf_key(set, dataset, part); },
      [&set](TermId triple, uint64_t s, uint64_t p,
             uint64_t o) -> std::expected<uint64_t, CodecError> {
        uint64_t key = codec_triple_key(set, s, p, o);
        set.memo.insert_or_assign(triple, key);
        return key;
      });
}

[[nodiscard]] std::expected<void, CodecError> codec_export_side_rows(CodecTermSet& set,
                                                                     const RdfDataset& dataset,
                                                                     bool default_graph_only) {
  const TermTable& table = dataset.terms();
  TermId reifies = rdf_dataset_find_iri(table, kRdfReifies);
  if (!dataset.reifiers().empty() && reifies == kNoTerm) {
    base::throw_internal_failure(
        "broken invariant: " + std::to_string(dataset.reifiers().size()) +
        " reifier row(s) stored but `rdf:reifies` was never interned — every construction path "
        "that populates the reifier table must intern the predicate (see "
        "`RdfDatasetBuilder::push_reifier_in_graph`)");
  }
  // The keys of a row's terms, in the order given, stopping at the first error.
  auto keys = [&](std::initializer_list<TermId> ids,
                  uint64_t* out) -> std::expected<void, CodecError> {
    for (TermId id : ids) {
      const uint64_t key = KORVAN_TRY(codec_term_key(set, dataset, id));
      *out++ = key;
    }
    return {};
  };
  if (reifies != kNoTerm) {
    for (const ReifierRow& row : dataset.reifiers()) {
      if (default_graph_only && row.graph != 0) continue;
      uint64_t reifier = 0;
      if (auto ok = keys({row.reifier}, &reifier); !ok) return ok;
      TermView triple = term_table_get(table, row.triple);
      if (triple.kind != TermKind::Triple) return std::unexpected(reifier_not_triple());
      uint64_t parts[4] = {};
      if (auto ok = keys({triple.s, triple.p, triple.o}, parts); !ok) return ok;
      if (row.graph != 0) {
        if (auto ok = keys({row.graph}, &parts[3]); !ok) return ok;
      }
      set.reification_rows.push_back(
          CodecReificationRow{reifier, parts[0], parts[1], parts[2], row.graph != 0, parts[3]});
    }
  }
  for (const AnnotationRow& row : dataset.annotations()) {
    if (default_graph_only && row.graph != 0) continue;
    uint64_t parts[4] = {};
    if (auto ok = keys({row.reifier, row.predicate, row.object}, parts); !ok) return ok;
    if (row.graph != 0) {
      if (auto ok = keys({row.graph}, &parts[3]); !ok) return ok;
    }
    set.annotation_rows.push_back(
        CodecAnnotationRow{parts[0], parts[1], parts[2], row.graph != 0, parts[3]});
  }
  return {};
}

}  // namespace korvan::rdf_core
