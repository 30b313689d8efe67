// The hash-consed term arena of the resolution and proof code, and the two id operations that
// code relies on: the label of an arena term under a binding table, and the hash of a proof-node
// key.
//
// `ClauseTermArena` interns first-order terms as `TermNode`s: equal nodes get one `NodeId`, and
// every node carries the sorted set of the variable numbers that occur in it, computed once when
// it is minted. Symbols (byte strings) get `SymId`s. Both follow the engine's numbering rule
// (id.h): 1-based, dense, 0 absent, at most 2^32 - 1 per space.
//
//   ClauseTermArena arena;
//   SymId f = term_arena_intern_symbol(arena, "f");
//   NodeId x = term_arena_intern_node(arena, TermNode{.kind = 2, .head = 1});   // variable 1
//   NodeId c = term_arena_intern_node(arena, TermNode{.kind = 0, .head = f});
//   NodeId fx = term_arena_intern_node(arena, TermNode{.kind = 4, .head = c, .args = {x}});
//   arena.var_set(fx);   // {1}
//
// What each node kind stands for belongs to the resolution code; the arena only fixes the
// identity and variable set of each kind.
#ifndef KORVAN_DATALOG_TERM_H_
#define KORVAN_DATALOG_TERM_H_

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datalog/internal/id_index.h"

namespace korvan::datalog {

using NodeId = uint32_t;
using SymId = uint32_t;
using ProofId = uint32_t;

// One arena node. Identity by kind: kinds 0, 1 and 2 by `head`; kind 3 by `head` and `small`;
// kind 4 by `head` (a NodeId) and `args`; kind 5 by `head`, `args` and `extra`. Kind 2 is a
// variable whose number is `head`.
struct TermNode {
  uint16_t kind = 0;
  int16_t small = 0;
  uint32_t head = 0;
  NodeId extra = 0;
  std::vector<NodeId> args;
};

class ClauseTermArena {
 public:
  size_t node_count() const { return nodes_.size(); }
  size_t symbol_count() const { return symbols_.size(); }

  // Read access by id; an id outside the space is the foreign-id internal error.
  const TermNode& node(NodeId id) const;
  std::span<const uint32_t> var_set(NodeId id) const;
  std::string_view symbol(SymId id) const;

  const std::vector<TermNode>& nodes() const { return nodes_; }

 private:
  friend NodeId term_arena_intern_node(ClauseTermArena& arena, TermNode node);
  friend SymId term_arena_intern_symbol(ClauseTermArena& arena, std::string_view name);

  std::vector<TermNode> nodes_;
  std::vector<std::vector<uint32_t>> var_sets_;
  std::vector<std::string> symbols_;
  internal::IdIndex node_index_;
  internal::IdIndex symbol_index_;
};

// The id of `node`, minting it when no equal node exists (the given arguments are released
// then). Every NodeId the node refers to must name a node of the arena.
NodeId term_arena_intern_node(ClauseTermArena& arena, TermNode node);

// The id of the symbol `name`.
SymId term_arena_intern_symbol(ClauseTermArena& arena, std::string_view name);

// Ends the call with the internal error "<type_name> Id(n) was not minted by this arena (len
// <count>): <space_word> ids are per-arena handles and must never cross arena boundaries".
[[noreturn]] void arena_foreign_id_fail(std::string_view type_name, uint32_t id, uint64_t count,
                                        std::string_view space_word);

// The binding table of a resolution step, indexed by variable number - 1: the NodeId a variable
// is bound to (0 when unbound) and the variable's own label (0 when it has none).
struct ResolutionBindings {
  std::vector<NodeId> bindings;
  std::vector<uint32_t> labels;
};

// The label of the term `id` stands for once bindings are followed: a variable's own label when
// unbound, `constant_labels` of a kind-0 or kind-1 node's id, `head_labels` of a kind-4 node's
// head, and 0 for kinds 3 and 5 or a missing entry.
uint32_t term_arena_resolve_label(const std::map<uint32_t, uint32_t>& constant_labels,
                                  const std::map<uint32_t, uint32_t>& head_labels,
                                  const std::vector<TermNode>& nodes, NodeId id,
                                  const ResolutionBindings& table);

// A proof-node key: a fact node (the four surfaces of a fact) or a step node (the surfaces, the
// rule index and the premise proof ids).
struct ProofNodeKey {
  bool step = false;
  std::array<std::string, 4> surfaces;  // subject, predicate, object, graph
  uint64_t rule_index = 0;
  std::vector<ProofId> premises;
};

// The 64-bit placement hash of a proof-node key (fixed-key hasher).
uint64_t proof_node_key_hash(const ProofNodeKey& key);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_TERM_H_
