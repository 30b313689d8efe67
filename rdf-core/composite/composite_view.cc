#include "rdf-core/composite/composite_view.h"

#include <algorithm>
#include <string>
#include <utility>

#include "hash/fixed_hash.h"
#include "base/internal_failure.h"
#include "rdf-core/composite/composite_ids.h"

namespace korvan::rdf_core {
namespace {

[[noreturn]] void missing_key() { base::throw_internal_failure("no entry found for key"); }

const CompositeSource& source_at(const CompositeView& view, size_t k) {
  if (k >= view.sources.size()) {
    base::throw_internal_failure("composite source index " + std::to_string(k) +
                                 " is beyond the view's " + std::to_string(view.sources.size()) +
                                 " sources");
  }
  return view.sources[k];
}

}  // namespace

// ---- LiteralOverrides ----

uint64_t literal_override_text_hash(std::string_view text) {
  hash::FixedHasher h = hash::placement_hasher();
  h.write_text(text);
  return h.finish();
}

const std::string* LiteralOverrides::find(LocalSlot term) const {
  if (by_term.empty()) return nullptr;
  auto it = by_term.find(term);
  return it == by_term.end() ? nullptr : &it->second;
}

const std::vector<LocalSlot>* LiteralOverrides::candidates(std::string_view text) const {
  if (by_text.empty()) return nullptr;
  auto it = by_text.find(literal_override_text_hash(text));
  return it == by_text.end() ? nullptr : &it->second;
}

void LiteralOverrides::set(LocalSlot term, std::string text) {
  by_term.insert_or_assign(term, std::move(text));
}

void LiteralOverrides::index_texts() {
  by_text.clear();
  for (const auto& [term, text] : by_term)
    by_text[literal_override_text_hash(text)].push_back(term);
  // Slot order of the first table is deterministic but arbitrary; keep candidates ordered.
  for (auto& [hash, terms] : by_text) std::sort(terms.begin(), terms.end());
}

// ---- CompositeSource ----

const std::shared_ptr<const RdfDataset>* CompositeSource::dataset_ptr() const {
  return std::get_if<0>(&payload);
}
const std::shared_ptr<const DeltaView>* CompositeSource::delta_view_ptr() const {
  return std::get_if<1>(&payload);
}
const std::shared_ptr<const SelectedSubset>* CompositeSource::selected_ptr() const {
  return std::get_if<2>(&payload);
}

const RdfDataset& CompositeSource::dataset() const {
  const auto* p = dataset_ptr();
  if (p == nullptr || *p == nullptr) {
    base::throw_internal_failure("a native source holds a frozen dataset");
  }
  return **p;
}
const DeltaView& CompositeSource::delta_view() const {
  const auto* p = delta_view_ptr();
  if (p == nullptr || *p == nullptr) {
    base::throw_internal_failure("a layered source holds a delta view");
  }
  return **p;
}
const SelectedSubset& CompositeSource::selected() const {
  const auto* p = selected_ptr();
  if (p == nullptr || *p == nullptr || (*p)->inner == nullptr) {
    base::throw_internal_failure("a selected source holds a selection of a view");
  }
  return **p;
}

// ---- Term readers ----

SourceTermView source_term_view(const CompositeSource& source, LocalSlot term) {
  switch (source.kind()) {
    case SourceKind::Frozen: {
      if (term.origin != LocalSlot::kOwn) {
        base::throw_internal_failure("native source requires a native handle");
      }
      const TermView v = term_table_get(source.dataset().terms(), term.id);
      SourceTermView t;
      t.kind = v.kind;
      t.text = v.text;
      t.scope = v.scope;
      t.language = v.language;
      t.direction = v.direction;
      if (v.kind == TermKind::Literal) t.datatype = {LocalSlot::kOwn, v.datatype};
      if (v.kind == TermKind::Triple) {
        t.s = {LocalSlot::kOwn, v.s};
        t.p = {LocalSlot::kOwn, v.p};
        t.o = {LocalSlot::kOwn, v.o};
      }
      return t;
    }
    case SourceKind::Layered:
      if (term.origin != LocalSlot::kOwn && term.origin != LocalSlot::kDelta) {
        base::throw_internal_failure("a layered source's handle is native or delta");
      }
      return delta_view_term_by_ref(source.delta_view(), term);
    case SourceKind::Selection:
      break;
  }
  const SelectedSubset& sel = source.selected();
  if (term.origin != LocalSlot::kOwn || term.id == 0 || term.id > sel.handles.size() ||
      sel.handles[term.id - 1].kind == kNoHandle) {
    base::throw_internal_failure("selected source requires one of its own handles");
  }
  const CompositeTermView inner = composite_term_view(*sel.inner, sel.handles[term.id - 1]);
  SourceTermView t;
  t.kind = inner.kind;
  t.text = inner.text;
  t.scope = inner.scope;
  t.language = inner.language;
  t.direction = inner.direction;
  auto project = [&](CompositeHandle h) {
    return LocalSlot{LocalSlot::kOwn, composite_projected_handle_id(sel, h)};
  };
  if (inner.kind == TermKind::Literal) t.datatype = project(inner.datatype);
  if (inner.kind == TermKind::Triple) {
    t.s = project(inner.s);
    t.p = project(inner.p);
    t.o = project(inner.o);
  }
  return t;
}

CompositeTermView composite_term_view(const CompositeView& view, CompositeHandle id) {
  const size_t k = id.b;
  const CompositeSource& source = source_at(view, k);
  const LocalSlot local{id.kind, id.a};
  const SourceTermView v = source_term_view(source, local);
  CompositeTermView t;
  t.kind = v.kind;
  t.text = v.text;
  t.language = v.language;
  t.direction = v.direction;
  switch (v.kind) {
    case TermKind::Iri:
      break;
    case TermKind::Blank: {
      if (k >= view.scope_maps.size()) missing_key();
      const ScopeMap& scopes = view.scope_maps[k];
      auto it = scopes.find(v.scope);
      if (it == scopes.end()) missing_key();
      t.scope = it->second;
      break;
    }
    case TermKind::Literal:
      if (const std::string* rewritten =
              source.overrides ? source.overrides->find(local) : nullptr) {
        t.text = *rewritten;
      }
      t.datatype = composite_global_id_of_source_pair(view, k, v.datatype);
      break;
    case TermKind::Triple:
      t.s = composite_global_id_of_source_pair(view, k, v.s);
      t.p = composite_global_id_of_source_pair(view, k, v.p);
      t.o = composite_global_id_of_source_pair(view, k, v.o);
      break;
  }
  return t;
}

// ---- Owned values ----

namespace {

// Whether `id` names a term of its source, so that the readers can be asked without tripping
// their invariants.
bool id_names_term(const CompositeView& view, CompositeHandle id) {
  if (id.b >= view.sources.size() || id.b >= view.scope_maps.size() || id.a == 0) return false;
  const CompositeSource& source = view.sources[id.b];
  switch (source.kind()) {
    case SourceKind::Frozen:
      return id.kind == LocalSlot::kOwn && id.a <= source.dataset().term_count();
    case SourceKind::Layered: {
      const DeltaView& d = source.delta_view();
      if (id.kind == LocalSlot::kOwn) return id.a <= d.base->term_count();
      if (id.kind != LocalSlot::kDelta || id.a > d.delta->term_count()) return false;
      // A delta id names a view term only when the base lacks it.
      return (*d.term_refs)[id.a - 1].origin == LocalSlot::kDelta;
    }
    case SourceKind::Selection: {
      const SelectedSubset& sel = source.selected();
      return id.kind == LocalSlot::kOwn && id.a <= sel.handles.size() &&
             sel.handles[id.a - 1].kind != kNoHandle;
    }
  }
  return false;
}

}  // namespace

CompositeIdValue composite_id_value(const CompositeView& view, CompositeHandle id) {
  CompositeIdValue value;
  if (!id_names_term(view, id)) return value;
  const CompositeTermView t = composite_term_view(view, id);
  switch (t.kind) {
    case TermKind::Iri:
      value.leaf = RdfTerm::iri(std::string(t.text));
      break;
    case TermKind::Blank:
      value.leaf = RdfTerm::blank(std::string(t.text), t.scope);
      break;
    case TermKind::Literal: {
      const CompositeTermView dt = composite_term_view(view, t.datatype);
      if (dt.kind != TermKind::Iri) {
        base::throw_internal_failure("every literal of a composite view has an IRI datatype");
      }
      std::optional<std::string> language;
      if (t.language) language = std::string(*t.language);
      value.leaf = RdfTerm::literal(std::string(t.text), std::string(dt.text), std::move(language),
                                    t.direction);
      break;
    }
    case TermKind::Triple:
      value.kind = CompositeIdValue::Kind::Triple;
      value.s = t.s;
      value.p = t.p;
      value.o = t.o;
      return value;
  }
  value.kind = CompositeIdValue::Kind::Leaf;
  return value;
}

std::optional<RdfTerm> composite_id_term(const CompositeView& view, CompositeHandle id) {
  // Enter steps push a frame per triple term; exit steps pop three finished parts.
  struct Frame {
    CompositeHandle id;
    bool assemble;
  };
  std::vector<Frame> work{{id, false}};
  std::vector<RdfTerm> done;
  while (!work.empty()) {
    const Frame f = work.back();
    work.pop_back();
    if (f.assemble) {
      if (done.size() < 3) base::throw_internal_failure("a triple's subject is folded");
      RdfTerm o = std::move(done.back());
      done.pop_back();
      RdfTerm p = std::move(done.back());
      done.pop_back();
      RdfTerm s = std::move(done.back());
      done.pop_back();
      done.push_back(RdfTerm::triple(std::move(s), std::move(p), std::move(o)));
      continue;
    }
    CompositeIdValue v = composite_id_value(view, f.id);
    switch (v.kind) {
      case CompositeIdValue::Kind::None:
        return std::nullopt;
      case CompositeIdValue::Kind::Leaf:
        done.push_back(std::move(v.leaf));
        break;
      case CompositeIdValue::Kind::Triple:
        work.push_back({f.id, true});
        work.push_back({v.o, false});
        work.push_back({v.p, false});
        work.push_back({v.s, false});
        break;
    }
  }
  if (done.size() != 1) base::throw_internal_failure("the root's answer is the last one assembled");
  return std::move(done.back());
}

}  // namespace korvan::rdf_core
