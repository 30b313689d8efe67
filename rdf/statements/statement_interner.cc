#include "rdf/statements/statement_interner.h"

#include <limits>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "hash/fixed_hash.h"

namespace korvan::rdf {
namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// The index of the next triple row or triple slot, kept below `kNone`, which ends the chains.
uint32_t chain_index(size_t size) {
  const uint32_t index = base::to_u32_or_fail(size, "triple row count exceeds u32::MAX");
  if (index == kNone) base::throw_internal_failure("triple row count exceeds u32::MAX");
  return index;
}

bool same_opt(const std::optional<std::string>& a, const std::optional<std::string_view>& b) {
  return b ? (a.has_value() && *a == *b) : !a.has_value();
}

std::optional<std::string_view> view_of(const std::optional<std::string>& s) {
  if (s) return std::string_view(*s);
  return std::nullopt;
}

}  // namespace

uint64_t StatementInterner::intern(const ParsedTerm& term) {
  if (!term.is_triple()) return intern_atom(term);
  // Nesting is bounded by the parsers (128 levels), so the walk over the parts may recurse.
  const ParsedTriple& t = *term.triple;
  uint64_t s = intern(t.s), p = intern(t.p), o = intern(t.o);
  return intern_triple(s, p, o);
}

uint64_t StatementInterner::intern_triple(uint64_t s, uint64_t p, uint64_t o) {
  hash::FixedHasher h = hash::placement_hasher();
  h.write_int(s);
  h.write_int(p);
  h.write_int(o);
  uint64_t key = h.finish();
  auto [it, inserted] = triple_heads_.try_emplace(key, kNone);
  for (uint32_t i = it->second; i != kNone; i = triple_chain_[i]) {
    const TripleRow& row = set_.triple_rows[triple_row_of_[i]];
    if (row.subject == s && row.predicate == p && row.object == o) return row.key;
  }
  uint64_t index = new_term_index();
  StatementTerm st;
  st.kind = StatementTermKind::Triple;
  st.triple_key = index;
  set_.terms.push_back(std::move(st));
  const uint32_t slot = chain_index(triple_row_of_.size());
  triple_row_of_.push_back(chain_index(set_.triple_rows.size()));
  triple_chain_.push_back(it->second);
  it->second = slot;
  set_.triple_rows.push_back(TripleRow{index, s, p, o, 0, 0});
  return index;
}

uint64_t StatementInterner::intern_atom(const ParsedTerm& term) {
  switch (term.kind) {
    case ParsedTermKind::Iri:
      return intern_iri(term.value);
    case ParsedTermKind::Blank:
      return intern_key(AtomKey{StatementTermKind::Bnode, term.value, {}, {}, {}});
    case ParsedTermKind::Literal: {
      std::optional<uint64_t> datatype;
      if (term.datatype) datatype = intern_iri(*term.datatype);
      return intern_key(AtomKey{StatementTermKind::Literal, term.value, view_of(term.language),
                                view_of(term.direction), datatype});
    }
    case ParsedTermKind::Triple:
      break;
  }
  base::throw_internal_failure(
      "internal error: entered unreachable code: triple terms are keyed structurally, not as "
      "atoms");
}

uint64_t StatementInterner::hash_key(const AtomKey& key) {
  hash::FixedHasher h = hash::placement_hasher();
  h.write_int(static_cast<uint64_t>(key.kind));
  h.write_text(key.value);
  if (key.language) h.write_text(*key.language);
  h.write_int(key.language ? 1 : 0);
  if (key.direction) h.write_text(*key.direction);
  h.write_int(key.direction ? 1 : 0);
  h.write_int(key.datatype ? *key.datatype + 1 : 0);
  return h.finish();
}

StatementInterner::HotAtom* StatementInterner::hot_slot(const AtomKey& key, uint64_t hash) {
  if (key.language || key.direction) return nullptr;
  if (hot_.empty()) hot_.resize(kHotAtoms);
  return &hot_[(hash ^ (hash >> 29)) & (kHotAtoms - 1)];
}

std::optional<StatementInterner::IriLookup> StatementInterner::find_iri(std::string_view text,
                                                                        uint64_t hash) {
  const AtomKey key{StatementTermKind::Iri, text, {}, {}, {}};
  auto checked = [&](uint32_t i) { return i < checked_.size() && checked_[i] != 0; };
  HotAtom* hot = hot_slot(key, hash);
  if (hot->index != kNone && hot->hash == hash && hot->kind == key.kind && !hot->datatype &&
      hot->value == text) {
    return IriLookup{hot->index, checked(hot->index)};
  }
  auto it = atom_heads_.find(hash);
  if (it == atom_heads_.end()) return std::nullopt;
  for (uint32_t i = it->second; i != kNone; i = atom_chain_[i]) {
    const StatementTerm& t = set_.terms[i];
    if (t.kind == StatementTermKind::Iri && t.value && *t.value == text && !t.language &&
        !t.direction && !t.datatype) {
      return IriLookup{i, checked(i)};
    }
  }
  return std::nullopt;
}

uint64_t StatementInterner::intern_hashed(const AtomKey& key, uint64_t hash) {
  HotAtom* hot = hot_slot(key, hash);
  if (hot != nullptr && hot->index != kNone && hot->hash == hash && hot->kind == key.kind &&
      hot->datatype == key.datatype && hot->value == key.value) {
    return hot->index;
  }
  uint64_t index = lookup_or_append(key, hash);
  if (hot != nullptr) {
    hot->hash = hash;
    hot->index = static_cast<uint32_t>(index);
    hot->kind = key.kind;
    hot->datatype = key.datatype;
    hot->value.assign(key.value);
  }
  return index;
}

uint64_t StatementInterner::lookup_or_append(const AtomKey& key, uint64_t hash) {
  auto [it, inserted] = atom_heads_.try_emplace(hash, kNone);
  for (uint32_t i = it->second; i != kNone; i = atom_chain_[i]) {
    const StatementTerm& t = set_.terms[i];
    if (t.kind == key.kind && t.value && *t.value == key.value &&
        same_opt(t.language, key.language) && same_opt(t.direction, key.direction) &&
        t.datatype == key.datatype) {
      return i;
    }
  }
  uint64_t index = new_term_index();
  StatementTerm st;
  st.kind = key.kind;
  st.value = std::string(key.value);
  if (key.language) st.language = std::string(*key.language);
  if (key.direction) st.direction = std::string(*key.direction);
  st.datatype = key.datatype;
  set_.terms.push_back(std::move(st));
  if (atom_chain_.size() < set_.terms.size()) {
    atom_chain_.resize(std::max(set_.terms.size(), atom_chain_.size() * 2), kNone);
  }
  atom_chain_[index] = it->second;
  it->second = static_cast<uint32_t>(index);
  return index;
}

void StatementInterner::add_statement(const ParsedTerm& s, const ParsedTerm& p, const ParsedTerm& o,
                                      const ParsedTerm* g) {
  if (g == nullptr && p.is_iri() && p.value == kRdfReifiesIri && o.is_triple() &&
      (s.is_iri() || s.is_blank())) {
    uint64_t r = intern_atom(s);
    uint64_t ts = intern(o.triple->s);
    uint64_t tp = intern(o.triple->p);
    uint64_t to = intern(o.triple->o);
    add_reifier_row(r, ts, tp, to);
    return;
  }
  StatementRow row;
  row.subject = intern(s);
  row.predicate = intern(p);
  row.object = intern(o);
  if (g != nullptr) {
    row.has_graph = 1;
    row.graph = intern(*g);
  }
  add_row(row);
}

void StatementInterner::reserve(size_t statements) {
  set_.rows.reserve(statements);
  set_.terms.reserve(statements);
  atom_chain_.reserve(statements);
  atom_heads_.reserve(statements);
}

void StatementInterner::add_reifier_row(uint64_t r, uint64_t ts, uint64_t tp, uint64_t to) {
  hash::FixedHasher h = hash::placement_hasher();
  h.write_int(r);
  h.write_int(ts);
  h.write_int(tp);
  h.write_int(to);
  auto [it, inserted] = reifier_heads_.try_emplace(h.finish(), kNone);
  for (uint32_t i = it->second; i != kNone; i = reifier_chain_[i]) {
    const TripleRow& row = set_.triple_rows[i];
    if (row.key == r && row.subject == ts && row.predicate == tp && row.object == to) return;
  }
  const uint32_t row_index = chain_index(set_.triple_rows.size());
  if (events_) events_->push_back({true, row_index});
  set_.triple_rows.push_back(TripleRow{r, ts, tp, to, 0, 0});
  if (reifier_chain_.size() <= row_index) {
    reifier_chain_.resize(std::max<size_t>(row_index + 1, reifier_chain_.size() * 2), kNone);
  }
  reifier_chain_[row_index] = it->second;
  it->second = row_index;
}

uint64_t StatementInterner::new_term_index() const {
  if (set_.terms.size() > std::numeric_limits<uint32_t>::max()) {
    base::throw_internal_failure("term table exceeds u32::MAX entries");
  }
  return set_.terms.size();
}

}  // namespace korvan::rdf
