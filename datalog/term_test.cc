#include "datalog/term.h"

#include <gtest/gtest.h>

#include "base/internal_failure.h"
#include "datalog/id.h"

namespace korvan::datalog {
namespace {

TermNode leaf(uint16_t kind, uint32_t head, int16_t small = 0) {
  TermNode node;
  node.kind = kind;
  node.head = head;
  node.small = small;
  return node;
}

TermNode compound(uint16_t kind, NodeId head, std::vector<NodeId> args, NodeId extra = 0) {
  TermNode node;
  node.kind = kind;
  node.head = head;
  node.args = std::move(args);
  node.extra = extra;
  return node;
}

TEST(ClauseTermArena, InternsByIdentityAndKeepsVariableSets) {
  ClauseTermArena arena;
  const SymId f = term_arena_intern_symbol(arena, "f");
  EXPECT_EQ(term_arena_intern_symbol(arena, "f"), f);
  EXPECT_EQ(arena.symbol(f), "f");
  const NodeId c = term_arena_intern_node(arena, leaf(0, f));
  const NodeId x = term_arena_intern_node(arena, leaf(2, 1));
  const NodeId y = term_arena_intern_node(arena, leaf(2, 2));
  EXPECT_EQ(term_arena_intern_node(arena, leaf(2, 1)), x);
  EXPECT_NE(term_arena_intern_node(arena, leaf(3, 7, 1)), term_arena_intern_node(arena, leaf(3, 7, 2)));
  const NodeId fxy = term_arena_intern_node(arena, compound(4, c, {x, y}));
  const NodeId fyx = term_arena_intern_node(arena, compound(4, c, {y, x}));
  EXPECT_NE(fxy, fyx);  // argument order is identity
  EXPECT_EQ(term_arena_intern_node(arena, compound(4, c, {x, y})), fxy);
  const NodeId k = term_arena_intern_node(arena, compound(5, fxy, {y, x}, fyx));
  EXPECT_EQ(std::vector<uint32_t>(arena.var_set(k).begin(), arena.var_set(k).end()),
            (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(arena.var_set(c).empty());
}

TEST(ClauseTermArena, ForeignArgumentsMintNothing) {
  ClauseTermArena arena;
  const NodeId c = term_arena_intern_node(arena, leaf(0, 1));
  for (const NodeId bad : {0u, 5u}) {
    try {
      term_arena_intern_node(arena, compound(4, c, {bad}));
      ADD_FAILURE();
    } catch (const base::InternalFailure& e) {
      EXPECT_EQ(e.message(), "NodeId " + engine_id_display(bad) +
                                 " was not minted by this arena (len 1): term ids are per-arena "
                                 "handles and must never cross arena boundaries");
    }
  }
  EXPECT_EQ(arena.node_count(), 1u);
}

TEST(ClauseTermArena, ResolvesLabelsThroughBindings) {
  ClauseTermArena arena;
  const NodeId c = term_arena_intern_node(arena, leaf(0, 9));
  const NodeId x = term_arena_intern_node(arena, leaf(2, 1));
  const NodeId y = term_arena_intern_node(arena, leaf(2, 2));
  const NodeId big = term_arena_intern_node(arena, leaf(2, 40));
  const NodeId app = term_arena_intern_node(arena, compound(4, c, {x}));
  const NodeId small = term_arena_intern_node(arena, leaf(3, 1, 1));
  const std::map<uint32_t, uint32_t> constants{{c, 11}, {small, 13}};
  const std::map<uint32_t, uint32_t> heads{{c, 12}};
  ResolutionBindings table;
  table.bindings = {y, c};  // ?1 -> ?2 -> c
  table.labels = {0, 0};
  EXPECT_EQ(term_arena_resolve_label(constants, heads, arena.nodes(), x, table), 11u);
  EXPECT_EQ(term_arena_resolve_label(constants, heads, arena.nodes(), big, table), 0u);
  EXPECT_EQ(term_arena_resolve_label(constants, heads, arena.nodes(), app, table), 12u);
  EXPECT_EQ(term_arena_resolve_label(constants, heads, arena.nodes(), small, table), 0u);
  EXPECT_THROW((void)term_arena_resolve_label(constants, heads, arena.nodes(), 99, table),
               base::InternalFailure);
}

TEST(ProofNodeKeyHash, FormAndPremiseOrderAreHashed) {
  ProofNodeKey fact{false, {"a", "p", "b", ""}, 0, {}};
  ProofNodeKey step = fact;
  step.step = true;
  EXPECT_NE(proof_node_key_hash(fact), proof_node_key_hash(step));
  step.premises = {1, 2};
  ProofNodeKey swapped = step;
  swapped.premises = {2, 1};
  EXPECT_NE(proof_node_key_hash(step), proof_node_key_hash(swapped));
  EXPECT_EQ(proof_node_key_hash(step), proof_node_key_hash(ProofNodeKey(step)));
}

}  // namespace
}  // namespace korvan::datalog
