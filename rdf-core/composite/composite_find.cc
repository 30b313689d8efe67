#include "rdf-core/composite/composite_find.h"

#include <string>
#include <utility>
#include <vector>

#include "base/internal_failure.h"
#include "rdf-core/composite/composite_ids.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core {
namespace {

std::optional<LocalSlot> native(TermId id) {
  if (id == kNoTerm) return std::nullopt;
  return LocalSlot{LocalSlot::kOwn, id};
}

// The view's slot of delta-dataset term `x`: its pair-table entry.
LocalSlot delta_pair(const DeltaView& view, TermId x) {
  if (x == kNoTerm || view.term_refs == nullptr || x > view.term_refs->size()) {
    base::throw_internal_failure("a delta-dataset id lies inside the delta's pair table");
  }
  return (*view.term_refs)[x - 1];
}

// Base first, then delta: `lookup` finds the term in one term table.
template <typename Lookup>
std::optional<LocalSlot> base_then_delta(const DeltaView& view, Lookup&& lookup) {
  if (TermId id = lookup(view.base->terms())) return LocalSlot{LocalSlot::kOwn, id};
  if (TermId x = lookup(view.delta->terms())) return delta_pair(view, x);
  return std::nullopt;
}

// The smallest local scope of `scopes` that maps to composite scope `c`.
std::optional<uint32_t> local_scope_of(const ScopeMap& scopes, uint32_t c) {
  for (const auto& [local, composite] : scopes) {
    if (composite == c) return local;
  }
  return std::nullopt;
}

std::string_view effective_form(const CompositeSource& source, LocalSlot term,
                                std::string_view stored) {
  const std::string* rewritten = source.overrides ? source.overrides->find(term) : nullptr;
  return rewritten ? std::string_view(*rewritten) : stored;
}

}  // namespace

std::optional<LocalSlot> composite_source_find_iri(const CompositeSource& source,
                                                   std::string_view iri) {
  switch (source.kind()) {
    case SourceKind::Frozen:
      return native(rdf_dataset_find_iri(source.dataset().terms(), iri));
    case SourceKind::Layered:
      return base_then_delta(source.delta_view(),
                             [&](const TermTable& t) { return rdf_dataset_find_iri(t, iri); });
    case SourceKind::Selection:
      break;
  }
  return selected_source_find_term(source.selected(), RdfTerm::iri(std::string(iri)));
}

std::optional<LocalSlot> composite_source_find_blank(const CompositeSource& source,
                                                     std::string_view label, uint32_t scope) {
  switch (source.kind()) {
    case SourceKind::Frozen:
      return native(rdf_dataset_find_blank(source.dataset().terms(), label, scope));
    case SourceKind::Layered:
      return base_then_delta(source.delta_view(), [&](const TermTable& t) {
        return rdf_dataset_find_blank(t, label, scope);
      });
    case SourceKind::Selection:
      break;
  }
  return selected_source_find_term(source.selected(), RdfTerm::blank(std::string(label), scope));
}

std::optional<LocalSlot> composite_source_find_literal(const CompositeSource& source,
                                                       std::string_view lexical_form,
                                                       std::string_view datatype,
                                                       std::optional<std::string_view> language,
                                                       std::optional<BaseDirection> direction) {
  std::optional<LocalSlot> stored;
  switch (source.kind()) {
    case SourceKind::Frozen:
      stored = native(rdf_dataset_find_literal(source.dataset().terms(), lexical_form, datatype,
                                               language, direction));
      break;
    case SourceKind::Layered:
      stored = base_then_delta(source.delta_view(), [&](const TermTable& t) {
        return rdf_dataset_find_literal(t, lexical_form, datatype, language, direction);
      });
      break;
    case SourceKind::Selection: {
      std::optional<std::string> lang;
      if (language) lang = std::string(*language);
      stored = selected_source_find_term(
          source.selected(), RdfTerm::literal(std::string(lexical_form), std::string(datatype),
                                              std::move(lang), direction));
      break;
    }
  }
  const LiteralOverrides* overrides = source.overrides.get();
  if (overrides == nullptr || overrides->empty()) return stored;
  // A literal whose text the view rewrote is found by its rewritten form only.
  if (stored && overrides->find(*stored) == nullptr) return stored;
  const std::vector<LocalSlot>* candidates = overrides->candidates(lexical_form);
  if (candidates == nullptr) return std::nullopt;
  for (const LocalSlot c : *candidates) {
    const SourceTermView v = source_term_view(source, c);
    if (v.kind != TermKind::Literal) {
      base::throw_internal_failure(
          "internal error: entered unreachable code: rebound entry is a literal");
    }
    if (effective_form(source, c, v.text) != lexical_form) continue;
    if (v.language.has_value() != language.has_value()) continue;
    if (language && *v.language != *language) continue;
    if (v.direction != direction) continue;
    const SourceTermView dt = source_term_view(source, v.datatype);
    if (dt.kind != TermKind::Iri || dt.text != datatype) continue;
    return c;
  }
  return std::nullopt;
}

std::optional<LocalSlot> composite_source_find_triple_term(const CompositeSource& source,
                                                           LocalSlot s, LocalSlot p, LocalSlot o) {
  auto all_native = [&] {
    return s.origin == LocalSlot::kOwn && p.origin == LocalSlot::kOwn &&
           o.origin == LocalSlot::kOwn && s.id != 0 && p.id != 0 && o.id != 0;
  };
  switch (source.kind()) {
    case SourceKind::Frozen:
      if (!all_native()) return std::nullopt;
      return native(rdf_dataset_find_triple_term(source.dataset().terms(), s.id, p.id, o.id));
    case SourceKind::Layered: {
      const DeltaView& d = source.delta_view();
      if (all_native()) {
        if (TermId id = rdf_dataset_find_triple_term(d.base->terms(), s.id, p.id, o.id)) {
          return LocalSlot{LocalSlot::kOwn, id};
        }
      }
      auto to_delta = [&](LocalSlot slot) -> TermId {
        if (slot.origin == LocalSlot::kDelta) return slot.id;
        if (slot.origin != LocalSlot::kOwn || d.base_to_delta == nullptr ||
            d.base_to_delta->empty()) {
          return kNoTerm;
        }
        auto it = d.base_to_delta->find(slot.id);
        return it == d.base_to_delta->end() ? kNoTerm : it->second;
      };
      const TermId ds = to_delta(s), dp = to_delta(p), dobj = to_delta(o);
      if (ds == kNoTerm || dp == kNoTerm || dobj == kNoTerm) return std::nullopt;
      if (TermId x = rdf_dataset_find_triple_term(d.delta->terms(), ds, dp, dobj)) {
        return delta_pair(d, x);
      }
      return std::nullopt;
    }
    case SourceKind::Selection:
      break;
  }
  const SelectedSubset& sel = source.selected();
  std::optional<RdfTerm> vs = selected_source_term_value(sel, s);
  std::optional<RdfTerm> vp = selected_source_term_value(sel, p);
  std::optional<RdfTerm> vo = selected_source_term_value(sel, o);
  if (!vs || !vp || !vo) return std::nullopt;
  return selected_source_find_term(sel,
                                   RdfTerm::triple(std::move(*vs), std::move(*vp), std::move(*vo)));
}

std::optional<LocalSlot> composite_source_find_leaf(const RdfTerm& term,
                                                    const CompositeSource& source,
                                                    const CompositeView& view, size_t k) {
  switch (term.kind()) {
    case TermKind::Iri:
      return composite_source_find_iri(source, term.as_iri().text);
    case TermKind::Blank: {
      if (k >= view.scope_maps.size()) {
        base::throw_internal_failure("a source index lies inside the view's scope maps");
      }
      const RdfBlank& b = term.as_blank();
      std::optional<uint32_t> local = local_scope_of(view.scope_maps[k], b.scope);
      if (!local) return std::nullopt;
      return composite_source_find_blank(source, b.label, *local);
    }
    case TermKind::Literal: {
      const RdfLiteral& l = term.as_literal();
      std::optional<std::string_view> language;
      if (l.language) language = *l.language;
      return composite_source_find_literal(source, l.lexical_form, l.datatype, language,
                                           l.direction);
    }
    case TermKind::Triple:
      break;
  }
  base::throw_internal_failure(
      "internal error: entered unreachable code: a triple term is assembled from its components");
}

std::optional<LocalSlot> composite_source_find_term(const RdfTerm& term,
                                                    const CompositeSource& source,
                                                    const CompositeView& view, size_t k) {
  if (!term.is_triple()) return composite_source_find_leaf(term, source, view, k);
  struct Item {
    const RdfTerm* term;
    bool assemble;
  };
  std::vector<Item> work{{&term, false}};
  std::vector<LocalSlot> found;
  auto pop = [&](const char* message) {
    if (found.empty()) base::throw_internal_failure(message);
    LocalSlot r = found.back();
    found.pop_back();
    return r;
  };
  while (!work.empty()) {
    const Item item = work.back();
    work.pop_back();
    if (item.assemble) {
      const LocalSlot o = pop("a triple's object is folded");
      const LocalSlot p = pop("a triple's predicate is folded");
      const LocalSlot s = pop("a triple's subject is folded");
      std::optional<LocalSlot> r = composite_source_find_triple_term(source, s, p, o);
      if (!r) return std::nullopt;
      found.push_back(*r);
      continue;
    }
    if (!item.term->is_triple()) {
      std::optional<LocalSlot> r = composite_source_find_leaf(*item.term, source, view, k);
      if (!r) return std::nullopt;
      found.push_back(*r);
      continue;
    }
    const RdfTriple& t = item.term->as_triple();
    if (!t.s || !t.p || !t.o) {
      base::throw_internal_failure("a nested box is emptied only while it is dropped");
    }
    work.push_back({item.term, true});
    work.push_back({t.o.get(), false});
    work.push_back({t.p.get(), false});
    work.push_back({t.s.get(), false});
  }
  if (found.size() != 1)
    base::throw_internal_failure("the root's answer is the last one assembled");
  return found.back();
}

std::optional<LocalSlot> selected_source_find_term(const SelectedSubset& selection,
                                                   const RdfTerm& term) {
  const CompositeView& inner = *selection.inner;
  for (size_t i = 0; i < inner.sources.size(); ++i) {
    std::optional<LocalSlot> u = composite_source_find_term(term, inner.sources[i], inner, i);
    if (!u) continue;
    const CompositeHandle c = composite_global_id_of_source_pair(inner, i, *u);
    if (selection.projection.empty()) return std::nullopt;
    auto it = selection.projection.find(c);
    if (it == selection.projection.end()) return std::nullopt;
    return LocalSlot{LocalSlot::kOwn, it->second};
  }
  return std::nullopt;
}

std::optional<RdfTerm> selected_source_term_value(const SelectedSubset& selection, LocalSlot term) {
  if (term.origin != LocalSlot::kOwn || term.id == 0 || term.id > selection.handles.size()) {
    return std::nullopt;
  }
  std::optional<RdfTerm> value =
      composite_id_term(*selection.inner, selection.handles[term.id - 1]);
  if (!value) base::throw_internal_failure("an id the view minted resolves to a value");
  return value;
}

}  // namespace korvan::rdf_core
