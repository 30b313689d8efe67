#include "rdf-core/canon/canonical_nquads.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <utility>

#include "base/internal_failure.h"
#include "base/try.h"
#include "hash/sha256.h"
#include "lex/text/text_format.h"
#include "lex/walk.h"
#include "rdf-core/dataset/dataset_builder.h"

namespace korvan::rdf_core {
namespace {

CanonError budget_error(const CanonState& state) {
  std::string message = "RDFC-1.0 canonicalization exceeded its call budget (";
  lex::append_decimal(message, kCanonCallBudget);
  message += ") on a pathologically symmetric blank graph (";
  lex::append_decimal(message, static_cast<uint64_t>(state.index.size()));
  message +=
      " blanks); the input is adversarial and cannot be canonicalized deterministically within "
      "bounds";
  return CanonError{CanonError::Kind::BudgetExhausted, std::move(message)};
}

[[nodiscard]] std::expected<void, CanonError> charge_budget(CanonState& state) {
  if (state.budget == 0) return std::unexpected(budget_error(state));
  --state.budget;
  return {};
}

// The predicate a record hands to Hash Related Blank Node: the IRI text as stored.
std::string_view record_predicate(const CanonState& state, const CanonSlot& predicate_slot) {
  if (predicate_slot.kind == CanonSlotKind::IriText) return predicate_slot.iri;
  if (predicate_slot.kind != CanonSlotKind::Term) {
    base::throw_internal_failure("the annotation-graph marker is never a predicate slot");
  }
  const TermView view = state.dataset.terms().get(predicate_slot.id);
  if (view.kind != TermKind::Iri) base::throw_internal_failure("validated predicates are IRIs");
  return view.text;
}

// One level of Hash N-Degree Quads, resumable: the frame stack replaces the recursion of the
// algorithm into the related blank nodes that a permutation has to label.
struct NDegreeFrame {
  enum class Phase : uint8_t { NextGroup, NextPermutation, Recurse };

  TermId reference = kNoTerm;
  std::optional<BlankIssuer> issuer;
  std::vector<std::pair<std::string, std::vector<TermId>>> groups;  // ascending related hash
  size_t group = 0;
  std::string data;
  Phase phase = Phase::NextGroup;
  // The permutation search of the current group.
  std::vector<uint32_t> permutation;
  bool first_permutation = true;
  std::optional<std::string> chosen_path;
  std::optional<BlankIssuer> chosen_issuer;
  std::optional<BlankIssuer> issuer_copy;
  std::string path;
  std::vector<TermId> recursion;
  size_t next_recursion = 0;

  // A path that is at least as long as the chosen one and greater than it cannot win.
  bool path_loses() const {
    return chosen_path && path.size() >= chosen_path->size() && path > *chosen_path;
  }
};

[[nodiscard]] std::expected<NDegreeFrame, CanonError> enter_n_degree(CanonState& state,
                                                                     TermId reference,
                                                                     BlankIssuer issuer) {
  KORVAN_TRY(charge_budget(state));
  RelatedHashMap related;
  for (const CanonRecord& record : state.index.records(reference)) {
    const std::array<CanonSlot, 4> slots = canon_record_slots(record);
    const std::string_view predicate = record_predicate(state, slots[1]);
    canon_record_related_hashes(state, slots[0], "s", reference, predicate, issuer, related);
    canon_record_related_hashes(state, slots[2], "o", reference, predicate, issuer, related);
    canon_record_related_hashes(state, slots[3], "g", reference, predicate, issuer, related);
  }
  NDegreeFrame frame;
  frame.reference = reference;
  frame.issuer.emplace(std::move(issuer));
  frame.groups.reserve(related.size());
  for (auto& [key, blanks] : related) {
    frame.groups.emplace_back(std::string(key.view()), std::move(blanks));
  }
  return frame;
}

}  // namespace

const std::string& blank_issuer_issue(BlankIssuer& issuer, TermId blank) {
  auto found = issuer.labels.find(blank);
  if (found != issuer.labels.end()) return found->second;
  std::string label = issuer.prefix;
  lex::append_decimal(label, static_cast<uint64_t>(issuer.order.size()));
  issuer.order.push_back(blank);
  return issuer.labels.try_emplace(blank, std::move(label)).first->second;
}

RelatedHashKey::RelatedHashKey(std::string_view hex) {
  if (hex.size() > sizeof(bytes_)) {
    base::throw_internal_failure("a related hash holds at most 96 hexadecimal digits");
  }
  std::memcpy(bytes_, hex.data(), hex.size());
  len_ = static_cast<uint8_t>(hex.size());
}

std::string canon_hash_string(std::string_view text) {
  return hash::sha256_hex(hash::sha256_digest(text));
}

std::string canon_hash_first_degree(const CanonState& state, TermId blank) {
  const LabelMode mode = LabelMode::first_degree(blank);
  std::vector<std::string> lines;
  for (const CanonRecord& record : state.index.records(blank)) {
    std::string line;
    canon_record_line(state.dataset, record, mode, line, state.composite);
    lines.push_back(std::move(line));
  }
  std::sort(lines.begin(), lines.end());
  hash::Sha256Hasher hasher;
  for (const std::string& line : lines) hasher.update(line);
  return hash::sha256_hex(hasher.finish());
}

std::string canon_hash_related_blank(const CanonState& state, TermId related,
                                     std::string_view position, std::string_view predicate,
                                     const BlankIssuer& issuer) {
  std::string input(position);
  if (position != "g" && !position.starts_with("g.")) {
    input += '<';
    input += predicate;
    input += '>';
  }
  if (auto canonical = state.canonical.labels.find(related);
      canonical != state.canonical.labels.end()) {
    input += "_:";
    input += canonical->second;
  } else if (auto issued = issuer.labels.find(related); issued != issuer.labels.end()) {
    input += "_:";
    input += issued->second;
  } else {
    auto first = state.first_degree.find(related);
    if (first == state.first_degree.end()) base::throw_internal_failure("no entry found for key");
    input += first->second;
  }
  return canon_hash_string(input);
}

void canon_record_related_hashes(const CanonState& state, const CanonSlot& slot,
                                 std::string_view position, TermId reference,
                                 std::string_view predicate, const BlankIssuer& issuer,
                                 RelatedHashMap& map) {
  if (slot.id == kNoTerm ||
      (slot.kind != CanonSlotKind::Term && slot.kind != CanonSlotKind::AnnotationMarker)) {
    return;
  }
  const TermTable& terms = state.dataset.terms();
  auto relate = [&](TermId blank, std::string_view at) {
    if (blank == reference) return;
    RelatedHashKey key(canon_hash_related_blank(state, blank, at, predicate, issuer));
    map[key].push_back(blank);
  };
  lex::WalkStack<std::pair<TermId, std::string>, 16> stack;
  stack.push({slot.id, std::string(position)});
  while (std::optional<std::pair<TermId, std::string>> entry = stack.pop()) {
    const auto& [id, at] = *entry;
    const TermView view = terms.get(id);
    switch (view.kind) {
      case TermKind::Blank:
        relate(id, at);
        break;
      case TermKind::Literal: {
        const std::vector<TermId> named =
            rdf_dataset_cdt_blank_ids(terms, view.text, view.datatype, state.composite);
        if (!named.empty()) {
          const std::string cdt_position = at + ".cdt";
          for (TermId blank : named) relate(blank, cdt_position);
        }
        break;
      }
      case TermKind::Triple:
        stack.push({view.o, at + ".o"});
        stack.push({view.p, at + ".p"});
        stack.push({view.s, at + ".s"});
        break;
      case TermKind::Iri:
        break;
    }
  }
}

[[nodiscard]] std::expected<CanonHashResult, CanonError> canon_hash_n_degree(
    CanonState& state, TermId reference, const BlankIssuer& issuer) {
  using Phase = NDegreeFrame::Phase;
  std::vector<NDegreeFrame> stack;
  {
    auto root = KORVAN_TRY(enter_n_degree(state, reference, issuer));
    stack.push_back(std::move(root));
  }
  std::optional<CanonHashResult> returned;
  while (true) {
    NDegreeFrame& f = stack.back();
    if (returned) {
      // A recursion of the current permutation finished.
      const TermId related = f.recursion[f.next_recursion++];
      f.path += "_:";
      f.path += blank_issuer_issue(*f.issuer_copy, related);
      f.path += '<';
      f.path += returned->hash;
      f.path += '>';
      f.issuer_copy.emplace(std::move(returned->issuer));
      returned.reset();
      if (f.path_loses()) f.phase = Phase::NextPermutation;
      continue;
    }
    switch (f.phase) {
      case Phase::NextGroup: {
        if (f.group == f.groups.size()) {
          CanonHashResult result{canon_hash_string(f.data), std::move(*f.issuer)};
          stack.pop_back();
          if (stack.empty()) return result;
          returned.emplace(std::move(result));
          continue;
        }
        f.data += f.groups[f.group].first;
        f.permutation.resize(f.groups[f.group].second.size());
        std::iota(f.permutation.begin(), f.permutation.end(), 0u);
        f.first_permutation = true;
        f.chosen_path.reset();
        f.chosen_issuer.reset();
        f.phase = Phase::NextPermutation;
        continue;
      }
      case Phase::NextPermutation: {
        if (!f.first_permutation &&
            !std::next_permutation(f.permutation.begin(), f.permutation.end())) {
          f.data += *f.chosen_path;
          f.issuer.emplace(std::move(*f.chosen_issuer));
          ++f.group;
          f.phase = Phase::NextGroup;
          continue;
        }
        f.first_permutation = false;
        KORVAN_TRY(charge_budget(state));
        f.issuer_copy.emplace(*f.issuer);
        f.path.clear();
        f.recursion.clear();
        f.next_recursion = 0;
        bool lost = false;
        const std::vector<TermId>& blanks = f.groups[f.group].second;
        for (uint32_t index : f.permutation) {
          const TermId related = blanks[index];
          f.path += "_:";
          if (auto canonical = state.canonical.labels.find(related);
              canonical != state.canonical.labels.end()) {
            f.path += canonical->second;
          } else {
            if (!f.issuer_copy->labels.contains(related)) f.recursion.push_back(related);
            f.path += blank_issuer_issue(*f.issuer_copy, related);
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
          auto child =
              KORVAN_TRY(enter_n_degree(state, f.recursion[f.next_recursion], *f.issuer_copy));
          stack.push_back(std::move(child));  // `f` is not used past this point
          continue;
        }
        if (!f.chosen_path || f.path < *f.chosen_path) {
          f.chosen_path = f.path;
          f.chosen_issuer.emplace(std::move(*f.issuer_copy));
        }
        f.phase = Phase::NextPermutation;
        continue;
      }
    }
  }
}

[[nodiscard]] std::expected<void, CanonError> canon_issue_canonical_labels(CanonState& state) {
  const std::vector<TermId> blanks = state.index.blanks();
  std::map<std::string, std::vector<TermId>> by_hash;
  for (TermId blank : blanks) {
    std::string first = canon_hash_first_degree(state, blank);
    by_hash[first].push_back(blank);
    state.first_degree.try_emplace(blank, std::move(first));
  }
  for (const auto& [hash, group] : by_hash) {
    if (group.size() == 1) blank_issuer_issue(state.canonical, group.front());
  }
  for (const auto& [hash, group] : by_hash) {
    if (group.size() == 1) continue;
    std::vector<CanonHashResult> results;
    for (TermId blank : group) {
      if (state.canonical.labels.contains(blank)) continue;
      BlankIssuer temporary("b");
      blank_issuer_issue(temporary, blank);
      auto result = KORVAN_TRY(canon_hash_n_degree(state, blank, temporary));
      results.push_back(std::move(result));
    }
    std::stable_sort(
        results.begin(), results.end(),
        [](const CanonHashResult& a, const CanonHashResult& b) { return a.hash < b.hash; });
    for (const CanonHashResult& result : results) {
      for (TermId blank : result.issuer.order) blank_issuer_issue(state.canonical, blank);
    }
  }
  return {};
}

[[nodiscard]] std::expected<IssuedLabels, CanonError> canonical_flat_view_labels(
    const RdfDataset& dataset, const CompositeLiteralLabels* composite) {
  if (std::optional<CanonReservedHit> hit = canon_input_reserved_iri(dataset)) {
    return std::unexpected(
        CanonError{CanonError::Kind::ReservedIri, canon_reserved_iri_message(*hit)});
  }
  const CanonClassifier classify(dataset, /*flatten=*/true);
  CanonState state(dataset, composite);
  classify.for_each_record([&](const CanonRecord& record) {
    canon_record_register(dataset, state.index, record, composite);
  });
  KORVAN_TRY(canon_issue_canonical_labels(state));
  return std::move(state.canonical.labels);
}

[[nodiscard]] std::expected<std::string, CanonError> try_canonicalize_flat_view(
    const RdfDataset& dataset, const CompositeLiteralLabels* composite) {
  const IssuedLabels labels = KORVAN_TRY(canonical_flat_view_labels(dataset, composite));
  const CanonClassifier classify(dataset, /*flatten=*/true);
  const LabelMode mode = LabelMode::canonical(labels);
  std::vector<std::string> lines;
  classify.for_each_record([&](const CanonRecord& record) {
    std::string line;
    canon_record_line(dataset, record, mode, line, composite);
    lines.push_back(std::move(line));
  });
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  std::string out;
  size_t total = 0;
  for (const std::string& line : lines) total += line.size();
  out.reserve(total);
  for (const std::string& line : lines) out += line;
  return out;
}

}  // namespace korvan::rdf_core
