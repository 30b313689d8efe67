#include "datalog/term.h"

#include <algorithm>

#include "base/internal_failure.h"
#include "datalog/id.h"
#include "hash/fixed_hash.h"
#include "lex/text/text_format.h"

namespace korvan::datalog {
namespace {

uint64_t hash_node(const TermNode& node) {
  hash::FixedHasher h;
  h.write_int(node.kind);
  h.write_int(node.head);
  if (node.kind == 3) h.write_int(static_cast<uint16_t>(node.small));
  if (node.kind == 4 || node.kind == 5) {
    h.write_int(node.args.size());
    for (const NodeId arg : node.args) h.write_int(arg);
  }
  if (node.kind == 5) h.write_int(node.extra);
  return h.finish();
}

bool same_node(const TermNode& a, const TermNode& b) {
  if (a.kind != b.kind || a.head != b.head) return false;
  switch (a.kind) {
    case 3:
      return a.small == b.small;
    case 4:
      return a.args == b.args;
    case 5:
      return a.args == b.args && a.extra == b.extra;
    default:
      return true;
  }
}

uint64_t hash_symbol(std::string_view name) {
  hash::FixedHasher h;
  h.write_bytes(name);
  h.write_int(0xFF);
  return h.finish();
}

// Concatenates, sorts ascending and drops adjacent duplicates.
std::vector<uint32_t> var_set_union(std::vector<uint32_t> a, std::span<const uint32_t> b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  a.erase(std::unique(a.begin(), a.end()), a.end());
  return a;
}

}  // namespace

void arena_foreign_id_fail(std::string_view type_name, uint32_t id, uint64_t count,
                           std::string_view space_word) {
  base::throw_internal_failure(lex::str_cat(type_name, " ", engine_id_display(id),
                                            " was not minted by this arena (len ", count, "): ",
                                            space_word,
                                            " ids are per-arena handles and must never cross "
                                            "arena boundaries"));
}

const TermNode& ClauseTermArena::node(NodeId id) const {
  if (id == 0 || id > nodes_.size()) arena_foreign_id_fail("NodeId", id, nodes_.size(), "term");
  return nodes_[id - 1];
}

std::span<const uint32_t> ClauseTermArena::var_set(NodeId id) const {
  if (id == 0 || id > nodes_.size()) arena_foreign_id_fail("NodeId", id, nodes_.size(), "term");
  return var_sets_[id - 1];
}

std::string_view ClauseTermArena::symbol(SymId id) const {
  if (id == 0 || id > symbols_.size()) {
    arena_foreign_id_fail("SymId", id, symbols_.size(), "symbol");
  }
  return symbols_[id - 1];
}

NodeId term_arena_intern_node(ClauseTermArena& arena, TermNode node) {
  const uint64_t h = hash_node(node);
  const NodeId found = arena.node_index_.find(
      h, [&](uint32_t id) { return same_node(arena.nodes_[id - 1], node); });
  if (found != 0) return found;  // `node` and its arguments are released here

  const auto read = [&](NodeId id) -> std::span<const uint32_t> {
    if (id == 0 || id > arena.nodes_.size()) {
      arena_foreign_id_fail("NodeId", id, arena.nodes_.size(), "term");
    }
    return arena.var_sets_[id - 1];
  };
  std::vector<uint32_t> vars;
  switch (node.kind) {
    case 2:
      vars.push_back(node.head);
      break;
    case 4:
    case 5:
      vars = var_set_union(std::move(vars), read(node.head));
      for (const NodeId arg : node.args) vars = var_set_union(std::move(vars), read(arg));
      if (node.kind == 5) vars = var_set_union(std::move(vars), read(node.extra));
      break;
    default:
      break;
  }
  const NodeId id = engine_next_id(arena.nodes_.size());
  arena.nodes_.push_back(std::move(node));
  arena.var_sets_.push_back(std::move(vars));
  arena.node_index_.insert(h, id, arena.nodes_.size(),
                           [&](uint32_t k) { return hash_node(arena.nodes_[k - 1]); });
  return id;
}

SymId term_arena_intern_symbol(ClauseTermArena& arena, std::string_view name) {
  const uint64_t h = hash_symbol(name);
  const SymId found =
      arena.symbol_index_.find(h, [&](uint32_t id) { return arena.symbols_[id - 1] == name; });
  if (found != 0) return found;
  const SymId id = engine_next_id(arena.symbols_.size());
  arena.symbols_.emplace_back(name);
  arena.symbol_index_.insert(h, id, arena.symbols_.size(),
                             [&](uint32_t k) { return hash_symbol(arena.symbols_[k - 1]); });
  return id;
}

uint32_t term_arena_resolve_label(const std::map<uint32_t, uint32_t>& constant_labels,
                                  const std::map<uint32_t, uint32_t>& head_labels,
                                  const std::vector<TermNode>& nodes, NodeId id,
                                  const ResolutionBindings& table) {
  // A chain of bindings visits each variable at most once; a longer walk means the resolution
  // code bound a variable into its own chain.
  for (size_t steps = 0; steps <= table.bindings.size(); ++steps) {
    if (id == 0 || id > nodes.size()) arena_foreign_id_fail("NodeId", id, nodes.size(), "term");
    const TermNode& node = nodes[id - 1];
    switch (node.kind) {
      case 2: {
        const size_t v = static_cast<size_t>(node.head) - 1;
        if (node.head != 0 && v < table.bindings.size() && table.bindings[v] != 0) {
          id = table.bindings[v];
          continue;
        }
        return node.head != 0 && v < table.labels.size() ? table.labels[v] : 0;
      }
      case 0:
      case 1: {
        const auto it = constant_labels.find(id);
        return it == constant_labels.end() ? 0 : it->second;
      }
      case 4: {
        const auto it = head_labels.find(node.head);
        return it == head_labels.end() ? 0 : it->second;
      }
      default:
        return 0;
    }
  }
  base::throw_internal_failure("a chain of variable bindings ends at a term");
}

uint64_t proof_node_key_hash(const ProofNodeKey& key) {
  hash::FixedHasher h;
  h.write_int(key.step ? 1 : 0);
  for (const std::string& surface : key.surfaces) {
    h.write_int(surface.size());
    h.write_bytes(surface);
  }
  if (key.step) {
    h.write_int(key.rule_index);
    h.write_int(key.premises.size());
    for (const ProofId premise : key.premises) h.write_int(static_cast<uint32_t>(premise - 1));
  }
  return h.finish();
}

}  // namespace korvan::datalog
