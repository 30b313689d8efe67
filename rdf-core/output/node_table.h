// The keyed node table of serializers and exporters: every distinct term they write gets a
// dense node index, in order of first appearance.
//
// IRIs, blank nodes and literals are found again by their key (kind, text, datatype node,
// language, direction), triple terms by the node indices of their subject, predicate and
// object, so a writer emits each term once and refers to it by number. The keys, their hash
// index, the TermId memo and the triple map are those of the codec term set
// (codec_term_set.h); the node table adds the triple-term records a writer emits.
//
//   CodecNodeTable table = codec_node_table_new(1024, lex::LabelKind::BlankNodeLabel);
//   uint64_t p = codec_key_set_insert(table, CodecTermKey{.text = "http://e/p"});
//   uint64_t t = codec_triple_key_insert(table, s, p, o);   // the same index for the same parts
#ifndef KORVAN_RDF_CORE_OUTPUT_NODE_TABLE_H_
#define KORVAN_RDF_CORE_OUTPUT_NODE_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "lex/escape/label_escape.h"
#include "rdf-core/output/codec_term_set.h"

namespace korvan::rdf_core {

// The key of one node: a codec term record (a triple-term key carries its own index as
// `triple_key`, which makes every triple-term key distinct).
using CodecTermKey = CodecTermRecord;

// One triple-term node: its index and the nodes of its parts, plus one optional value that is
// absent when the record is made.
struct CodecTripleRecord {
  uint64_t node = 0;
  uint64_t subject = 0;
  uint64_t predicate = 0;
  uint64_t object = 0;
  std::optional<uint64_t> extra;
};

struct CodecNodeTable {
  // Nodes (`keys.records`, a node's index is its position), the key index, the TermId memo
  // (`keys.memo`), the triple index (`keys.triples`) and the label kind of blank-node keys.
  CodecTermSet keys;
  std::vector<CodecTripleRecord> triples;

  const std::vector<CodecTermKey>& nodes() const { return keys.records; }
};

// An empty table with room for `capacity` nodes (`codec_node_table_new`).
CodecNodeTable codec_node_table_new(size_t capacity, lex::LabelKind label_kind);

// The index of the node whose key equals `key`, inserting the key when there is none
// (`codec_key_set_insert`). Triple-term nodes are not in the key index: a triple-term key is
// never found here.
uint64_t codec_key_set_insert(CodecNodeTable& table, CodecTermKey key);

// The index of the triple term with these part nodes, creating its node and record when there
// is none (`codec_triple_key_insert`).
uint64_t codec_triple_key_insert(CodecNodeTable& table, uint64_t subject, uint64_t predicate,
                                 uint64_t object);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_OUTPUT_NODE_TABLE_H_
