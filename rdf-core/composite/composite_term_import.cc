#include "rdf-core/composite/composite_term_import.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "base/internal_failure.h"
#include "rdf-core/composite/composite_find.h"
#include "rdf-core/composite/composite_ids.h"
#include "rdf-core/dataset/dataset_validation.h"

namespace korvan::rdf_core {
namespace {

[[noreturn]] void missing_key() { base::throw_internal_failure("no entry found for key"); }

// A term index becomes id index + 1; the last u32 value has no id.
uint32_t id_of_index(uint64_t index, const char* fits_message) {
  if (index > 0xffffffffull) base::throw_internal_failure(fits_message);
  if (index == 0xffffffffull) {
    base::throw_internal_failure("term table cannot exceed u32::MAX entries");
  }
  return static_cast<uint32_t>(index) + 1;
}

}  // namespace

// ---- Enumeration ----

SourceHandleCursor::SourceHandleCursor(const CompositeSource& source) : source_(&source) {
  switch (source.kind()) {
    case SourceKind::Frozen:
      native_count_ = source.dataset().term_count();
      total_ = native_count_;
      break;
    case SourceKind::Selection:
      native_count_ = source.selected().handles.size();
      total_ = native_count_;
      break;
    case SourceKind::Layered: {
      const DeltaView& d = source.delta_view();
      native_count_ = d.base->term_count();
      pair_table_ = d.term_refs.get();
      total_ = native_count_;
      if (pair_table_ != nullptr) {
        for (const LocalSlot& ref : *pair_table_) {
          if (ref.origin == LocalSlot::kDelta) ++total_;
        }
      }
      break;
    }
  }
}

std::optional<LocalSlot> SourceHandleCursor::next() {
  if (position_ < native_count_) {
    const char* fits =
        source_->kind() == SourceKind::Layered ? "native index fits u32" : "source index fits u32";
    return LocalSlot{LocalSlot::kOwn, id_of_index(position_++, fits)};
  }
  if (pair_table_ == nullptr) return std::nullopt;
  while (pair_position_ < pair_table_->size()) {
    const size_t i = pair_position_++;
    if ((*pair_table_)[i].origin == LocalSlot::kDelta) {
      return LocalSlot{LocalSlot::kDelta, id_of_index(i, "native index fits u32")};
    }
  }
  return std::nullopt;
}

uint64_t composite_source_term_count(const CompositeSource& source) {
  return SourceHandleCursor(source).total();
}

// ---- Import ----

namespace {

constexpr LocalSlot kNone = LocalSlot::unbound();

// The counterpart in source j of local terms of source k, with one memo per earlier source.
class CounterpartFinder {
 public:
  CounterpartFinder(std::span<const CompositeSource> sources, std::span<const ScopeMap> scope_maps,
                    size_t k, size_t j)
      : source_k_(sources[k]), source_j_(sources[j]), scopes_k_(scope_maps[k]) {
    // The smallest local scope of source j for each composite scope.
    for (const auto& [local, composite] : scope_maps[j]) inverse_j_.try_emplace(composite, local);
  }

  // The counterpart of `t`, or nothing.
  std::optional<LocalSlot> find(LocalSlot t) {
    struct Item {
      LocalSlot term;
      bool assemble;
    };
    std::vector<Item> work{{t, false}};
    std::vector<LocalSlot> results;
    auto pop_result = [&](const char* message) {
      if (results.empty()) base::throw_internal_failure(message);
      LocalSlot r = results.back();
      results.pop_back();
      return r;
    };
    while (!work.empty()) {
      const Item item = work.back();
      work.pop_back();
      const LocalSlot x = item.term;
      if (item.assemble) {
        const LocalSlot o = pop_result("a triple term's object is looked up");
        const LocalSlot p = pop_result("a triple term's predicate is looked up");
        const LocalSlot s = pop_result("a triple term's subject is looked up");
        LocalSlot r = kNone;
        if (s.is_bound() && p.is_bound() && o.is_bound()) {
          r = composite_source_find_triple_term(source_j_, s, p, o).value_or(kNone);
        }
        memo_.insert_or_assign(x, r);
        results.push_back(r);
        continue;
      }
      if (auto it = memo_.find(x); it != memo_.end()) {
        results.push_back(it->second);
        continue;
      }
      const SourceTermView v = source_term_view(source_k_, x);
      std::optional<LocalSlot> r;
      switch (v.kind) {
        case TermKind::Iri:
          r = composite_source_find_iri(source_j_, v.text);
          break;
        case TermKind::Blank: {
          auto scope = scopes_k_.find(v.scope);
          if (scope == scopes_k_.end()) missing_key();
          auto local = inverse_j_.find(scope->second);
          if (local != inverse_j_.end()) {
            r = composite_source_find_blank(source_j_, v.text, local->second);
          }
          break;
        }
        case TermKind::Literal: {
          const std::string* rewritten =
              source_k_.overrides ? source_k_.overrides->find(x) : nullptr;
          const SourceTermView dt = source_term_view(source_k_, v.datatype);
          if (dt.kind != TermKind::Iri) {
            base::throw_internal_failure(
                "internal error: entered unreachable code: native literal datatype is IRI");
          }
          r = composite_source_find_literal(source_j_,
                                            rewritten ? std::string_view(*rewritten) : v.text,
                                            dt.text, v.language, v.direction);
          break;
        }
        case TermKind::Triple:
          work.push_back({x, true});
          work.push_back({v.o, false});
          work.push_back({v.p, false});
          work.push_back({v.s, false});
          continue;
      }
      const LocalSlot result = r.value_or(kNone);
      memo_.insert_or_assign(x, result);
      results.push_back(result);
    }
    if (results.empty())
      base::throw_internal_failure("the term's own answer is the last one found");
    const LocalSlot answer = results.back();
    if (!answer.is_bound()) return std::nullopt;
    return answer;
  }

 private:
  const CompositeSource& source_k_;
  const CompositeSource& source_j_;
  const ScopeMap& scopes_k_;
  std::map<uint32_t, uint32_t> inverse_j_;
  hash::FlatHashMap<LocalSlot, LocalSlot> memo_;
};

}  // namespace

[[nodiscard]] std::expected<uint64_t, lex::RdfDiagnostic> composite_import_source_terms(
    std::span<const CompositeSource> sources, std::span<const ScopeMap> scope_maps,
    LocalToCompositeMaps& local_to_composite, CompositeToLocalMaps& composite_to_local,
    uint64_t& map_bytes) {
  const uint64_t n = sources.size();
  if (n == 0) base::throw_internal_failure("a term import needs the source it imports");
  if (n > 0x100000000ull) {
    return std::unexpected(
        dataset_error_diagnostic("view-source-count", "source count exceeds u32"));
  }
  const size_t k = n - 1;
  if (scope_maps.size() < n || local_to_composite.size() != k || composite_to_local.size() != k) {
    base::throw_internal_failure(
        "a term import gets one scope map and one pair of id maps for "
        "every earlier source");
  }
  const CompositeSource& source = sources[k];
  if (k == 0) {
    // Source 0 is the identity: it mints every one of its terms and needs no map.
    SourceHandleCursor cursor(source);
    uint64_t minted = 0;
    while (cursor.next()) ++minted;
    local_to_composite.push_back(std::make_shared<const LocalToCompositeMap>());
    composite_to_local.push_back(std::make_shared<const CompositeToLocalMap>());
    return minted;
  }

  auto l = std::make_shared<LocalToCompositeMap>();
  {
    SourceHandleCursor cursor(source);
    if (source.kind() != SourceKind::Layered) l->reserve(cursor.total());
    while (std::optional<LocalSlot> t = cursor.next()) {
      l->insert_or_assign(*t, CompositeHandle{t->origin, t->id, static_cast<uint32_t>(k)});
    }
  }
  for (size_t j = 0; j < k; ++j) {
    CounterpartFinder finder(sources, scope_maps, k, j);
    SourceHandleCursor cursor(source);
    while (std::optional<LocalSlot> t = cursor.next()) {
      auto entry = l->find(*t);
      if (entry == l->end()) missing_key();
      if (entry->second.b != k) continue;  // bound to an earlier source already
      std::optional<LocalSlot> u = finder.find(*t);
      if (!u) continue;
      const CompositeHandle c = j == 0
                                    ? CompositeHandle{u->origin, u->id, 0}
                                    : composite_global_id_of_source_pair(local_to_composite, j, *u);
      // The finder inserted nothing into `l`, so `entry` is still valid.
      entry->second = c;
    }
  }
  auto g = std::make_shared<CompositeToLocalMap>();
  g->reserve(l->size());
  uint64_t minted = 0;
  for (const auto& [t, c] : *l) {
    g->insert_or_assign(c, t);
    if (c.b == k) ++minted;
  }
  map_bytes = saturating_add(map_bytes, saturating_mul(40, l->size()));
  local_to_composite.push_back(std::move(l));
  composite_to_local.push_back(std::move(g));
  return minted;
}

}  // namespace korvan::rdf_core
