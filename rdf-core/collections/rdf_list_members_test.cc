#include "rdf-core/collections/rdf_list_members.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/testing/fixtures.h"

namespace korvan::rdf_core {
namespace {

using testing::iri;
using testing::lit;

const std::string kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
RdfTerm rdf(const std::string& local) { return RdfTerm::iri(kRdf + local); }

// A state holding the given statements, and its view.
struct Lists {
  explicit Lists(const std::vector<OwnedQuad>& quads) {
    for (const OwnedQuad& q : quads) state.insert_quad(q).value();
    view = *delta_view_build(state, kDefaultViewRetentionLimits);
    ctx.view = &view;
  }
  std::string ref(const RdfTerm& t) const {
    return view_term_ref_debug(delta_view_lookup_term(view, t));
  }
  MutableDatasetState state;
  DeltaView view;
  RdfListContext ctx;
};

OwnedQuad q(RdfTerm s, RdfTerm p, RdfTerm o, std::optional<RdfTerm> g = std::nullopt) {
  return {std::move(s), std::move(p), std::move(o), std::move(g)};
}

// Cells c0 .. c{n-1} holding "m0" .. ; the last rest is `end`.
std::vector<OwnedQuad> chain(int n, const RdfTerm& end) {
  std::vector<OwnedQuad> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(q(iri("c" + std::to_string(i)), rdf("first"), lit("m" + std::to_string(i))));
    out.push_back(q(iri("c" + std::to_string(i)), rdf("rest"),
                    i + 1 < n ? iri("c" + std::to_string(i + 1)) : rdf_term_clone(end)));
  }
  return out;
}

std::vector<RdfTerm> members(int n) {
  std::vector<RdfTerm> out;
  for (int i = 0; i < n; ++i) out.push_back(lit("m" + std::to_string(i)));
  return out;
}

TEST(RdfListMembersTest, WellFormedListsAndNonLists) {
  Lists l(chain(100, rdf("nil")));
  EXPECT_EQ(*rdf_list_members(l.ctx, rdf("nil")).value(), std::vector<RdfTerm>{});
  EXPECT_EQ(*rdf_list_members(l.ctx, iri("c0")).value(), members(100));
  EXPECT_EQ(*rdf_list_members(l.ctx, iri("c98")).value(),
            (std::vector<RdfTerm>{lit("m98"), lit("m99")}));
  // A member is not a cell; a term the view lacks is not either.
  EXPECT_FALSE(rdf_list_members(l.ctx, lit("m3")).value());
  EXPECT_FALSE(rdf_list_members(l.ctx, iri("unknown")).value());
}

TEST(RdfListMembersTest, DefectsAreReportedWithTheCellAndCount) {
  struct Case {
    std::vector<OwnedQuad> extra;
    RdfTerm end;
    std::string reason;
    std::string at;  // local name of the cell
    int count;
  };
  std::vector<Case> cases;
  cases.push_back({{}, iri("c0"), "its rdf:rest chain returns to a cell already walked", "c0", 3});
  cases.push_back({{}, iri("c1"), "its rdf:rest chain returns to a cell already walked", "c1", 3});
  cases.push_back(
      {{}, iri("dangling"), "a cell on its rdf:rest chain has no rdf:first", "dangling", 3});
  cases.push_back({{}, rdf("nil"), "a cell has more than one rdf:first", "c1", 1});
  cases.back().extra.push_back(q(iri("c1"), rdf("first"), lit("other")));
  cases.push_back({{}, rdf("nil"), "a cell has more than one rdf:rest", "c2", 3});
  cases.back().extra.push_back(q(iri("c2"), rdf("rest"), iri("c0")));
  cases.push_back({{}, rdf("nil"), "rdf:nil carries an rdf:first or rdf:rest", "nil", 3});
  cases.back().extra.push_back(q(rdf("nil"), rdf("first"), lit("x")));
  for (Case& c : cases) {
    std::vector<OwnedQuad> quads = chain(3, c.end);
    for (OwnedQuad& e : c.extra) quads.push_back(std::move(e));
    Lists l(quads);
    auto got = rdf_list_members(l.ctx, iri("c0"));
    ASSERT_FALSE(got) << c.reason;
    const RdfTerm at = c.at == "nil" ? rdf("nil") : iri(c.at);
    EXPECT_EQ(got.error(),
              (RdfListError{RdfListError::Kind::Data,
                            "malformed rdf:List: " + c.reason + " (at " + l.ref(at) + ", after " +
                                std::to_string(c.count) + " member(s))"}));
  }

  // A cell without rdf:rest; its member counts.
  std::vector<OwnedQuad> quads = chain(2, rdf("nil"));
  quads.push_back(q(iri("h"), rdf("first"), lit("mh")));
  Lists l(quads);
  EXPECT_EQ(
      rdf_list_members(l.ctx, iri("h")).error().message,
      "malformed rdf:List: a cell has no rdf:rest (at " + l.ref(iri("h")) + ", after 1 member(s))");
}

TEST(RdfListMembersTest, EqualValuesInSeveralGraphsCountOnce) {
  std::vector<OwnedQuad> quads = chain(2, rdf("nil"));
  quads.push_back(q(iri("c0"), rdf("first"), lit("m0"), iri("g")));
  Lists l(quads);
  EXPECT_EQ(*rdf_list_members(l.ctx, iri("c0")).value(), members(2));
  // Only the named graph: its cell has no rest.
  l.ctx.graph = delta_view_lookup_term(l.view, iri("g"));
  EXPECT_EQ(rdf_list_members(l.ctx, iri("c0")).error().message,
            "malformed rdf:List: a cell has no rdf:rest (at " + l.ref(iri("c0")) +
                ", after 1 member(s))");
  // A merge of graphs given as a list.
  const std::vector<LocalSlot> graphs{delta_view_lookup_term(l.view, iri("g"))};
  l.ctx.graph = LocalSlot::default_graph_only();
  l.ctx.graphs = graphs;
  EXPECT_EQ(rdf_list_members(l.ctx, iri("c0")).error().kind, RdfListError::Kind::Data);
}

TEST(RdfListMembersTest, ContextTriplesCarryListsTheViewLacks) {
  Lists l(chain(1, rdf("nil")));
  std::vector<ContextTriple> triples;
  auto add = [&](RdfTerm s, RdfTerm p, RdfTerm o) {
    triples.push_back({std::move(s), std::move(p), std::move(o)});
  };
  add(RdfTerm::blank("a"), rdf("first"), lit("x"));
  add(RdfTerm::blank("a"), rdf("rest"), RdfTerm::blank("b"));
  add(RdfTerm::blank("b"), rdf("first"), lit("y"));
  add(RdfTerm::blank("b"), rdf("first"), lit("y"));
  add(RdfTerm::blank("b"), rdf("rest"), rdf("nil"));
  add(RdfTerm::blank("loop"), rdf("first"), lit("z"));
  add(RdfTerm::blank("loop"), rdf("rest"), RdfTerm::blank("loop"));
  l.ctx.triples = triples;
  EXPECT_EQ(*rdf_list_members(l.ctx, RdfTerm::blank("a")).value(),
            (std::vector<RdfTerm>{lit("x"), lit("y")}));
  EXPECT_FALSE(rdf_list_members(l.ctx, RdfTerm::blank("none")).value());
  EXPECT_EQ(rdf_list_members(l.ctx, RdfTerm::blank("loop")).error().message,
            "malformed rdf:List: its rdf:rest chain returns to a cell already walked (at _:loop, "
            "after 1 member(s))");
}

TEST(RdfListMembersTest, DebugTextOfViewReferences) {
  EXPECT_EQ(view_term_ref_debug({0, 7}), "Base(TermId(7))");
  EXPECT_EQ(view_term_ref_debug({1, 12}), "Delta(TermId(12))");
  EXPECT_EQ(view_term_ref_debug({0, 7}, true), "Base(\n    TermId(\n        7,\n    ),\n)");
}

}  // namespace
}  // namespace korvan::rdf_core
