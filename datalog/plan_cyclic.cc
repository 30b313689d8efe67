// The cyclic groups of a rule body: the positive atoms (variable, constant predicate, variable,
// constant graph) with two different variables are the edges of a graph over variables; the
// parts of that graph that lie on cycles (its edges that are not bridges) form groups, one per
// connected part of at least three edges.
#include <algorithm>
#include <map>
#include <optional>

#include "base/internal_failure.h"
#include "datalog/plan.h"

namespace korvan::datalog {
namespace {

using EdgeKey = std::pair<std::string, std::string>;

struct Frame {
  std::optional<size_t> entering_edge;
  size_t vertex;
  size_t next = 0;
};

class UnionFind {
 public:
  explicit UnionFind(size_t n) : parent_(n), size_(n, 1) {
    for (size_t i = 0; i < n; ++i) parent_[i] = i;
  }
  size_t find(size_t x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }
  void unite(size_t a, size_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    // The smaller set joins the larger; at equal size the second joins the first.
    if (size_[a] < size_[b]) std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
  }

 private:
  std::vector<size_t> parent_;
  std::vector<size_t> size_;
};

}  // namespace

std::vector<PhysicalGroup> datalog_plan_cyclic_groups(std::span<const DatalogAtom> body,
                                                      std::span<const uint64_t> positive,
                                                      const SlotMap& slots) {
  std::map<std::string, uint64_t, std::less<>> ranks;
  std::map<EdgeKey, std::vector<std::pair<uint64_t, uint64_t>>> edge_map;
  uint64_t counter = 0;
  for (uint64_t p = 0; p < positive.size(); ++p) {
    if (positive[p] >= body.size()) {
      base::throw_internal_failure("index out of bounds: a positive position names a body atom");
    }
    const DatalogAtom& atom = body[positive[p]];
    for (const DatalogTerm* term : {&atom.subject, &atom.object}) {
      if (term->is_var()) ranks.try_emplace(term->text, counter);
      ++counter;
    }
    if (!atom.predicate.is_var() && !atom.graph.is_var() && atom.subject.is_var() &&
        atom.object.is_var() && atom.subject.text != atom.object.text) {
      EdgeKey key = atom.subject.text < atom.object.text
                        ? EdgeKey{atom.subject.text, atom.object.text}
                        : EdgeKey{atom.object.text, atom.subject.text};
      edge_map[std::move(key)].emplace_back(positive[p], p);
    }
  }
  if (edge_map.size() < 3) return {};

  // Vertices in name order, edges in key order.
  std::vector<std::string> vertices;
  for (const auto& [key, atoms] : edge_map) {
    vertices.push_back(key.first);
    vertices.push_back(key.second);
  }
  std::sort(vertices.begin(), vertices.end());
  vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
  const auto vertex_of = [&vertices](const std::string& name) {
    return static_cast<size_t>(std::lower_bound(vertices.begin(), vertices.end(), name) -
                               vertices.begin());
  };
  struct Edge {
    size_t u, v;
    const std::vector<std::pair<uint64_t, uint64_t>>* atoms;
  };
  std::vector<Edge> edges;
  for (const auto& [key, atoms] : edge_map) {
    edges.push_back({vertex_of(key.first), vertex_of(key.second), &atoms});
  }
  std::vector<std::vector<std::pair<size_t, size_t>>> adjacency(vertices.size());
  for (size_t e = 0; e < edges.size(); ++e) {
    adjacency[edges[e].u].emplace_back(edges[e].v, e);
    adjacency[edges[e].v].emplace_back(edges[e].u, e);
  }

  // Bridges by an iterative depth-first search with discovery times and low values.
  constexpr size_t kUnseen = static_cast<size_t>(-1);
  std::vector<size_t> discovery(vertices.size(), kUnseen);
  std::vector<size_t> low(vertices.size(), 0);
  std::vector<bool> bridge(edges.size(), false);
  size_t timer = 0;
  std::vector<Frame> stack;
  for (size_t root = 0; root < vertices.size(); ++root) {
    if (discovery[root] != kUnseen) continue;
    discovery[root] = low[root] = timer++;
    stack.push_back(Frame{std::nullopt, root, 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      const size_t x = top.vertex;
      if (top.next < adjacency[x].size()) {
        const auto [w, e] = adjacency[x][top.next++];
        if (top.entering_edge && *top.entering_edge == e) continue;
        if (discovery[w] == kUnseen) {
          discovery[w] = low[w] = timer++;
          stack.push_back(Frame{e, w, 0});
        } else {
          low[x] = std::min(low[x], discovery[w]);
        }
        continue;
      }
      const Frame popped = top;
      stack.pop_back();
      if (!stack.empty()) {
        const size_t y = stack.back().vertex;
        low[y] = std::min(low[y], low[popped.vertex]);
        if (!popped.entering_edge) base::throw_internal_failure("a child frame has an entering edge");
        if (discovery[y] < low[popped.vertex]) bridge[*popped.entering_edge] = true;
      }
    }
  }

  UnionFind components(vertices.size());
  for (size_t e = 0; e < edges.size(); ++e) {
    if (!bridge[e]) components.unite(edges[e].u, edges[e].v);
  }
  // Group the non-bridge edges by their component's smallest first vertex.
  std::map<size_t, size_t> key_of_root;
  for (size_t e = 0; e < edges.size(); ++e) {
    if (bridge[e]) continue;
    const size_t root = components.find(edges[e].u);
    const auto [it, inserted] = key_of_root.try_emplace(root, edges[e].u);
    if (!inserted) it->second = std::min(it->second, edges[e].u);
  }
  std::map<size_t, std::vector<size_t>> grouped_edges;
  for (size_t e = 0; e < edges.size(); ++e) {
    if (bridge[e]) continue;
    grouped_edges[key_of_root.at(components.find(edges[e].u))].push_back(e);
  }

  std::vector<PhysicalGroup> groups;
  for (const auto& [key, group_edges] : grouped_edges) {
    if (group_edges.size() < 3) continue;
    PhysicalGroup group;
    for (const size_t e : group_edges) {
      group.members.insert(group.members.end(), edges[e].atoms->begin(), edges[e].atoms->end());
    }
    std::stable_sort(group.members.begin(), group.members.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::map<std::string, uint64_t, std::less<>> degree;
    for (const size_t e : group_edges) {
      ++degree[vertices[edges[e].u]];
      ++degree[vertices[edges[e].v]];
    }
    std::vector<std::string> variables;
    for (const auto& [name, d] : degree) variables.push_back(name);
    const auto rank_of = [&ranks](const std::string& name) {
      const auto it = ranks.find(name);
      if (it == ranks.end()) base::throw_internal_failure("no entry found for key");
      return it->second;
    };
    std::stable_sort(variables.begin(), variables.end(),
                     [&](const std::string& a, const std::string& b) {
                       const uint64_t da = degree.at(a), db = degree.at(b);
                       if (da != db) return da > db;
                       const uint64_t ra = rank_of(a), rb = rank_of(b);
                       if (ra != rb) return ra < rb;
                       return a < b;
                     });
    for (const std::string& name : variables) {
      const auto it = slots.find(name);
      if (it == slots.end()) base::throw_internal_failure("no entry found for key");
      group.slots.push_back(it->second);
    }
    group.variables = std::move(variables);
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace korvan::datalog
