// Pieces of the blank-node scope analysis of queries that do not depend on the query algebra:
// blank placeholder variable names, label counts and the search for labels shared between
// patterns, and the ordered push of child nodes onto a walk stack.
//
// A blank node of a query pattern may be carried as a hidden variable named "\0bgpblank:" and
// the label; no query text can spell such a name.
//
//   blank_placeholder_label(std::string_view("\0bgpblank:x", 11));   // "x"
//   SharedLabelScan scan(counts, set);
//   while (std::optional<std::string> label = scan.next()) { ... }
#ifndef KORVAN_RDF_CORE_QUERY_BLANK_LABEL_SCAN_H_
#define KORVAN_RDF_CORE_QUERY_BLANK_LABEL_SCAN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "hash/flat_hash_map.h"
#include "lex/small_vector.h"

namespace korvan::rdf_core {

// The ten-byte prefix of blank placeholder variable names: 0x00, "bgp", "blank:".
inline constexpr std::string_view kBlankPlaceholderPrefix{"\0bgpblank:", 10};

// The blank-node label a placeholder variable name carries, or nothing for any other name.
inline std::optional<std::string_view> blank_placeholder_label(std::string_view variable_name) {
  if (!variable_name.starts_with(kBlankPlaceholderPrefix)) return std::nullopt;
  return variable_name.substr(kBlankPlaceholderPrefix.size());
}

// How many places mention each label, and a set of labels (both borrow the label texts).
using BlankLabelCounts = hash::FlatHashMap<std::string_view, uint32_t>;
using BlankLabelSet = hash::FlatHashSet<std::string_view>;

// Walks a label-count map for the labels counted more than once that are in a set. Each call of
// `next` continues where the previous one stopped; an empty set yields nothing.
class SharedLabelScan {
 public:
  SharedLabelScan(const BlankLabelCounts& counts, const BlankLabelSet& set)
      : counts_(counts), set_(set), at_(counts.begin()) {}

  std::optional<std::string> next() {
    if (set_.empty()) return std::nullopt;
    while (at_ != counts_.end()) {
      const auto& [label, count] = *at_;
      ++at_;
      if (count > 1 && set_.contains(label)) return std::string(label);
    }
    return std::nullopt;
  }

 private:
  const BlankLabelCounts& counts_;
  const BlankLabelSet& set_;
  BlankLabelCounts::const_iterator at_;
};

// An entry of the scope analysis's walk stack: a tag and a node.
template <class Node>
using ScopeWalkStack = lex::SmallVector<std::pair<uint8_t, const Node*>, 16>;

// Pushes (1, child) for every child of the contiguous run [first, end), last child first, so
// the children are popped in their own order; the stack grows to the next power of two.
template <class Node>
void push_children_reversed(ScopeWalkStack<Node>& stack, const Node* first, const Node* end) {
  size_t count = static_cast<size_t>(end - first);
  if (stack.capacity() - stack.size() < count) stack.small_vec_reserve(count, true);
  for (const Node* child = end; child != first;) stack.emplace_back(uint8_t{1}, --child);
}

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_QUERY_BLANK_LABEL_SCAN_H_
