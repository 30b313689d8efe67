#include "rdf-core/output/node_table_carry.h"

#include "rdf-core/terms/term_fold.h"

namespace korvan::rdf_core {

[[nodiscard]] std::expected<uint64_t, CodecError> term_closure_carry_into_nodes(
    const RdfDataset& dataset, TermId id, CodecNodeTable& nodes) {
  return term_fold<TermId, uint64_t, CodecError>(
      id, [&](TermId part) { return codec_leaf_key(nodes.keys, dataset, part); },
      [&nodes](TermId triple, uint64_t s, uint64_t p,
               uint64_t o) -> std::expected<uint64_t, CodecError> {
        const uint64_t node = codec_triple_key_insert(nodes, s, p, o);
        nodes.keys.memo.insert_or_assign(triple, node);
        return node;
      });
}

}  // namespace korvan::rdf_core
