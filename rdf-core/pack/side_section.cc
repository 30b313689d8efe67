#include "rdf-core/pack/side_section.h"

#include "base/internal_failure.h"
#include "base/try.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/pack/internal/bytes.h"
#include "rdf-core/terms/term_export.h"

namespace korvan::rdf_core {
namespace {

std::unexpected<PackError> malformed(std::string_view message) {
  return std::unexpected(PackError::malformed(message));
}

[[nodiscard]] std::expected<void, PackError> no_zero(const IntVectorRef& column,
                                                     std::string_view message) {
  for (uint64_t i = 0; i < column.count(); ++i) {
    if (column.get(i) == 0) return malformed(message);
  }
  return {};
}

constexpr std::string_view kSideClosure =
    "PackDict::encode's side-table closure amendment guarantees every reifier/annotation term "
    "(and rdf:reifies, when reifiers are non-empty) resolves to a unified id";

// The unified id of dataset term `id`, or nothing when it does not export.
std::optional<uint64_t> unified_id(const RdfDataset& dataset, const PackDict& dict, TermId id) {
  std::expected<RdfTerm, ForeignId> term = rdf_dataset_export_term(dataset.terms(), id);
  if (!term) return std::nullopt;
  const std::optional<uint64_t> unified = pack_dict_lookup(dict, *term);
  if (!unified) base::throw_internal_failure(kSideClosure);
  return unified;
}

}  // namespace

[[nodiscard]] std::expected<SideSection, PackError> pack_side_section_parse(
    std::span<const uint8_t> section) {
  if (section.empty()) return std::unexpected(PackError::truncated(1, 0));
  if (section[0] != 1) return malformed("side: unsupported format version");
  if (section.size() < 9) return std::unexpected(PackError::truncated(9, section.size()));
  SideSection side;
  side.reifies_predicate = pack_internal::load_u64(section.data() + 1);
  size_t at = 9;
  for (IntVectorRef* column :
       {&side.reifier, &side.reifier_triple, &side.reifier_graph, &side.local_reifier,
        &side.annotation_offset, &side.annotation_count, &side.annotation_predicate,
        &side.annotation_object, &side.annotation_graph}) {
    *column = KORVAN_TRY(IntVectorRef::from_bytes(section.subspan(at)));
    at += column->byte_size();
  }
  const uint64_t r = side.reifier.count();
  if (side.reifier_triple.count() != r || side.reifier_graph.count() != r) {
    return malformed("side: reifier column lengths disagree");
  }
  const uint64_t g = side.local_reifier.count();
  if (side.annotation_offset.count() != g || side.annotation_count.count() != g) {
    return malformed("side: annotation index length disagrees with local_reifier");
  }
  const uint64_t m = side.annotation_predicate.count();
  if (side.annotation_object.count() != m || side.annotation_graph.count() != m) {
    return malformed("side: annotation column lengths disagree");
  }
  for (uint64_t i = 1; i < g; ++i) {
    if (side.local_reifier.get(i) <= side.local_reifier.get(i - 1)) {
      return malformed("side: local_reifier map is not strictly ascending");
    }
  }
  for (uint64_t i = 1; i < r; ++i) {
    if (side.reifier.get(i) < side.reifier.get(i - 1)) {
      return malformed("side: reifier column is not ascending by reifier id");
    }
  }
  KORVAN_TRY(no_zero(side.reifier, "side: reifier id is zero"));
  KORVAN_TRY(no_zero(side.reifier_triple, "side: reifier triple-term id is zero"));
  KORVAN_TRY(no_zero(side.local_reifier, "side: local_reifier id is zero"));
  KORVAN_TRY(no_zero(side.annotation_predicate, "side: annotation predicate id is zero"));
  KORVAN_TRY(no_zero(side.annotation_object, "side: annotation object id is zero"));
  if (r > 0 && side.reifies_predicate == 0) {
    return malformed("side: reifies-predicate id missing despite a non-empty reifier table");
  }
  if (r == 0 && side.reifies_predicate != 0) {
    return malformed("side: reifies-predicate id present despite an empty reifier table");
  }
  uint64_t sum = 0;
  for (uint64_t j = 0; j < g; ++j) {
    if (side.annotation_offset.get(j) != sum) {
      return malformed("side: annotation offsets are not a correct prefix sum of the counts");
    }
    if (__builtin_add_overflow(sum, side.annotation_count.get(j), &sum)) {
      return malformed("side: annotation offset overflows u64");
    }
  }
  if (sum != m) return malformed("side: annotation counts do not sum to the annotation row count");
  return side;
}

[[nodiscard]] std::expected<void, PackError> pack_side_check_ids(const SideSection& side,
                                                                 const PackDict& dict) {
  const uint64_t n = dict.term_count();
  for (const IntVectorRef* column :
       {&side.reifier, &side.reifier_triple, &side.reifier_graph, &side.local_reifier,
        &side.annotation_predicate, &side.annotation_object, &side.annotation_graph}) {
    for (uint64_t i = 0; i < column->count(); ++i) {
      if (column->get(i) > n) return malformed("side: unified id exceeds the dictionary");
    }
  }
  for (uint64_t i = 0; i < side.reifier_triple.count(); ++i) {
    if (dict.entry(side.reifier_triple.get(i)).kind != TermKind::Triple) {
      return malformed("side: a reified term is not a triple term");
    }
  }
  if (side.reifies_predicate != 0) {
    if (side.reifies_predicate > n) return malformed("side: unified id exceeds the dictionary");
    const PackDictEntry& e = dict.entry(side.reifies_predicate);
    if (e.kind != TermKind::Iri || dict.text(e.text) != kRdfReifies) {
      return malformed("side: the reifies-predicate id does not name rdf:reifies");
    }
  }
  return {};
}

std::optional<std::array<uint64_t, 3>> pack_reifier_row_ids(const RdfDataset& dataset,
                                                            const PackDict& dict,
                                                            const ReifierRow& row) {
  std::array<uint64_t, 3> out{};
  const TermId ids[] = {row.reifier, row.triple, row.graph};
  for (int at = 0; at < 3; ++at) {
    if (at == 2 && ids[at] == kNoTerm) continue;
    const std::optional<uint64_t> id = unified_id(dataset, dict, ids[at]);
    if (!id) return std::nullopt;
    out[at] = *id;
  }
  return out;
}

std::optional<std::array<uint64_t, 4>> pack_annotation_row_ids(const RdfDataset& dataset,
                                                               const PackDict& dict,
                                                               const AnnotationRow& row) {
  std::array<uint64_t, 4> out{};
  const TermId ids[] = {row.reifier, row.predicate, row.object, row.graph};
  for (int at = 0; at < 4; ++at) {
    if (at == 3 && ids[at] == kNoTerm) continue;
    const std::optional<uint64_t> id = unified_id(dataset, dict, ids[at]);
    if (!id) return std::nullopt;
    out[at] = *id;
  }
  return out;
}

std::vector<uint8_t> pack_side_section_encode(
    uint64_t reifies_predicate, std::span<const std::array<uint64_t, 3>> reifiers,
    std::span<const std::array<uint64_t, 4>> annotations) {
  std::vector<uint64_t> columns[9];
  for (const auto& row : reifiers) {
    for (int at = 0; at < 3; ++at) columns[at].push_back(row[at]);
  }
  for (size_t m = 0; m < annotations.size(); ++m) {
    const auto& row = annotations[m];
    if (m == 0 || row[0] != annotations[m - 1][0]) {
      columns[3].push_back(row[0]);
      columns[4].push_back(m);
      columns[5].push_back(0);
    }
    ++columns[5].back();
    for (int at = 1; at < 4; ++at) columns[5 + at].push_back(row[at]);
  }
  std::vector<uint8_t> out;
  out.push_back(1);
  pack_internal::put_u64(out, reifies_predicate);
  for (const std::vector<uint64_t>& column : columns)
    IntVector::from_values(column).append_bytes(out);
  return out;
}

}  // namespace korvan::rdf_core
