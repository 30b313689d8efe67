#include "rdf-core/canon/canonical_labels.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "base/try.h"
#include "lex/small_vector.h"
#include "lex/text/text_format.h"
#include "lex/walk.h"

namespace korvan::rdf_core {
namespace {

using hash::Sha256Digest;

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Blank nodes one permutation may list for one unit of the budget, and SHA-256 blocks of
// related-node hashing one unit pays for.
constexpr uint64_t kPermutationIdsPerUnit = 16;
constexpr uint64_t kRelatedBlocksPerUnit = 32;

void append_hex(std::string& out, const Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (uint8_t byte : digest) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
}

// ---- Budget ------------------------------------------------------------------------------

struct Budget {
  CanonState& state;
  uint64_t pending_blocks = 0;  // related-hash blocks not yet paid for

  [[nodiscard]] std::expected<void, CanonError> charge(uint64_t units) {
    if (state.call_budget < units) {
      state.call_budget = 0;
      return std::unexpected(CanonError::call_budget_exceeded(state.blanks.size()));
    }
    state.call_budget -= units;
    return {};
  }

  // Records the SHA-256 blocks of hashing `bytes` bytes, paying a unit per full 32 blocks.
  [[nodiscard]] std::expected<void, CanonError> charge_hashing(size_t bytes) {
    pending_blocks += (static_cast<uint64_t>(bytes) + 9 + 63) / 64;
    const uint64_t units = pending_blocks / kRelatedBlocksPerUnit;
    pending_blocks %= kRelatedBlocksPerUnit;
    return charge(units);
  }
};

// ---- Temporary issuers -------------------------------------------------------------------
//
// Hash N-Degree Quads copies issuers constantly and extends the copies one label at a time.
// Every temporary issuer is therefore a version in one tree: a node records one issued blank
// node and points to the version it extends, so a copy is a shared pointer to a node and
// issuing appends a node. The labels of one version, the focus, are kept materialized in an
// array by ordinal; moving the focus to another version undoes and redoes the labels on the
// path between them. The search only ever moves the focus along work it has done (to the start
// of a permutation, to a chosen permutation, into a recursion and back), so the moves cost no
// more than the labels issued.

class IssuerTree;

// A counted reference to one version of a temporary issuer.
class IssuerRef {
 public:
  IssuerRef() = default;
  IssuerRef(IssuerTree* tree, uint32_t node);
  IssuerRef(const IssuerRef& other);
  IssuerRef& operator=(const IssuerRef& other);
  IssuerRef(IssuerRef&& other) noexcept
      : tree_(std::exchange(other.tree_, nullptr)), node_(std::exchange(other.node_, 0)) {}
  IssuerRef& operator=(IssuerRef&& other) noexcept;
  ~IssuerRef();

  uint32_t node() const { return node_; }

 private:
  friend class IssuerTree;
  IssuerTree* tree_ = nullptr;
  uint32_t node_ = 0;
};

class IssuerTree {
 public:
  explicit IssuerTree(size_t blank_count) : label_(blank_count, kNone) {
    nodes_.push_back(Node{0, kNone, 0, 1});  // the empty issuer, never released
    focus_ = IssuerRef(this, 0);
  }
  IssuerTree(const IssuerTree&) = delete;
  IssuerTree& operator=(const IssuerTree&) = delete;
  ~IssuerTree() { focus_ = IssuerRef(); }

  IssuerRef empty() { return IssuerRef(this, 0); }

  // The label number of `ordinal` in `issuer`, or kNone.
  uint32_t label(const IssuerRef& issuer, uint32_t ordinal) {
    focus(issuer.node_);
    return label_[ordinal];
  }

  // Issues `ordinal` in `issuer` (which moves to the extended version) and returns its number.
  uint32_t issue(IssuerRef& issuer, uint32_t ordinal) {
    focus(issuer.node_);
    if (label_[ordinal] != kNone) return label_[ordinal];
    const uint32_t parent = issuer.node_;
    const uint32_t size = nodes_[parent].size + 1;
    // The issuer's reference to `parent` becomes the new node's link to it.
    const uint32_t node = allocate(Node{parent, ordinal, size, 2});  // the issuer and the focus
    issuer.node_ = node;
    focus_.node_ = node;
    release(parent);  // the focus's reference
    label_[ordinal] = size - 1;
    return size - 1;
  }

  // The ordinals `issuer` labelled, in issue order.
  std::vector<uint32_t> issued(const IssuerRef& issuer) const {
    std::vector<uint32_t> out(nodes_[issuer.node_].size);
    for (uint32_t n = issuer.node_; n != 0; n = nodes_[n].parent) {
      out[nodes_[n].size - 1] = nodes_[n].ordinal;
    }
    return out;
  }

  void retain(uint32_t node) { ++nodes_[node].refs; }

  void release(uint32_t node) {
    while (node != 0 && --nodes_[node].refs == 0) {
      free_.push_back(node);
      node = nodes_[node].parent;
    }
  }

 private:
  struct Node {
    uint32_t parent;
    uint32_t ordinal;
    uint32_t size;  // labels in this version; this node's label number is size - 1
    uint32_t refs;
  };

  uint32_t allocate(const Node& node) {
    if (!free_.empty()) {
      const uint32_t at = free_.back();
      free_.pop_back();
      nodes_[at] = node;
      return at;
    }
    nodes_.push_back(node);
    return base::to_u32_or_fail(nodes_.size() - 1,
                                "issuer versions are bounded by the canonicalization budget");
  }

  // Makes `target` the focus: undoes the labels from the focus up to the common ancestor and
  // redoes those down to `target`.
  void focus(uint32_t target) {
    uint32_t from = focus_.node_;
    if (from == target) return;
    redo_.clear();
    uint32_t to = target;
    while (nodes_[to].size > nodes_[from].size) {
      redo_.push_back(to);
      to = nodes_[to].parent;
    }
    while (nodes_[from].size > nodes_[to].size) {
      label_[nodes_[from].ordinal] = kNone;
      from = nodes_[from].parent;
    }
    while (from != to) {
      label_[nodes_[from].ordinal] = kNone;
      from = nodes_[from].parent;
      redo_.push_back(to);
      to = nodes_[to].parent;
    }
    for (auto it = redo_.rbegin(); it != redo_.rend(); ++it) {
      label_[nodes_[*it].ordinal] = nodes_[*it].size - 1;
    }
    focus_ = IssuerRef(this, target);
  }

  std::vector<Node> nodes_;
  std::vector<uint32_t> free_;
  std::vector<uint32_t> label_;  // the focus's label numbers by ordinal
  std::vector<uint32_t> redo_;
  IssuerRef focus_;
};

IssuerRef::IssuerRef(IssuerTree* tree, uint32_t node) : tree_(tree), node_(node) {
  tree_->retain(node_);
}
IssuerRef::IssuerRef(const IssuerRef& other) : tree_(other.tree_), node_(other.node_) {
  if (tree_ != nullptr) tree_->retain(node_);
}
IssuerRef& IssuerRef::operator=(const IssuerRef& other) {
  if (other.tree_ != nullptr) other.tree_->retain(other.node_);
  if (tree_ != nullptr) tree_->release(node_);
  tree_ = other.tree_;
  node_ = other.node_;
  return *this;
}
IssuerRef& IssuerRef::operator=(IssuerRef&& other) noexcept {
  if (this != &other) {
    if (tree_ != nullptr) tree_->release(node_);
    tree_ = std::exchange(other.tree_, nullptr);
    node_ = std::exchange(other.node_, 0);
  }
  return *this;
}
IssuerRef::~IssuerRef() {
  if (tree_ != nullptr) tree_->release(node_);
}

// ---- Labels as text ----------------------------------------------------------------------

void append_label(std::string& out, std::string_view prefix, uint32_t number) {
  out += "_:";
  out += prefix;
  lex::append_decimal(out, static_cast<uint64_t>(number));
}

// ---- Hash N-Degree Quads -----------------------------------------------------------------

// The comparison of a growing path with the chosen one, kept up to date as the path grows so
// that each abandon test costs only the characters appended since the last one.
class PathOrder {
 public:
  void reset() {
    common_ = 0;
    order_ = 0;
  }
  void update(std::string_view path, std::string_view chosen) {
    if (order_ != 0) return;
    const size_t limit = std::min(path.size(), chosen.size());
    while (common_ < limit && path[common_] == chosen[common_]) ++common_;
    if (common_ < limit) {
      order_ =
          static_cast<unsigned char>(path[common_]) < static_cast<unsigned char>(chosen[common_])
              ? -1
              : 1;
    }
  }
  // The path is greater than the chosen one (bytewise, a proper prefix first).
  bool greater(std::string_view path, std::string_view chosen) const {
    return order_ > 0 || (order_ == 0 && path.size() > chosen.size());
  }
  bool less(std::string_view path, std::string_view chosen) const {
    return order_ < 0 || (order_ == 0 && path.size() < chosen.size());
  }

 private:
  size_t common_ = 0;
  int order_ = 0;
};

struct RelatedGroup {
  Sha256Digest hash;
  std::vector<uint32_t> members;  // ordinals, in the order met; repeats kept
};

// One level of Hash N-Degree Quads, resumable: the frame stack replaces the recursion of the
// algorithm into the related blank nodes that a permutation has to label.
struct NDegreeFrame {
  enum class Phase : uint8_t { NextGroup, NextPermutation, Recurse };

  uint32_t reference = 0;
  IssuerRef issuer;
  std::vector<RelatedGroup> groups;  // ascending related hash
  size_t group = 0;
  hash::Sha256Hasher data;
  Phase phase = Phase::NextGroup;
  // The permutation search of the current group.
  std::vector<uint32_t> permutation;
  bool first_permutation = true;
  bool has_chosen = false;
  std::string chosen_path;
  IssuerRef chosen_issuer;
  IssuerRef issuer_copy;
  std::string path;
  PathOrder order;
  std::vector<uint32_t> recursion;
  size_t next_recursion = 0;

  // A path at least as long as the chosen one and greater than it cannot win.
  bool path_loses() {
    if (!has_chosen) return false;
    order.update(path, chosen_path);
    return path.size() >= chosen_path.size() && order.greater(path, chosen_path);
  }
};

struct HashResult {
  Sha256Digest hash;
  IssuerRef issuer;
};

class Labeller {
 public:
  explicit Labeller(CanonState& state)
      : state_(state), terms_(state.dataset.terms()), budget_{state}, tree_(state.blanks.size()) {}

  [[nodiscard]] std::expected<void, CanonError> run();

 private:
  [[nodiscard]] std::expected<NDegreeFrame, CanonError> enter(uint32_t reference, IssuerRef issuer);
  [[nodiscard]] std::expected<HashResult, CanonError> hash_n_degree(uint32_t reference,
                                                                    IssuerRef issuer);
  [[nodiscard]] std::expected<void, CanonError> collect_related(
      const CanonSlot& slot, std::string_view position, std::string_view predicate,
      uint32_t reference, const IssuerRef& issuer,
      std::vector<std::pair<Sha256Digest, uint32_t>>& related);
  std::string_view record_predicate(const CanonRecord& record) const;
  uint32_t ordinal(TermId blank) const {
    auto found = state_.ordinal_of.find(blank);
    if (found == state_.ordinal_of.end()) {
      base::throw_internal_failure("every blank node of a record is in the blank-node index");
    }
    return found->second;
  }
  void issue_canonical(uint32_t ordinal) {
    if (state_.canonical_number[ordinal] != kCanonUnissued) return;
    state_.canonical_number[ordinal] =
        base::to_u32_or_fail(state_.canonical_issued.size(), "canonical numbers fit 32 bits");
    state_.canonical_issued.push_back(ordinal);
  }

  CanonState& state_;
  const TermTable& terms_;
  Budget budget_;
  IssuerTree tree_;
  std::string input_;  // scratch text of one related hash
};

std::string_view Labeller::record_predicate(const CanonRecord& record) const {
  const CanonSlot predicate = canon_record_slots(record)[1];
  if (predicate.kind == CanonSlotKind::IriText) return predicate.iri;
  if (predicate.kind != CanonSlotKind::Term) {
    base::throw_internal_failure("the annotation-graph marker is never a predicate slot");
  }
  const TermView view = terms_.get(predicate.id);
  if (view.kind != TermKind::Iri) base::throw_internal_failure("validated predicates are IRIs");
  return view.text;
}

// Hash Related Blank Node for every blank node other than `reference` that one slot holds: the
// slot's term walked with positions + ".s" / ".p" / ".o" inside triple terms and + ".cdt" for
// blank nodes named inside composite literals.
[[nodiscard]] std::expected<void, CanonError> Labeller::collect_related(
    const CanonSlot& slot, std::string_view position, std::string_view predicate,
    uint32_t reference, const IssuerRef& issuer,
    std::vector<std::pair<Sha256Digest, uint32_t>>& related) {
  if (slot.id == kNoTerm) return {};
  auto relate = [&](TermId blank, std::string_view at) -> std::expected<void, CanonError> {
    const uint32_t other = ordinal(blank);
    if (other == reference) return {};
    input_.assign(at);
    if (at != "g" && !at.starts_with("g.")) {
      input_ += '<';
      input_ += predicate;
      input_ += '>';
    }
    if (state_.canonical_number[other] != kCanonUnissued) {
      append_label(input_, kCanonLabelPrefix, state_.canonical_number[other]);
    } else if (const uint32_t temporary = tree_.label(issuer, other); temporary != kNone) {
      append_label(input_, "b", temporary);
    } else {
      append_hex(input_, state_.first_degree[other]);
    }
    KORVAN_TRY(budget_.charge_hashing(input_.size()));
    related.emplace_back(hash::sha256_digest(input_), other);
    return {};
  };
  lex::WalkStack<std::pair<TermId, std::string>, 8> stack;
  stack.push({slot.id, std::string(position)});
  while (std::optional<std::pair<TermId, std::string>> entry = stack.pop()) {
    const auto& [id, at] = *entry;
    const TermView view = terms_.get(id);
    switch (view.kind) {
      case TermKind::Blank:
        KORVAN_TRY(relate(id, at));
        break;
      case TermKind::Literal:
        if (state_.composite != nullptr) {
          const std::vector<TermId> named =
              rdf_dataset_cdt_blank_ids(terms_, view.text, view.datatype, state_.composite);
          const std::string cdt_position = at + ".cdt";
          for (TermId blank : named) KORVAN_TRY(relate(blank, cdt_position));
        }
        break;
      case TermKind::Triple:
        stack.push({view.o, at + ".o"});
        stack.push({view.p, at + ".p"});
        stack.push({view.s, at + ".s"});
        break;
      case TermKind::Iri:
        break;
    }
  }
  return {};
}

// The start of Hash N-Degree Quads for `reference` under `issuer`: one unit of the budget, then
// the related blank nodes grouped by related hash.
[[nodiscard]] std::expected<NDegreeFrame, CanonError> Labeller::enter(uint32_t reference,
                                                                      IssuerRef issuer) {
  KORVAN_TRY(budget_.charge(1));
  std::vector<std::pair<Sha256Digest, uint32_t>> related;
  for (const CanonRecord& record : state_.records_of(reference)) {
    const std::array<CanonSlot, 4> slots = canon_record_slots(record);
    const std::string_view predicate = record_predicate(record);
    KORVAN_TRY(collect_related(slots[0], "s", predicate, reference, issuer, related));
    KORVAN_TRY(collect_related(slots[2], "o", predicate, reference, issuer, related));
    KORVAN_TRY(collect_related(slots[3], "g", predicate, reference, issuer, related));
  }
  // Ascending related hash; nodes of one hash in the order they were met.
  std::stable_sort(related.begin(), related.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  NDegreeFrame frame;
  frame.reference = reference;
  frame.issuer = std::move(issuer);
  for (const auto& [hash, member] : related) {
    if (frame.groups.empty() || frame.groups.back().hash != hash) {
      frame.groups.push_back(RelatedGroup{hash, {}});
    }
    frame.groups.back().members.push_back(member);
  }
  return frame;
}

[[nodiscard]] std::expected<HashResult, CanonError> Labeller::hash_n_degree(uint32_t reference,
                                                                            IssuerRef issuer) {
  using Phase = NDegreeFrame::Phase;
  std::vector<NDegreeFrame> stack;
  stack.push_back(KORVAN_TRY(enter(reference, std::move(issuer))));
  std::optional<HashResult> returned;
  while (true) {
    NDegreeFrame& f = stack.back();
    if (returned) {
      // A recursion of the current permutation finished. Its node was labelled in the issuer
      // copy when the path was built; the returned issuer extends that copy.
      const uint32_t related = f.recursion[f.next_recursion++];
      f.issuer_copy = std::move(returned->issuer);
      append_label(f.path, "b", tree_.label(f.issuer_copy, related));
      f.path += '<';
      append_hex(f.path, returned->hash);
      f.path += '>';
      returned.reset();
      if (f.path_loses()) f.phase = Phase::NextPermutation;
      continue;
    }
    switch (f.phase) {
      case Phase::NextGroup: {
        if (f.group == f.groups.size()) {
          HashResult result{f.data.finish(), std::move(f.issuer)};
          stack.pop_back();
          if (stack.empty()) return result;
          returned.emplace(std::move(result));
          continue;
        }
        std::string hex;
        append_hex(hex, f.groups[f.group].hash);
        f.data.update(hex);
        f.permutation.resize(f.groups[f.group].members.size());
        std::iota(f.permutation.begin(), f.permutation.end(), 0u);
        f.first_permutation = true;
        f.has_chosen = false;
        f.chosen_path.clear();
        f.chosen_issuer = IssuerRef();
        f.phase = Phase::NextPermutation;
        continue;
      }
      case Phase::NextPermutation: {
        if (!f.first_permutation &&
            !std::next_permutation(f.permutation.begin(), f.permutation.end())) {
          f.data.update(f.chosen_path);
          f.issuer = std::move(f.chosen_issuer);
          ++f.group;
          f.phase = Phase::NextGroup;
          continue;
        }
        f.first_permutation = false;
        KORVAN_TRY(budget_.charge(1 + f.permutation.size() / kPermutationIdsPerUnit));
        f.issuer_copy = f.issuer;
        f.path.clear();
        f.order.reset();
        f.recursion.clear();
        f.next_recursion = 0;
        bool lost = false;
        const std::vector<uint32_t>& members = f.groups[f.group].members;
        for (uint32_t index : f.permutation) {
          const uint32_t related = members[index];
          if (state_.canonical_number[related] != kCanonUnissued) {
            append_label(f.path, kCanonLabelPrefix, state_.canonical_number[related]);
          } else {
            if (tree_.label(f.issuer_copy, related) == kNone) f.recursion.push_back(related);
            append_label(f.path, "b", tree_.issue(f.issuer_copy, related));
          }
          if (f.path_loses()) {
            lost = true;
            break;
          }
        }
        if (!lost) f.phase = Phase::Recurse;
        continue;
      }
      case Phase::Recurse: {
        if (f.next_recursion < f.recursion.size()) {
          NDegreeFrame child = KORVAN_TRY(enter(f.recursion[f.next_recursion], f.issuer_copy));
          stack.push_back(std::move(child));  // `f` is not used past this point
          continue;
        }
        if (!f.has_chosen || f.order.less(f.path, f.chosen_path)) {
          f.has_chosen = true;
          f.chosen_path = f.path;
          f.chosen_issuer = f.issuer_copy;
        }
        f.order.reset();
        f.phase = Phase::NextPermutation;
        continue;
      }
    }
  }
}

[[nodiscard]] std::expected<void, CanonError> Labeller::run() {
  const size_t n = state_.blanks.size();
  state_.first_degree.resize(n);
  state_.canonical_number.assign(n, kCanonUnissued);
  for (uint32_t i = 0; i < n; ++i) state_.first_degree[i] = rdfc_hash_first_degree(state_, i);
  // Ordinals by first-degree hash; equal hashes keep ascending ordinal (that is, id) order.
  std::vector<uint32_t> by_hash(n);
  std::iota(by_hash.begin(), by_hash.end(), 0u);
  std::stable_sort(by_hash.begin(), by_hash.end(), [&](uint32_t a, uint32_t b) {
    return state_.first_degree[a] < state_.first_degree[b];
  });
  // Spans of equal hashes: unique ones are issued at once, shared ones set aside in order.
  std::vector<std::pair<size_t, size_t>> shared;
  for (size_t at = 0; at < n;) {
    size_t end = at + 1;
    while (end < n && state_.first_degree[by_hash[end]] == state_.first_degree[by_hash[at]]) ++end;
    if (end - at == 1) {
      issue_canonical(by_hash[at]);
    } else {
      shared.emplace_back(at, end);
    }
    at = end;
  }
  for (const auto& [begin, end] : shared) {
    std::vector<std::pair<Sha256Digest, std::vector<uint32_t>>> results;
    std::vector<uint32_t> members(by_hash.begin() + begin, by_hash.begin() + end);
    for (uint32_t member : members) {
      if (state_.canonical_number[member] != kCanonUnissued) continue;
      IssuerRef temporary = tree_.empty();
      tree_.issue(temporary, member);
      HashResult result = KORVAN_TRY(hash_n_degree(member, std::move(temporary)));
      results.emplace_back(result.hash, tree_.issued(result.issuer));
    }
    std::stable_sort(results.begin(), results.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [hash, issued] : results) {
      for (uint32_t ordinal : issued) issue_canonical(ordinal);
    }
  }
  return {};
}

}  // namespace

CanonState rdfc_state_new(const RdfDataset& dataset, bool flat_view,
                          const CompositeLiteralLabels* composite) {
  CanonState state(dataset, flat_view, composite);
  // Every (blank node, record) pair in record order, then grouped by blank node with a
  // counting sort that keeps record order within a group.
  struct Entry {
    TermId blank;
    CanonRecord record;
  };
  std::vector<Entry> entries;
  lex::SmallVector<TermId, 8> blanks;
  for (const CanonRecord& record : canon_records(dataset, flat_view)) {
    canon_record_blanks(dataset, record, composite, blanks);
    for (TermId blank : blanks) entries.push_back(Entry{blank, record});
  }
  for (const Entry& entry : entries) state.blanks.push_back(entry.blank);
  std::sort(state.blanks.begin(), state.blanks.end());
  state.blanks.erase(std::unique(state.blanks.begin(), state.blanks.end()), state.blanks.end());
  state.ordinal_of.reserve(state.blanks.size());
  for (size_t i = 0; i < state.blanks.size(); ++i) {
    state.ordinal_of.try_emplace(
        state.blanks[i], base::to_u32_or_fail(i, "a term table holds at most 2^32 - 1 ids"));
  }
  state.index_start.assign(state.blanks.size() + 1, 0);
  for (const Entry& entry : entries)
    ++state.index_start[state.ordinal_of.find(entry.blank)->second + 1];
  for (size_t i = 1; i < state.index_start.size(); ++i) {
    state.index_start[i] += state.index_start[i - 1];
  }
  state.index_records.resize(entries.size());
  std::vector<size_t> next(state.index_start.begin(), state.index_start.end() - 1);
  for (const Entry& entry : entries) {
    state.index_records[next[state.ordinal_of.find(entry.blank)->second]++] = entry.record;
  }
  return state;
}

hash::Sha256Digest rdfc_hash_first_degree(const CanonState& state, uint32_t ordinal) {
  const LabelMode mode = LabelMode::first_degree(state.blanks[ordinal]);
  std::string text;
  std::vector<std::pair<size_t, size_t>> lines;
  for (const CanonRecord& record : state.records_of(ordinal)) {
    const size_t start = text.size();
    canon_record_line(state.dataset, record, mode, text, state.composite);
    lines.emplace_back(start, text.size() - start);
  }
  const std::string_view all = text;
  std::sort(lines.begin(), lines.end(), [all](const auto& a, const auto& b) {
    return all.substr(a.first, a.second) < all.substr(b.first, b.second);
  });
  hash::Sha256Hasher hasher;
  for (const auto& [start, len] : lines) hasher.update(all.substr(start, len));
  return hasher.finish();
}

[[nodiscard]] std::expected<void, CanonError> rdfc_issue_labels(CanonState& state) {
  Labeller labeller(state);
  return labeller.run();
}

CanonicalNumbers rdfc_canonical_numbers(const CanonState& state) {
  CanonicalNumbers numbers;
  numbers.reserve(state.canonical_issued.size());
  for (size_t ordinal = 0; ordinal < state.blanks.size(); ++ordinal) {
    if (state.canonical_number[ordinal] != kCanonUnissued) {
      numbers.try_emplace(state.blanks[ordinal], state.canonical_number[ordinal]);
    }
  }
  return numbers;
}

}  // namespace korvan::rdf_core
