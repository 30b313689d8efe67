#include "rdf-core/pack/pack_encoder.h"

#include <algorithm>
#include <map>

#include "base/internal_failure.h"
#include "base/try.h"
#include "hash/flat_hash_map.h"
#include "lex/text/text_format.h"
#include "rdf-core/canon/canonical_nquads.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/pack/internal/bytes.h"
#include "rdf-core/pack/succinct.h"
#include "rdf-core/terms/term_export.h"
#include "rdf-core/terms/term_lookup.h"
#include "rdf-core/terms/term_ops.h"

namespace korvan::rdf_core {
namespace {

using pack_internal::put_u64;
using pack_internal::put_varint;

PackContainerError not_exported() {
  return PackContainerError::source_view_not_ready(SourceViewStage::AfterRows,
                                                   std::string(kExportListFailure));
}

constexpr std::string_view kQuadClosure =
    "PackDict::encode covers every role a quad component can play (incl. the graph-name "
    "amendment), so every quad's s/p/o/g term resolves here";

// The sorted, closed term list of the dataset.
[[nodiscard]] std::expected<std::vector<RdfTerm>, PackContainerError> gather_terms(
    const RdfDataset& dataset) {
  hash::FlatHashSet<TermId, TermRowHash> ids;
  for (const QuadRow& q : dataset.quads()) {
    ids.insert(q.s);
    ids.insert(q.p);
    ids.insert(q.o);
    if (q.g != kNoTerm) ids.insert(q.g);
  }
  if (!dataset.reifiers().empty() &&
      rdf_dataset_find_iri(dataset.terms(), kRdfReifies) == kNoTerm) {
    base::throw_internal_failure(lex::str_cat(
        "broken invariant: ", dataset.reifiers().size(),
        " reifier row(s) stored but `rdf:reifies` was never interned — every construction path "
        "that populates the reifier table must intern the predicate (see "
        "`RdfDatasetBuilder::push_reifier_in_graph`)"));
  }
  for (const ReifierRow& r : dataset.reifiers()) {
    ids.insert(r.reifier);
    ids.insert(r.triple);
    if (r.graph != kNoTerm) ids.insert(r.graph);
  }
  for (const AnnotationRow& a : dataset.annotations()) {
    ids.insert(a.reifier);
    ids.insert(a.predicate);
    ids.insert(a.object);
    if (a.graph != kNoTerm) ids.insert(a.graph);
  }
  // Exported in ascending id order, so that nothing depends on the set's layout.
  std::vector<TermId> sorted_ids(ids.begin(), ids.end());
  std::ranges::sort(sorted_ids);
  std::vector<RdfTerm> terms;
  terms.reserve(sorted_ids.size() + 1);
  for (TermId id : sorted_ids) {
    std::expected<RdfTerm, ForeignId> term = rdf_dataset_export_term(dataset.terms(), id);
    if (!term) return std::unexpected(not_exported());
    terms.push_back(std::move(*term));
  }
  if (!dataset.reifiers().empty()) terms.push_back(RdfTerm::iri(std::string(kRdfReifies)));
  auto sort_unique = [](std::vector<RdfTerm>& list) {
    std::ranges::sort(list,
                      [](const RdfTerm& a, const RdfTerm& b) { return rdf_term_cmp(a, b) < 0; });
    list.erase(std::unique(list.begin(), list.end()), list.end());
  };
  sort_unique(terms);
  // Closure: literal datatypes and triple-term parts, nested ones reached through the work list.
  hash::FlatHashSet<RdfTerm> seen;
  seen.reserve(terms.size());
  for (const RdfTerm& t : terms) seen.insert(t);
  std::vector<RdfTerm> added;
  auto contribute = [&](const RdfTerm& t) {
    if (seen.insert(t).second) added.push_back(t);
  };
  for (size_t i = 0; i < terms.size(); ++i) {
    if (terms[i].is_literal()) contribute(RdfTerm::iri(terms[i].as_literal().datatype));
    if (terms[i].is_triple()) {
      const RdfTriple& t = terms[i].as_triple();
      contribute(t.subject());
      contribute(t.predicate());
      contribute(t.object());
    }
  }
  for (size_t i = 0; i < added.size(); ++i) {
    if (added[i].is_literal()) contribute(RdfTerm::iri(added[i].as_literal().datatype));
    if (added[i].is_triple()) {
      // Copies: `added` may grow while the parts are read.
      const RdfTerm s = added[i].as_triple().subject();
      const RdfTerm p = added[i].as_triple().predicate();
      const RdfTerm o = added[i].as_triple().object();
      contribute(s);
      contribute(p);
      contribute(o);
    }
  }
  for (RdfTerm& t : added) terms.push_back(std::move(t));
  sort_unique(terms);
  return terms;
}

// The record bytes of `term`, ids of datatypes and parts from `ids`.
void write_key(const RdfTerm& term, const hash::FlatHashMap<RdfTerm, uint64_t>& ids,
               std::vector<uint8_t>& out) {
  auto id_of = [&](const RdfTerm& t, std::string_view invariant) {
    auto found = ids.find(t);
    if (found == ids.end()) base::throw_internal_failure(invariant);
    return found->second;
  };
  auto put_string = [&](std::string_view text) {
    put_varint(out, text.size());
    pack_internal::put_text(out, text);
  };
  switch (term.kind()) {
    case TermKind::Iri:
      out.push_back(0);
      put_string(term.as_iri().text);
      return;
    case TermKind::Blank:
      out.push_back(1);
      put_string(term.as_blank().label);
      put_varint(out, term.as_blank().scope);
      return;
    case TermKind::Literal: {
      const RdfLiteral& l = term.as_literal();
      out.push_back(2);
      put_string(l.lexical_form);
      put_varint(out, id_of(RdfTerm::iri(l.datatype),
                            "PackDict::encode's closure guarantees a literal's datatype is a "
                            "dictionary entry"));
      if (l.language) {
        out.push_back(1);
        put_string(*l.language);
      } else {
        out.push_back(0);
      }
      out.push_back(!l.direction ? 0 : (*l.direction == BaseDirection::Ltr ? 1 : 2));
      return;
    }
    case TermKind::Triple:
      break;
  }
  const RdfTriple& t = term.as_triple();
  out.push_back(3);
  put_varint(out, id_of(t.subject(),
                        "PackDict::encode's closure guarantees a triple term's "
                        "subject is a dictionary entry"));
  put_varint(out, id_of(t.predicate(),
                        "PackDict::encode's closure guarantees a triple term's "
                        "predicate is a dictionary entry"));
  put_varint(out, id_of(t.object(),
                        "PackDict::encode's closure guarantees a triple term's "
                        "object is a dictionary entry"));
}

std::vector<uint8_t> dictionary_section(const std::vector<RdfTerm>& terms) {
  hash::FlatHashMap<RdfTerm, uint64_t> ids;
  ids.reserve(terms.size());
  for (size_t i = 0; i < terms.size(); ++i) ids.try_emplace(terms[i], i + 1);
  std::vector<uint8_t> records;
  std::vector<uint64_t> bucket_offsets;
  std::vector<uint8_t> previous, key;
  for (size_t i = 0; i < terms.size(); ++i) {
    key.clear();
    write_key(terms[i], ids, key);
    if (i % 8 == 0) {
      bucket_offsets.push_back(records.size());
      pack_internal::put_bytes(records, key);
    } else {
      const size_t limit = std::min(previous.size(), key.size());
      size_t shared = 0;
      while (shared < limit && previous[shared] == key[shared]) ++shared;
      put_varint(records, shared);
      put_varint(records, key.size() - shared);
      records.insert(records.end(), key.begin() + shared, key.end());
    }
    std::swap(previous, key);
  }
  std::vector<uint8_t> out;
  out.push_back(1);
  put_u64(out, terms.size());
  put_u64(out, bucket_offsets.size());
  IntVector::from_values(bucket_offsets).append_bytes(out);
  pack_internal::put_bytes(out, records);
  return out;
}

}  // namespace

[[nodiscard]] std::expected<std::vector<uint8_t>, PackContainerError> pack_encode_dataset(
    const RdfDataset& dataset) {
  const std::vector<RdfTerm> terms = KORVAN_TRY(gather_terms(dataset));
  const std::vector<uint8_t> dict_bytes = dictionary_section(terms);
  const std::span<const uint8_t> body = std::span(dict_bytes).subspan(1);
  const PackDict dict =
      KORVAN_TRY_MAP(pack_dict_body_parse(body, terms.size()), PackContainerError::dict);

  hash::FlatHashMap<TermId, uint64_t, TermRowHash> memo;
  auto unified = [&](TermId id) -> std::expected<uint64_t, PackContainerError> {
    if (auto found = memo.find(id); found != memo.end()) return found->second;
    std::expected<RdfTerm, ForeignId> term = rdf_dataset_export_term(dataset.terms(), id);
    if (!term) return std::unexpected(not_exported());
    const std::optional<uint64_t> u = pack_dict_lookup(dict, *term);
    if (!u) base::throw_internal_failure(kQuadClosure);
    memo.try_emplace(id, *u);
    return *u;
  };
  std::vector<PackTriple> default_graph;
  std::map<uint64_t, std::vector<PackTriple>> named;
  for (const QuadRow& q : dataset.quads()) {
    const PackTriple t{KORVAN_TRY(unified(q.s)), KORVAN_TRY(unified(q.p)),
                       KORVAN_TRY(unified(q.o))};
    if (q.g == kNoTerm) {
      default_graph.push_back(t);
    } else {
      named[KORVAN_TRY(unified(q.g))].push_back(t);
    }
  }
  std::vector<uint8_t> triples_bytes;
  triples_bytes.push_back(1);
  put_u64(triples_bytes, named.size() + 1);
  auto put_partition = [&](std::optional<uint64_t> graph, std::vector<PackTriple> list) {
    const std::vector<uint8_t> block = pack_triples_partition_encode(graph, std::move(list));
    put_u64(triples_bytes, block.size());
    pack_internal::put_bytes(triples_bytes, block);
  };
  put_partition(std::nullopt, std::move(default_graph));
  for (auto& [graph, list] : named) put_partition(graph, std::move(list));
  const TriplesSection triples =
      KORVAN_TRY_MAP(pack_triples_section_parse(triples_bytes), PackContainerError::triples);

  std::vector<std::array<uint64_t, 3>> reifiers;
  reifiers.reserve(dataset.reifiers().size());
  for (const ReifierRow& r : dataset.reifiers()) {
    auto row = pack_reifier_row_ids(dataset, dict, r);
    if (!row) return std::unexpected(not_exported());
    reifiers.push_back(*row);
  }
  std::vector<std::array<uint64_t, 4>> annotations;
  annotations.reserve(dataset.annotations().size());
  for (const AnnotationRow& a : dataset.annotations()) {
    auto row = pack_annotation_row_ids(dataset, dict, a);
    if (!row) return std::unexpected(not_exported());
    annotations.push_back(*row);
  }
  std::ranges::sort(reifiers);
  reifiers.erase(std::unique(reifiers.begin(), reifiers.end()), reifiers.end());
  std::ranges::sort(annotations);
  annotations.erase(std::unique(annotations.begin(), annotations.end()), annotations.end());
  uint64_t reifies = 0;
  if (!reifiers.empty()) {
    const std::optional<uint64_t> id =
        pack_dict_lookup(dict, RdfTerm::iri(std::string(kRdfReifies)));
    if (!id) {
      base::throw_internal_failure(
          "PackDict::encode's side-table closure amendment guarantees every reifier/annotation "
          "term (and rdf:reifies, when reifiers are non-empty) resolves to a unified id");
    }
    reifies = *id;
  }
  const std::vector<uint8_t> side_bytes = pack_side_section_encode(reifies, reifiers, annotations);
  const SideSection side =
      KORVAN_TRY_MAP(pack_side_section_parse(side_bytes), PackContainerError::side);

  const RdfStoreCapabilities caps = pack_capabilities_recompute(dict, triples, side);
  const CanonOutput canonical =
      KORVAN_TRY_MAP(try_canonicalize(dataset), PackContainerError::canonicalization);
  const hash::Sha256Digest identity = hash::sha256_digest(canonical.nquads);
  return pack_container_write(terms.size(), caps, identity, dict_bytes, triples_bytes, side_bytes);
}

}  // namespace korvan::rdf_core
