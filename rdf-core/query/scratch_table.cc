#include "rdf-core/query/scratch_table.h"

#include <limits>

#include "base/internal_failure.h"
#include "iri/language_tag.h"
#include "lex/small_vector.h"
#include "rdf-core/terms/term_ops.h"

namespace korvan::rdf_core {
namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > kMax - b ? kMax : a + b; }

// Visits the term and every term nested in it, without recursion.
template <typename Fn>
void for_each_nested(const RdfTerm& term, Fn&& fn) {
  lex::SmallVector<const RdfTerm*, 8> work;
  work.push_back(&term);
  while (!work.empty()) {
    const RdfTerm* t = work.back();
    work.pop_back();
    fn(*t);
    if (t->is_triple()) {
      const RdfTriple& tr = t->as_triple();
      work.push_back(&tr.object());
      work.push_back(&tr.predicate());
      work.push_back(&tr.subject());
    }
  }
}

}  // namespace

const RdfTerm& ScratchTable::get(uint32_t position) const {
  if (position >= terms_.size()) base::throw_internal_failure("scratch position is in range");
  return terms_[position];
}

std::optional<uint32_t> ScratchTable::find(const RdfTerm& term, uint64_t hash) const {
  auto it = last_of_hash_.find(hash);
  if (it == last_of_hash_.end()) return std::nullopt;
  for (uint32_t pos = it->second; pos != kEndOfChain; pos = next_same_hash_[pos]) {
    if (rdf_term_eq_nonrecursive(terms_[pos], term)) return pos;
  }
  return std::nullopt;
}

uint32_t ScratchTable::append(RdfTerm term, uint64_t hash) {
  if (terms_.size() >= capacity_) base::throw_internal_failure(kScratchTableFull);
  const uint32_t position = static_cast<uint32_t>(terms_.size());
  bytes_ = saturating_add(bytes_, term_heap_bytes(term));
  terms_.push_back(std::move(term));
  auto [it, inserted] = last_of_hash_.try_emplace(hash, position);
  next_same_hash_.push_back(inserted ? kEndOfChain : it->second);
  if (!inserted) it->second = position;
  return position;
}

void ScratchTable::clear() {
  terms_.clear();
  next_same_hash_.clear();
  last_of_hash_.clear();
  bytes_ = 0;
}

uint64_t term_heap_bytes(const RdfTerm& term) {
  uint64_t bytes = 0;
  for_each_nested(term, [&](const RdfTerm& t) {
    switch (t.kind()) {
      case TermKind::Iri:
        bytes = saturating_add(bytes, t.as_iri().text.size());
        break;
      case TermKind::Blank:
        bytes = saturating_add(bytes, t.as_blank().label.size());
        break;
      case TermKind::Literal: {
        const RdfLiteral& l = t.as_literal();
        bytes = saturating_add(bytes, l.lexical_form.size());
        bytes = saturating_add(bytes, l.datatype.size());
        if (l.language) bytes = saturating_add(bytes, l.language->size());
        break;
      }
      case TermKind::Triple:
        break;
    }
    bytes = saturating_add(bytes, 32);
  });
  return bytes;
}

bool term_check_well_formed(const RdfTerm& term) {
  bool ok = true;
  for_each_nested(term, [&](const RdfTerm& t) {
    if (ok && t.kind() == TermKind::Literal && t.as_literal().language) {
      ok = iri::language_tag_parse(*t.as_literal().language, iri::LanguageTagMode::Strict)
               .has_value();
    }
  });
  return ok;
}

}  // namespace korvan::rdf_core
