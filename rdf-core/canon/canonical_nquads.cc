#include "rdf-core/canon/canonical_nquads.h"

#include <algorithm>
#include <optional>

#include "base/try.h"
#include "lex/text/text_format.h"
#include "rdf-core/canon/canonical_text.h"
#include "rdf-core/canon/statement_records.h"

namespace korvan::rdf_core {
namespace {

// Whether a composite lexical form names a blank node: "_:" outside every quoted string and
// every IRI reference. Strings are quoted with ' or ", singly or tripled, with backslash
// escapes; IRIs stand in angle brackets.
bool cdt_lexical_names_blank(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const std::string triple(3, c);
      const bool long_quote = text.substr(i, 3) == triple;
      const size_t quote = long_quote ? 3 : 1;
      i += quote;
      while (i < text.size()) {
        if (text[i] == '\\') {
          i += 2;
        } else if (text[i] == c && (!long_quote || text.substr(i, 3) == triple)) {
          i += quote;
          break;
        } else {
          ++i;
        }
      }
      continue;
    }
    if (c == '<' && text.substr(i, 2) != "<<") {
      const size_t close = text.find('>', i);
      if (close == std::string_view::npos) return false;
      i = close + 1;
      continue;
    }
    if (c == '_' && i + 1 < text.size() && text[i + 1] == ':') return true;
    ++i;
  }
  return false;
}

// Without a reader of composite literals, a `cdt:List` or `cdt:Map` literal whose lexical form
// names a blank node is refused: hashing it as plain text would leave its names pointing at the
// old labels after relabelling.
std::optional<CanonError> unsupported_composite(const RdfDataset& dataset,
                                                const CompositeLiteralLabels* composite) {
  if (composite != nullptr) return std::nullopt;
  const TermTable& terms = dataset.terms();
  for (uint32_t id = 1; id <= terms.size(); ++id) {
    const InternedTerm& row = terms.row(id);
    if (!row.is_literal()) continue;
    const TermView view = terms.get(id);
    const TermView datatype = terms.get(view.datatype);
    if (datatype.kind != TermKind::Iri ||
        (datatype.text != kCdtListIri && datatype.text != kCdtMapIri)) {
      continue;
    }
    if (!cdt_lexical_names_blank(view.text)) continue;
    std::string message = "unsupported: a ";
    message += datatype.text == kCdtListIri ? "cdt:List" : "cdt:Map";
    message +=
        " literal names blank nodes inside its lexical form, and canonicalization cannot yet "
        "relabel them";
    return CanonError::dataset_read(std::move(message));
  }
  return std::nullopt;
}

// The refusals that come before any hashing, then the labelling.
[[nodiscard]] std::expected<CanonState, CanonError> labelled_state(
    const RdfDataset& dataset, bool flat_view, const CompositeLiteralLabels* composite) {
  if (std::optional<CanonError> refused = canon_reserved_refusal(dataset)) {
    return std::unexpected(std::move(*refused));
  }
  if (std::optional<CanonError> refused = unsupported_composite(dataset, composite)) {
    return std::unexpected(std::move(*refused));
  }
  CanonState state = rdfc_state_new(dataset, flat_view, composite);
  KORVAN_TRY(rdfc_issue_labels(state));
  return state;
}

CanonLabels labels_of(const CanonState& state) {
  CanonLabels labels;
  labels.reserve(state.blanks.size());
  for (size_t ordinal = 0; ordinal < state.blanks.size(); ++ordinal) {
    std::string label(kCanonLabelPrefix);
    lex::append_decimal(label, static_cast<uint64_t>(state.canonical_number[ordinal]));
    labels.emplace_back(state.blanks[ordinal], std::move(label));
  }
  return labels;
}

// Every record written in canonical mode; the distinct lines in bytewise order, joined.
std::string canonical_text(const CanonState& state) {
  const CanonicalNumbers numbers = rdfc_canonical_numbers(state);
  const LabelMode mode = LabelMode::canonical(numbers);
  std::string all;
  std::vector<std::pair<size_t, size_t>> lines;
  for (const CanonRecord& record : canon_records(state.dataset, state.flat_view)) {
    const size_t start = all.size();
    canon_record_line(state.dataset, record, mode, all, state.composite);
    lines.emplace_back(start, all.size() - start);
  }
  const std::string_view view = all;
  auto text = [view](const std::pair<size_t, size_t>& line) {
    return view.substr(line.first, line.second);
  };
  std::sort(lines.begin(), lines.end(),
            [&](const auto& a, const auto& b) { return text(a) < text(b); });
  lines.erase(std::unique(lines.begin(), lines.end(),
                          [&](const auto& a, const auto& b) { return text(a) == text(b); }),
              lines.end());
  size_t total = 0;
  for (const auto& line : lines) total += line.second;
  std::string out;
  out.reserve(total);
  for (const auto& line : lines) out += text(line);
  return out;
}

[[nodiscard]] std::expected<CanonOutput, CanonError> canonicalize(
    const RdfDataset& dataset, bool flat_view, const CompositeLiteralLabels* composite) {
  const CanonState state = KORVAN_TRY(labelled_state(dataset, flat_view, composite));
  CanonOutput out;
  out.nquads = canonical_text(state);
  out.labels = labels_of(state);
  out.flat_view = flat_view;
  return out;
}

}  // namespace

const std::string* canon_label_find(const CanonLabels& labels, TermId blank) {
  auto found = std::lower_bound(labels.begin(), labels.end(), blank,
                                [](const auto& entry, TermId key) { return entry.first < key; });
  if (found == labels.end() || found->first != blank) return nullptr;
  return &found->second;
}

[[nodiscard]] std::expected<CanonOutput, CanonError> try_canonicalize(
    const RdfDataset& dataset, const CompositeLiteralLabels* composite) {
  return canonicalize(dataset, /*flat_view=*/false, composite);
}

[[nodiscard]] std::expected<CanonOutput, CanonError> try_canonicalize_flat_view(
    const RdfDataset& dataset, const CompositeLiteralLabels* composite) {
  return canonicalize(dataset, /*flat_view=*/true, composite);
}

[[nodiscard]] std::expected<CanonLabels, CanonError> canonical_labels(
    const RdfDataset& dataset, const CompositeLiteralLabels* composite) {
  const CanonState state = KORVAN_TRY(labelled_state(dataset, /*flat_view=*/false, composite));
  return labels_of(state);
}

[[nodiscard]] std::expected<std::string, std::string> canonical_flat_nquads(
    const RdfDataset& dataset, std::string_view what, const CompositeLiteralLabels* composite) {
  std::expected<CanonOutput, CanonError> out = try_canonicalize_flat_view(dataset, composite);
  if (!out) {
    std::string message(what);
    message += " was refused canonicalization: ";
    message += canon_error_display(out.error());
    return std::unexpected(std::move(message));
  }
  return std::move(out->nquads);
}

}  // namespace korvan::rdf_core
