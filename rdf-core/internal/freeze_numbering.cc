#include "rdf-core/internal/freeze_numbering.h"

#include <string>

#include "hash/internal_failure.h"

namespace korvan::rdf_core::internal {

StateMeetingOrder::StateMeetingOrder(const MutableDatasetState& state)
    : base_rows_(state.base()->terms().rows()),
      delta_rows_(state.delta_terms().rows()),
      base_arena_(state.base()->terms().arena()),
      delta_arena_(state.delta_terms().arena()),
      base_terms_(state.base_term_count()),
      number_(size_t{state.base_term_count()} + state.delta_terms().size() + 1, 0),
      origins_(1, 0) {
  if (base_rows_.size() != base_terms_) {
    hash::throw_internal_failure("a state's base ids are the rows of its base's term table");
  }
}

const InternedTerm& StateMeetingOrder::row(uint32_t id) const {
  if (id == 0 || id >= number_.size()) {
    hash::throw_internal_failure("index out of bounds: the state has no term " +
                                 std::to_string(id));
  }
  return id <= base_terms_ ? base_rows_[id - 1] : delta_rows_[id - base_terms_ - 1];
}

uint64_t StateMeetingOrder::arena_bytes(const InternedTerm& row) {
  if (row.is_iri()) return row.iri().len;
  if (row.is_blank()) return row.blank_label().len;
  if (row.is_literal()) {
    const InternedLiteral literal = row.literal();
    return uint64_t{literal.lexical_form.len} + (literal.language ? literal.language->len : 0);
  }
  return 0;
}

uint32_t StateMeetingOrder::meet_new(uint32_t root) {
  const InternedTerm& leaf = row(root);
  if (leaf.is_iri() || leaf.is_blank()) {  // most terms: no parts, no walk
    if (origins_.size() >= 0xffffffffu) {
      hash::throw_internal_failure("trusted resident import fits the resident builder: Capacity");
    }
    number_[root] = static_cast<uint32_t>(origins_.size());
    origins_.push_back(root);
    arena_total_ += leaf.iri().len;
    delta_count_ += root > base_terms_ ? 1 : 0;
    return number_[root];
  }
  // A post-order walk on an explicit stack: a term is numbered once every part it names is.
  work_.clear();
  work_.emplace_back(root, false);
  while (!work_.empty()) {
    const auto [id, parts_met] = work_.back();
    work_.pop_back();
    const InternedTerm& r = row(id);
    if (number_[id] != 0) continue;
    if (!parts_met) {
      if (r.is_literal()) {
        if (!row(r.literal_datatype()).is_iri()) {
          hash::throw_internal_failure(
              "internal error: entered unreachable code: a literal datatype must resolve to an "
              "IRI");
        }
        work_.emplace_back(id, true);
        work_.emplace_back(r.literal_datatype(), false);
        continue;
      }
      if (r.is_triple()) {
        work_.emplace_back(id, true);
        work_.emplace_back(r.o(), false);
        work_.emplace_back(r.p(), false);
        work_.emplace_back(r.s(), false);
        continue;
      }
    }
    if (origins_.size() >= 0xffffffffu) {
      hash::throw_internal_failure("trusted resident import fits the resident builder: Capacity");
    }
    number_[id] = static_cast<uint32_t>(origins_.size());
    origins_.push_back(id);
    arena_total_ += arena_bytes(r);
    delta_count_ += id > base_terms_ ? 1 : 0;
  }
  return number_[root];
}

}  // namespace korvan::rdf_core::internal
