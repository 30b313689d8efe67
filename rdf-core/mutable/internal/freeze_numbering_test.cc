#include "rdf-core/mutable/internal/freeze_numbering.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace korvan::rdf_core::internal {
namespace {

// A state whose rows share subjects, objects, literal datatypes and graphs, with removed rows
// (subject 0 in the inserted slots) and, when asked, triple terms.
MutableDatasetState random_state(uint32_t seed, int quads, bool triples) {
  std::mt19937 rng(seed);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  auto iri = [&](const char* kind, uint32_t n) {
    return RdfTerm::iri(std::string("http://e.org/") + kind + std::to_string(pick(n)));
  };
  auto object = [&]() -> RdfTerm {
    switch (pick(triples ? 6 : 5)) {
      case 0:
        return iri("o", 40);
      case 1:
        return RdfTerm::blank("b" + std::to_string(pick(6)), pick(2));
      case 2:
        return RdfTerm::literal("v" + std::to_string(pick(30)),
                                "http://e.org/dt" + std::to_string(pick(3)));
      case 3:
        return RdfTerm::literal("w" + std::to_string(pick(30)), std::string(kRdfLangString),
                                pick(2) ? "en" : "de");
      case 4:
        return iri("s", 30);  // a subject elsewhere
      default:
        return RdfTerm::triple(iri("s", 30), iri("p", 4), iri("o", 40));
    }
  };
  MutableDatasetState state;
  std::vector<OwnedQuad> added;
  for (int i = 0; i < quads; ++i) {
    if (!added.empty() && pick(8) == 0) {
      state.remove_quad(added[pick(static_cast<uint32_t>(added.size()))]);
      continue;
    }
    std::optional<RdfTerm> graph;
    if (pick(3) == 0) graph = iri("g", 3);
    OwnedQuad q{iri("s", 30), iri("p", 4), object(), std::move(graph)};
    EXPECT_TRUE(state.insert_quad(q).has_value());
    added.push_back(std::move(q));
  }
  return state;
}

TEST(FreezeNumberingTest, MeetingRowsOnThePoolGivesTheNumbersOfMeetingThemOneByOne) {
  for (uint32_t seed = 0; seed < 12; ++seed) {
    SCOPED_TRACE(seed);
    const bool triples = seed % 4 == 3;  // rows that reach triple terms are met one by one
    const MutableDatasetState state = random_state(seed, 300, triples);
    const std::span<const QuadRow> rows = state.inserted_slots();
    StateMeetingOrder want(state);
    for (const QuadRow& q : rows) {
      if (q.s == 0) continue;
      want.meet(q.s);
      want.meet(q.p);
      want.meet(q.o);
      if (q.g != 0) want.meet(q.g);
    }
    for (const size_t block_rows : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}}) {
      SCOPED_TRACE(block_rows);
      StateMeetingOrder got(state);
      got.meet_rows(rows, block_rows);
      ASSERT_EQ(got.count(), want.count());
      EXPECT_TRUE(std::ranges::equal(got.origins(), want.origins()));
      EXPECT_EQ(got.arena_total(), want.arena_total());
      EXPECT_EQ(got.delta_count(), want.delta_count());
    }
    // A term only removed rows name is met later, as the next number.
    const uint32_t ids =
        state.base_term_count() + static_cast<uint32_t>(state.delta_terms().size());
    for (uint32_t id = 1; id <= ids; ++id) {
      if (want.number(id) != 0) continue;
      StateMeetingOrder got(state);
      got.meet_rows(rows, 16);
      EXPECT_EQ(got.meet(id), want.meet(id));
      break;
    }
  }
}

TEST(FreezeNumberingTest, AnIdTheStateDoesNotHoldIsAnInternalError) {
  const MutableDatasetState state = random_state(1, 40, false);
  std::vector<QuadRow> rows(state.inserted_slots().begin(), state.inserted_slots().end());
  rows.push_back({1, 0xfffffff0u, 1, 0});
  StateMeetingOrder order(state);
  EXPECT_ANY_THROW(order.meet_rows(rows, 4));
}

}  // namespace
}  // namespace korvan::rdf_core::internal
