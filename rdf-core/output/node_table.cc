#include "rdf-core/output/node_table.h"

#include <array>
#include <utility>

namespace korvan::rdf_core {

CodecNodeTable codec_node_table_new(size_t capacity, lex::LabelKind label_kind) {
  CodecNodeTable table{CodecTermSet(label_kind, capacity), {}};
  table.keys.index_heads.reserve(capacity);
  table.keys.index_next.reserve(capacity);
  table.keys.memo.reserve(capacity);
  return table;
}

uint64_t codec_key_set_insert(CodecNodeTable& table, CodecTermKey key) {
  return codec_term_record_intern(table.keys, std::move(key));
}

uint64_t codec_triple_key_insert(CodecNodeTable& table, uint64_t subject, uint64_t predicate,
                                 uint64_t object) {
  const std::array<uint64_t, 3> parts = {subject, predicate, object};
  if (auto found = table.keys.triples.find(parts); found != table.keys.triples.end()) {
    return found->second;
  }
  const uint64_t index = table.keys.records.size();
  CodecTermKey key;
  key.kind = CodecTermKind::Triple;
  key.triple_key = index;
  table.keys.records.push_back(std::move(key));
  table.triples.push_back(CodecTripleRecord{index, subject, predicate, object, std::nullopt});
  table.keys.triples.try_emplace(parts, index);
  return index;
}

}  // namespace korvan::rdf_core
