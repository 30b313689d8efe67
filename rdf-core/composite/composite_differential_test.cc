// Differential test of composite matches: random small views of frozen, layered and selection
// sources, every pattern shape in every layer, compared against the rows the sources plainly
// contain. Each source's rows are computed here from what was put into it (the stored tables of a
// frozen dataset; the base's statements with the removals and insertions of a mutable state
// applied, reifier bindings and annotations classed by the reifiers that remain); the view's
// rows are those of every source, placed, with each composite quad once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rdf-core/composite/composite_match.h"
#include "rdf-core/composite/testing/composite_scan_test_util.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/mutable/delta_view.h"
#include "rdf-core/mutable/mutable_dataset.h"

namespace korvan::rdf_core {
namespace {

using testing::test_iri;

constexpr int kLayers = 3;
const ScanLayer kLayerOf[kLayers] = {ScanLayer::Asserted, ScanLayer::ReifierBindings,
                                     ScanLayer::Annotations};

// A statement as owned terms; graph absent for the default graph.
struct Stmt {
  RdfTerm s, p, o;
  std::optional<RdfTerm> g;
};

// A term as a comparable key; blank nodes carry their scope.
std::string key_of(const RdfTerm& t) {
  switch (t.kind()) {
    case TermKind::Iri:
      return "<" + std::get<RdfIri>(t.value()).text + ">";
    case TermKind::Blank: {
      const RdfBlank& b = std::get<RdfBlank>(t.value());
      return "_:" + b.label + "@" + std::to_string(b.scope);
    }
    case TermKind::Literal: {
      const RdfLiteral& l = t.as_literal();
      return "\"" + l.lexical_form + "\"^^<" + l.datatype + ">@" + l.language.value_or("");
    }
    case TermKind::Triple: {
      const RdfTriple& tr = t.as_triple();
      return "<<" + key_of(tr.subject()) + " " + key_of(tr.predicate()) + " " +
             key_of(tr.object()) + ">>";
    }
    default:
      return "?";
  }
}

// A composite quad as four keys; "" is the default graph.
using RowKey = std::vector<std::string>;

RowKey row_key(const Stmt& st) {
  return {key_of(st.s), key_of(st.p), key_of(st.o), st.g ? key_of(*st.g) : std::string()};
}

// The rows of one source per layer, as owned statements in the source's own blank scopes.
using LayerRows = std::set<RowKey>;
struct SourceRows {
  LayerRows layer[kLayers];
};

RdfTerm iri(const std::string& local) { return RdfTerm::iri(test_iri(local)); }
RdfTerm reifies_iri() { return RdfTerm::iri(std::string(kRdfReifies)); }

class Gen {
 public:
  explicit Gen(uint32_t seed) : rng_(seed) {}
  uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
  bool coin(uint32_t percent) { return pick(100) < percent; }

  RdfTerm node() {
    switch (pick(7)) {
      case 6:
        return coin(50) ? RdfTerm::literal("v", "http://www.w3.org/2001/XMLSchema#string")
                        : RdfTerm::literal(
                              "v", "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString", "en");
      case 0:
        return RdfTerm::blank("x", 0);
      case 1:
        return RdfTerm::blank("y", 1);
      default:
        return iri(std::string(1, static_cast<char>('a' + pick(3))));
    }
  }
  RdfTerm subject() {
    RdfTerm t = node();
    while (t.is_literal()) t = node();
    return t;
  }
  RdfTerm pred() { return iri(coin(50) ? "p" : "q"); }
  std::optional<RdfTerm> graph() {
    const uint32_t k = pick(7);
    if (k < 2) return std::nullopt;
    if (k == 6) return RdfTerm::blank("x", 0);
    return iri(k < 4 ? "g1" : "g2");
  }
  RdfTerm triple() { return RdfTerm::triple(iri(coin(50) ? "a" : "b"), iri("p"), node()); }
  RdfTerm reifier() { return iri(coin(50) ? "r0" : "r1"); }

 private:
  std::mt19937 rng_;
};

// A frozen dataset with quads, reifier bindings and annotations of declared reifiers, and the
// statements it holds per layer (asserted, reifier bindings, annotations).
struct FrozenPart {
  std::shared_ptr<const RdfDataset> dataset;
  std::vector<Stmt> layer[kLayers];
};

// `reifier_subjects`: quads may have a reifier IRI as subject (kept as quads by a frozen
// dataset; not used for the base of a layered view, which classes such rows by its reifiers).
FrozenPart gen_frozen(Gen& gen, bool reifier_subjects) {
  RdfDatasetBuilder b;
  FrozenPart out;
  auto id = [&](const RdfTerm& t) { return dataset_builder_import_term(b, t); };
  auto gid = [&](const std::optional<RdfTerm>& g) { return g ? id(*g) : kNoTerm; };
  const uint32_t quads = gen.pick(6);
  for (uint32_t i = 0; i < quads; ++i) {
    Stmt st{reifier_subjects && gen.coin(20) ? gen.reifier() : gen.subject(), gen.pred(),
            gen.node(), gen.graph()};
    b.insert_quad(id(st.s), id(st.p), id(st.o), gid(st.g));
    out.layer[0].push_back(st);
  }
  const uint32_t reifiers = gen.pick(3);
  for (uint32_t i = 0; i < reifiers; ++i) {
    Stmt st{gen.reifier(), reifies_iri(), gen.triple(), gen.graph()};
    b.push_reifier_in_graph(id(st.s), id(st.o), gid(st.g));
    out.layer[1].push_back(st);
    if (gen.coin(60)) {
      Stmt an{st.s, iri("q"), gen.node(), st.g};
      b.insert_annotation(id(an.s), id(an.p), id(an.o), gid(an.g));
      out.layer[2].push_back(an);
    }
  }
  out.dataset = *dataset_builder_build(std::move(b));
  return out;
}

// A layered view over a random base with random removals and insertions, and its statements
// per layer: a binding row (rdf:reifies with a triple-term object) is a reifier binding; any
// other row is an annotation while its subject is a reifier in its graph, else a quad.
struct LayeredPart {
  std::shared_ptr<const DeltaView> view;
  std::vector<Stmt> layer[kLayers];
};

LayeredPart gen_layered(Gen& gen) {
  FrozenPart base = gen_frozen(gen, false);
  MutableDatasetState state(base.dataset);
  std::map<RowKey, Stmt> effective;
  for (const auto& layer : base.layer) {
    for (const Stmt& st : layer) effective.emplace(row_key(st), st);
  }
  const uint32_t ops = gen.pick(9);
  for (uint32_t i = 0; i < ops; ++i) {
    if (gen.coin(40) && !effective.empty()) {
      auto it = effective.begin();
      std::advance(it, gen.pick(static_cast<uint32_t>(effective.size())));
      const Stmt st = it->second;
      state.remove_quad(OwnedQuad{st.s, st.p, st.o, st.g});
      effective.erase(it);
      continue;
    }
    Stmt st;
    switch (gen.pick(3)) {
      case 0:  // a binding, for a reifier or for a subject of quads (promoting them)
        st = {gen.coin(60) ? gen.reifier() : iri("a"), reifies_iri(), gen.triple(), gen.graph()};
        break;
      case 1:  // a statement about a reifier: an annotation when it is one in that graph
        st = {gen.reifier(), iri("q"), gen.node(), gen.graph()};
        break;
      default:
        st = {gen.subject(), gen.pred(), gen.node(), gen.graph()};
        break;
    }
    EXPECT_TRUE(state.insert_quad(OwnedQuad{st.s, st.p, st.o, st.g}).has_value());
    effective.emplace(row_key(st), st);
  }
  LayeredPart out;
  std::set<std::pair<std::string, std::string>> reifier_in_graph;
  for (const auto& [key, st] : effective) {
    if (st.p == reifies_iri() && st.o.is_triple()) {
      out.layer[1].push_back(st);
      reifier_in_graph.emplace(key[0], key[3]);
    }
  }
  for (const auto& [key, st] : effective) {
    if (st.p == reifies_iri() && st.o.is_triple()) continue;
    out.layer[reifier_in_graph.contains({key[0], key[3]}) ? 2 : 0].push_back(st);
  }
  out.view =
      std::make_shared<const DeltaView>(*delta_view_build(state, kDefaultViewRetentionLimits));
  return out;
}

// A built view with the rows each of its sources contributes per layer, in composite form
// (blank scopes mapped to the view's, graphs placed).
struct ViewCase {
  std::shared_ptr<const CompositeView> view;
  std::vector<SourceRows> sources;
  std::string description;
};

RdfTerm rescope(const RdfTerm& t, const ScopeMap& scopes) {
  if (t.is_blank()) {
    const RdfBlank& b = std::get<RdfBlank>(t.value());
    auto it = scopes.find(b.scope);
    return RdfTerm::blank(b.label, it == scopes.end() ? b.scope : it->second);
  }
  if (t.is_triple()) {
    const RdfTriple& tr = t.as_triple();
    return RdfTerm::triple(rescope(tr.subject(), scopes), rescope(tr.predicate(), scopes),
                           rescope(tr.object(), scopes));
  }
  return t;
}

// A key with the scope of every blank node in it ("_:label@scope") mapped through `scopes`.
std::string rescope_key(const std::string& key, const ScopeMap& scopes) {
  std::string out;
  size_t i = 0;
  while (i < key.size()) {
    const size_t at = key.find('@', i);
    if (at == std::string::npos || key.rfind("_:", at) == std::string::npos) {
      out += key.substr(i);
      break;
    }
    out += key.substr(i, at + 1 - i);
    size_t end = at + 1;
    while (end < key.size() && std::isdigit(static_cast<unsigned char>(key[end]))) ++end;
    const uint32_t scope = static_cast<uint32_t>(std::stoul(key.substr(at + 1, end - at - 1)));
    auto it = scopes.find(scope);
    out += std::to_string(it == scopes.end() ? scope : it->second);
    i = end;
  }
  return out;
}

// The composite rows of a whole view: each source's rows in source order, every composite quad
// once, tagged with the first source that holds it.
std::map<RowKey, size_t> view_rows(const ViewCase& c, int layer) {
  std::map<RowKey, size_t> rows;
  for (size_t k = 0; k < c.sources.size(); ++k) {
    for (const RowKey& r : c.sources[k].layer[layer]) rows.emplace(r, k);
  }
  return rows;
}

ViewCase gen_view(Gen& gen, int depth) {
  ViewCase out;
  std::vector<CompositeSource> sources;
  // Owned statements per source and layer, before rescoping and placement.
  std::vector<std::array<std::vector<Stmt>, kLayers>> raw;
  const uint32_t count = 1 + gen.pick(3);
  for (uint32_t k = 0; k < count; ++k) {
    GraphPlacement placement;
    const uint32_t pl = gen.pick(10);
    if (pl >= 8)
      placement = GraphPlacement::default_graph();
    else if (pl == 7)
      placement = GraphPlacement::named(iri(gen.coin(50) ? "g1" : "g3"));
    const bool keep_scopes = gen.coin(50);
    std::array<std::vector<Stmt>, kLayers> rows;
    const uint32_t kind = depth > 1 ? gen.pick(2) : gen.pick(5);
    if (kind == 0) {
      FrozenPart f = gen_frozen(gen, true);
      sources.push_back(CompositeSource::frozen(f.dataset, placement, keep_scopes));
      for (int l = 0; l < kLayers; ++l) rows[l] = f.layer[l];
      out.description += "frozen ";
    } else if (kind == 1 || kind == 3) {
      LayeredPart d = gen_layered(gen);
      sources.push_back(CompositeSource::layered(d.view, placement, keep_scopes));
      for (int l = 0; l < kLayers; ++l) rows[l] = d.layer[l];
      out.description += "layered ";
    } else {
      ViewCase inner = gen_view(gen, depth + 1);
      std::vector<std::string> graphs;
      if (gen.coin(70)) graphs.push_back("g1");
      if (gen.coin(50)) graphs.push_back("g2");
      const std::string g1 = "<" + test_iri("g1") + ">";
      const std::string g2 = "<" + test_iri("g2") + ">";
      sources.push_back(CompositeSource::selection(testing::test_selection(inner.view, graphs),
                                                   placement, keep_scopes));
      // The selection holds the inner view's rows in the kept named graphs; its terms are the
      // inner view's, so rows are rebuilt from the inner keys below.
      std::array<std::vector<Stmt>, kLayers> none;
      raw.push_back(none);
      SourceRows sel;
      for (int l = 0; l < kLayers; ++l) {
        for (const auto& [r, k2] : view_rows(inner, l)) {
          const bool kept = (r[3] == g1 && std::count(graphs.begin(), graphs.end(), "g1")) ||
                            (r[3] == g2 && std::count(graphs.begin(), graphs.end(), "g2"));
          if (kept) sel.layer[l].insert(r);
        }
      }
      out.sources.push_back(sel);
      out.description += "selection(" + inner.description + ") ";
      continue;
    }
    raw.push_back(std::move(rows));
    out.sources.emplace_back();
  }
  constexpr ViewRetentionLimits kUnlimited{UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX,
                                           UINT64_MAX};
  CompositeViewResult built = composite_view_new(std::move(sources), kUnlimited);
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  out.view = *built;
  for (size_t k = 0; k < raw.size(); ++k) {
    const GraphPlacement& placement = out.view->sources[k].placement;
    const ScopeMap& scopes = out.view->scope_maps[k];
    const bool selection = out.view->sources[k].kind() == SourceKind::Selection;
    for (int l = 0; l < kLayers; ++l) {
      if (selection) {
        // Selection rows are keys of the inner view: its scopes mapped to this view's.
        LayerRows placed;
        for (RowKey r : out.sources[k].layer[l]) {
          for (std::string& part : r) part = rescope_key(part, scopes);
          if (placement.kind == GraphPlacement::Kind::Default) r[3] = "";
          if (placement.kind == GraphPlacement::Kind::Named) r[3] = key_of(placement.name);
          placed.insert(r);
        }
        out.sources[k].layer[l] = std::move(placed);
        continue;
      }
      for (const Stmt& st : raw[k][l]) {
        Stmt m{rescope(st.s, scopes), st.p, rescope(st.o, scopes),
               st.g ? std::optional<RdfTerm>(rescope(*st.g, scopes)) : std::nullopt};
        if (placement.kind == GraphPlacement::Kind::Default) m.g.reset();
        if (placement.kind == GraphPlacement::Kind::Named) m.g = placement.name;
        out.sources[k].layer[l].insert(row_key(m));
      }
    }
  }
  return out;
}

struct Observed {
  std::vector<RowKey> rows;
  std::vector<CompositeQuad> quads;
};

RowKey observed_key(const CompositeView& view, const CompositeQuad& q) {
  RowKey r;
  for (const CompositeHandle& h : {q.s, q.p, q.o}) {
    std::optional<RdfTerm> t = composite_id_term(view, h);
    r.push_back(t ? key_of(*t) : "<none>");
  }
  if (q.g.kind == CompositeHandle::kNone) {
    r.push_back("");
  } else {
    std::optional<RdfTerm> t = composite_id_term(view, q.g);
    r.push_back(t ? key_of(*t) : "<none>");
  }
  return r;
}

IndexPlan plan_for(const CompositePattern& p) {
  auto b = [](const CompositeHandle& h) { return h.kind != CompositeHandle::kNone; };
  return composite_view_index_plan((b(p.s) ? 1u : 0u) | (b(p.p) ? 2u : 0u) | (b(p.o) ? 4u : 0u) |
                                   (b(p.g) ? 8u : 0u));
}

std::string show(const RowKey& r) {
  return r[0] + " " + r[1] + " " + r[2] + " " + (r[3].empty() ? "-" : r[3]);
}

constexpr CompositeHandle kAny{CompositeHandle::kNone, 0, 0};
constexpr CompositeHandle kDefaultOnly{CompositeHandle::kDefaultOnly, 0, 0};

// Checks one pattern in one layer: the rows, their source order, skipping and size hints.
void check_pattern(const ViewCase& c, int layer, const CompositePattern& pattern,
                   const std::vector<std::optional<std::string>>& bound,
                   const std::string& context) {
  const std::map<RowKey, size_t> all = view_rows(c, layer);
  std::vector<RowKey> expected;
  for (const auto& [r, k] : all) {
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
      if (bound[i] && r[i] != *bound[i]) ok = false;
    }
    if (ok) expected.push_back(r);
  }
  CompositeCursor cursor(c.view, plan_for(pattern), pattern, kLayerOf[layer]);
  std::vector<RowKey> got;
  CompositeQuad q;
  size_t last_source = 0;
  while (true) {
    const CursorSizeHint hint = cursor.size_hint();
    if (!cursor.next(q)) break;
    const RowKey r = observed_key(*c.view, q);
    got.push_back(r);
    // Every later row still counts toward the hint taken before this one.
    if (hint.upper && got.size() <= expected.size()) {
      EXPECT_GE(*hint.upper, expected.size() - got.size() + 1) << context << " size hint";
    }
    auto it = all.find(r);
    if (it != all.end()) {
      EXPECT_GE(it->second, last_source) << context << " row " << show(r) << " out of order";
      last_source = std::max(last_source, it->second);
    }
    ASSERT_LT(got.size(), expected.size() + 64) << context << ": runaway cursor";
  }
  std::vector<RowKey> sorted = got;
  std::sort(sorted.begin(), sorted.end());
  if (sorted != expected) {
    std::string want, have;
    for (const RowKey& r : expected) want += "  " + show(r) + "\n";
    for (const RowKey& r : got) have += "  " + show(r) + "\n";
    ADD_FAILURE() << context << "\nexpected:\n" << want << "got:\n" << have;
    return;
  }
  // The planning bound counts every source's rows, so never fewer than the view yields.
  if (layer == 0) {
    EXPECT_GE(composite_pattern_cardinality(*c.view, pattern), got.size()) << context;
  }
  // Skipping n rows lands where n calls of next would.
  for (uint64_t n : {uint64_t{1}, uint64_t{2}, uint64_t{got.size()}, uint64_t{got.size() + 1}}) {
    CompositeCursor skip(c.view, plan_for(pattern), pattern, kLayerOf[layer]);
    const uint64_t left = skip.advance_by(n);
    EXPECT_EQ(left, n > got.size() ? n - got.size() : 0) << context << " advance_by " << n;
    if (n < got.size()) {
      ASSERT_TRUE(skip.next(q)) << context << " after advance_by " << n;
      EXPECT_EQ(observed_key(*c.view, q), got[n]) << context << " after advance_by " << n;
    } else {
      EXPECT_FALSE(skip.next(q)) << context << " after advance_by " << n;
    }
  }
  // The boxed cursor: one row read, then nth(n) is the row n places further on.
  if (got.empty()) return;
  for (uint64_t n : {uint64_t{0}, uint64_t{1}, uint64_t{got.size()}}) {
    CompositeQuadCursor boxed = CompositeQuadCursor::make(
        CompositeCursor(c.view, plan_for(pattern), pattern, kLayerOf[layer]));
    ASSERT_TRUE(boxed.next(q)) << context;
    const std::optional<CompositeQuad> row = boxed.nth(n);
    EXPECT_EQ(row.has_value(), 1 + n < got.size()) << context << " nth " << n << " after one row";
    if (row && 1 + n < got.size()) {
      EXPECT_EQ(observed_key(*c.view, *row), got[1 + n]) << context << " nth " << n;
    }
  }
}

TEST(CompositeDifferential, RandomViewsMatchTheirSourcesRows) {
  Gen gen(20261217);
  for (int round = 0; round < 500; ++round) {
    const ViewCase c = gen_view(gen, 0);
    // The handles of every term a row of the view carries, by key.
    std::map<std::string, CompositeHandle> handles;
    for (int l = 0; l < kLayers; ++l) {
      CompositeCursor cursor(c.view, plan_for({kAny, kAny, kAny, kAny}), {kAny, kAny, kAny, kAny},
                             kLayerOf[l]);
      CompositeQuad q;
      int guard = 0;
      while (cursor.next(q) && ++guard < 1000) {
        const RowKey r = observed_key(*c.view, q);
        handles.emplace(r[0], q.s);
        handles.emplace(r[1], q.p);
        handles.emplace(r[2], q.o);
        if (!r[3].empty()) handles.emplace(r[3], q.g);
      }
    }
    const std::string context = "round " + std::to_string(round) + " [" + c.description + "]";
    for (int l = 0; l < kLayers; ++l) {
      const std::map<RowKey, size_t> all = view_rows(c, l);
      std::vector<RowKey> rows;
      for (const auto& [r, k] : all) rows.push_back(r);
      for (unsigned mask = 0; mask < 8; ++mask) {
        for (int gkind = 0; gkind < 3; ++gkind) {
          // Bind the positions from a row of the view, or (sometimes) from any term.
          RowKey source_row;
          if (!rows.empty()) source_row = rows[gen.pick(static_cast<uint32_t>(rows.size()))];
          CompositePattern pattern{kAny, kAny, kAny, kAny};
          std::vector<std::optional<std::string>> bound(4);
          bool usable = true;
          CompositeHandle* slots[3] = {&pattern.s, &pattern.p, &pattern.o};
          for (int i = 0; i < 3; ++i) {
            if (!(mask & (1u << i))) continue;
            std::string k;
            if (!source_row.empty() && gen.coin(80)) {
              k = source_row[i];
            } else if (!handles.empty()) {
              auto it = handles.begin();
              std::advance(it, gen.pick(static_cast<uint32_t>(handles.size())));
              k = it->first;
            }
            auto h = handles.find(k);
            if (h == handles.end()) {
              usable = false;
              break;
            }
            *slots[i] = h->second;
            bound[i] = k;
          }
          if (!usable) continue;
          if (gkind == 1) {
            pattern.g = kDefaultOnly;
            bound[3] = "";
          } else if (gkind == 2) {
            std::string g = !source_row.empty() && !source_row[3].empty() && gen.coin(70)
                                ? source_row[3]
                                : "<" + test_iri(gen.coin(50) ? "g2" : "g3") + ">";
            auto h = handles.find(g);
            if (h == handles.end()) continue;
            pattern.g = h->second;
            bound[3] = g;
          }
          check_pattern(c, l, pattern, bound,
                        context + " layer " + std::to_string(l) + " mask " + std::to_string(mask) +
                            " graph " + std::to_string(gkind));
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

}  // namespace
}  // namespace korvan::rdf_core
