// Small composite views for the scan tests.
//
// `TestViewMaker` collects sources with their placements and builds the view.
// `test_selection` selects named graphs of a view: it projects every handle that the selected
// rows of all three layers reach (and the parts of triple terms and literal datatypes) to dense
// ids in order of first appearance.
#ifndef KORVAN_RDF_CORE_COMPOSITE_TESTING_COMPOSITE_SCAN_TEST_UTIL_H_
#define KORVAN_RDF_CORE_COMPOSITE_TESTING_COMPOSITE_SCAN_TEST_UTIL_H_

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "rdf-core/composite/composite_ids.h"
#include "rdf-core/composite/composite_match.h"
#include "rdf-core/composite/composite_view.h"
#include "rdf-core/composite/composite_view_build.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core::testing {

inline std::string test_iri(const std::string& local) { return "http://e.org/" + local; }

// A frozen dataset from (s, p, o, g) IRI locals ("" for the default graph).
struct TestQuad {
  std::string s, p, o, g;
};
inline std::shared_ptr<const RdfDataset> test_dataset(const std::vector<TestQuad>& quads) {
  RdfDatasetBuilder b;
  auto i = [&](const std::string& local) { return b.intern_iri(test_iri(local)); };
  for (const TestQuad& q : quads) b.insert_quad(i(q.s), i(q.p), i(q.o), q.g.empty() ? 0 : i(q.g));
  return *dataset_builder_build(std::move(b));
}

class TestViewMaker {
 public:
  // Adds a source; `placement` is nullopt to keep graphs, "" for the default graph, or the
  // local name of the IRI of a named graph.
  TestViewMaker& add(CompositeSource source, std::optional<std::string> placement = std::nullopt) {
    if (!placement) {
      source.placement = GraphPlacement::keep();
    } else if (placement->empty()) {
      source.placement = GraphPlacement::default_graph();
    } else {
      source.placement = GraphPlacement::named(RdfTerm::iri(test_iri(*placement)));
    }
    sources_.push_back(std::move(source));
    return *this;
  }
  TestViewMaker& frozen(const std::vector<TestQuad>& quads,
                        std::optional<std::string> placement = std::nullopt) {
    return add(CompositeSource::frozen(test_dataset(quads)), std::move(placement));
  }

  std::shared_ptr<const CompositeView> build() {
    // Deep nestings of selections retain much more than the readers' defaults allow.
    constexpr ViewRetentionLimits kUnlimited{UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX,
                                             UINT64_MAX};
    CompositeViewResult view = composite_view_new(sources_, kUnlimited);
    if (!view) throw std::runtime_error(view.error().message);
    return *view;
  }

 private:
  std::vector<CompositeSource> sources_;
};

// The composite id of IRI `local`: the first source holding it.
inline CompositeHandle test_handle(const CompositeView& view, const std::string& local) {
  for (size_t k = 0; k < view.sources.size(); ++k) {
    const CompositeSource& src = view.sources[k];
    LocalSlot slot = LocalSlot::unbound();
    if (src.kind() == SourceKind::Frozen) {
      const TermId id = rdf_dataset_find_iri(src.dataset().terms(), test_iri(local));
      if (id != kNoTerm) slot = {LocalSlot::kOwn, id};
    } else if (src.kind() == SourceKind::Layered) {
      slot = delta_view_lookup_term(src.delta_view(), RdfTerm::iri(test_iri(local)));
    } else {
      const SelectedSubset& sel = src.selected();
      const CompositeHandle inner = test_handle(*sel.inner, local);
      if (auto it = sel.projection.find(inner); it != sel.projection.end()) {
        slot = {LocalSlot::kOwn, it->second};
      }
    }
    if (slot.is_bound()) return composite_global_id_of_source_pair(view, k, slot);
  }
  return {CompositeHandle::kNone, 0, 0};
}

// A selection of `graphs` (IRI locals) of `inner`.
inline std::shared_ptr<const SelectedSubset> test_selection(
    std::shared_ptr<const CompositeView> inner, const std::vector<std::string>& graphs) {
  auto sel = std::make_shared<SelectedSubset>();
  sel->inner = inner;
  auto project = [&](const CompositeHandle& h) {
    if (sel->projection.contains(h)) return;
    sel->handles.push_back(h);
    sel->projection.try_emplace(h, static_cast<uint32_t>(sel->handles.size()));
  };
  for (const std::string& g : graphs) {
    const CompositeHandle h = test_handle(*inner, g);
    if (h.kind != CompositeHandle::kNone) sel->selected_graphs.insert(h);
  }
  std::vector<CompositeHandle> work;
  for (const CompositeHandle& g : sel->selected_graphs) {
    for (ScanLayer layer :
         {ScanLayer::Asserted, ScanLayer::ReifierBindings, ScanLayer::Annotations}) {
      CompositeCursor c(inner, composite_view_index_plan(8), CompositePattern{{}, {}, {}, g},
                        layer);
      CompositeQuad q;
      while (c.next(q)) {
        for (const CompositeHandle& h : {q.s, q.p, q.o, q.g}) work.push_back(h);
      }
    }
  }
  while (!work.empty()) {
    const CompositeHandle h = work.back();
    work.pop_back();
    if (sel->projection.contains(h)) continue;
    project(h);
    const CompositeTermView v = composite_term_view(*inner, h);
    if (v.kind == TermKind::Triple) {
      work.push_back(v.s);
      work.push_back(v.p);
      work.push_back(v.o);
    } else if (v.kind == TermKind::Literal) {
      work.push_back(v.datatype);
    }
  }
  return sel;
}

// A composite term as text: an IRI's local name, a triple term as <<s p o>>.
inline std::string test_text(const CompositeView& view, const CompositeHandle& h) {
  const CompositeTermView v = composite_term_view(view, h);
  if (v.kind == TermKind::Iri) {
    const std::string text(v.text);
    if (text == kRdfReifies) return "reifies";
    return text.rfind("http://e.org/", 0) == 0 ? text.substr(13) : text;
  }
  if (v.kind == TermKind::Triple) {
    return "<<" + test_text(view, v.s) + " " + test_text(view, v.p) + " " + test_text(view, v.o) +
           ">>";
  }
  return "?";
}

// A row as "s p o g" ("-" for the default graph).
inline std::string test_row(const CompositeView& view, const CompositeQuad& q) {
  return test_text(view, q.s) + " " + test_text(view, q.p) + " " + test_text(view, q.o) + " " +
         (q.g.kind == CompositeHandle::kNone ? std::string("-") : test_text(view, q.g));
}

// Every row of a cursor, as text.
template <typename Cursor>
std::vector<std::string> test_drain(const CompositeView& view, Cursor& c) {
  std::vector<std::string> out;
  CompositeQuad q;
  while (c.next(q)) out.push_back(test_row(view, q));
  return out;
}

}  // namespace korvan::rdf_core::testing

#endif  // KORVAN_RDF_CORE_COMPOSITE_TESTING_COMPOSITE_SCAN_TEST_UTIL_H_
