// Random stores frozen and checkpointed directly from their own ids, and random bases frozen again
// under an empty delta, against the freeze that copies the store's view: the same dataset field by
// field, the same counter additions, the same admission errors under the same limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/mutable/delta_view.h"
#include "rdf-core/mutable/internal/refreeze.h"
#include "rdf-core/mutable/mutable_dataset_freeze.h"
#include "rdf-core/terms/term_export.h"

namespace korvan::rdf_core {
namespace {

using Rng = std::mt19937;

uint32_t pick(Rng& rng, uint32_t n) { return static_cast<uint32_t>(rng() % n); }

// Terms drawn from small pools, so that rows share terms, removals hit and re-inserts happen.
struct TermMaker {
  Rng& rng;

  RdfTerm iri() { return RdfTerm::iri("http://e.org/n" + std::to_string(pick(rng, 14))); }
  RdfTerm blank() { return RdfTerm::blank("b" + std::to_string(pick(rng, 4)), pick(rng, 3) * 5); }
  RdfTerm subject() { return pick(rng, 4) == 0 ? blank() : iri(); }
  RdfTerm literal() {
    const std::string v = "v" + std::to_string(pick(rng, 5));
    switch (pick(rng, 5)) {
      case 0:
        return RdfTerm::literal(v, std::string(kXsdString));
      case 1:
        return RdfTerm::literal(v, std::string(kRdfLangString), pick(rng, 2) ? "en" : "de");
      case 2:
        return RdfTerm::literal(v, std::string(kRdfDirLangString), "ar",
                                pick(rng, 2) ? BaseDirection::Rtl : BaseDirection::Ltr);
      case 3:
        return RdfTerm::literal(std::to_string(pick(rng, 4)),
                                "http://www.w3.org/2001/XMLSchema#integer");
      default:
        return RdfTerm::literal(v, "http://e.org/dt" + std::to_string(pick(rng, 2)));
    }
  }
  RdfTerm triple(int depth) {
    RdfTerm o = depth > 0 && pick(rng, 2) ? triple(depth - 1) : object(0);
    return RdfTerm::triple(subject(), iri(), std::move(o));
  }
  RdfTerm object(int depth) {
    switch (pick(rng, 6)) {
      case 0:
      case 1:
        return iri();
      case 2:
        return blank();
      case 3:
      case 4:
        return literal();
      default:
        return depth > 0 ? triple(depth - 1) : iri();
    }
  }
  std::optional<RdfTerm> graph() {
    if (pick(rng, 2) == 0) return std::nullopt;
    return pick(rng, 4) == 0 ? blank()
                             : RdfTerm::iri("http://e.org/g" + std::to_string(pick(rng, 3)));
  }
  OwnedQuad quad() { return OwnedQuad{subject(), iri(), object(2), graph()}; }
};

// Applies the same random edits to every state of `states`: inserts, removals of base quads and
// of earlier inserts, re-inserts, and with `statements` reifier declarations and annotations.
void edit(Rng& rng, std::vector<MutableDatasetState*> states, int count, bool statements) {
  TermMaker make{rng};
  std::vector<OwnedQuad> added;
  const RdfDataset& base = *states[0]->base();
  for (int i = 0; i < count; ++i) {
    OwnedQuad q;
    const uint32_t kind = pick(rng, 10);
    if (kind < 2 && base.quad_count() > 0) {
      const QuadRow& row = base.quads()[pick(rng, static_cast<uint32_t>(base.quad_count()))];
      q = OwnedQuad{*rdf_dataset_export_term(base.terms(), row.s),
                    *rdf_dataset_export_term(base.terms(), row.p),
                    *rdf_dataset_export_term(base.terms(), row.o), std::nullopt};
      if (row.g != 0) q.graph = *rdf_dataset_export_term(base.terms(), row.g);
      for (MutableDatasetState* s : states) s->remove_quad(q);
      continue;
    }
    if (kind < 4 && !added.empty()) {
      q = added[pick(rng, static_cast<uint32_t>(added.size()))];
      for (MutableDatasetState* s : states) {
        if (kind == 2) {
          s->remove_quad(q);
        } else {
          ASSERT_TRUE(s->insert_quad(q).has_value());
        }
      }
      continue;
    }
    if (statements && kind == 4) {
      const RdfTerm r = RdfTerm::iri("http://e.org/r" + std::to_string(pick(rng, 3)));
      q = OwnedQuad{r, RdfTerm::iri(std::string(kRdfReifies)), make.triple(1), make.graph()};
    } else if (statements && kind == 5) {
      q = OwnedQuad{RdfTerm::iri("http://e.org/r" + std::to_string(pick(rng, 3))), make.iri(),
                    make.object(1), make.graph()};
    } else {
      q = make.quad();
    }
    for (MutableDatasetState* s : states) ASSERT_TRUE(s->insert_quad(q).has_value());
    added.push_back(q);
  }
}

// A base built term by term in a random order, with unused terms and source locations, so that a
// freeze must renumber it.
std::shared_ptr<const RdfDataset> located_base(Rng& rng) {
  RdfDatasetBuilder b;
  TermMaker make{rng};
  for (int i = 0; i < 4; ++i) dataset_builder_import_term(b, make.object(1));
  for (int i = 0; i < 20; ++i) {
    const OwnedQuad q = make.quad();
    const TermId s = dataset_builder_import_term(b, q.subject);
    const TermId p = dataset_builder_import_term(b, q.predicate);
    const TermId o = dataset_builder_import_term(b, q.object);
    const TermId g = q.graph ? dataset_builder_import_term(b, *q.graph) : kNoTerm;
    const uint32_t row = b.insert_quad(s, p, o, g);
    if (pick(rng, 2) == 0) {
      lex::RdfLocation location;
      location.path = "doc.nq";
      location.line = i + 1;
      b.set_quad_location(row, location);
    }
  }
  if (pick(rng, 2) == 0) b.declare_named_graph(b.intern_iri("http://e.org/empty-graph"));
  return *dataset_builder_build(std::move(b));
}

void expect_same_dataset(const RdfDataset& got, const RdfDataset& want) {
  ASSERT_EQ(got.term_count(), want.term_count());
  for (TermId id = 1; id <= want.term_count(); ++id) {
    ASSERT_EQ(term_view_debug(got.terms().get(id)), term_view_debug(want.terms().get(id)))
        << "term " << id;
  }
  EXPECT_EQ(got.terms().arena(), want.terms().arena());
  EXPECT_TRUE(std::ranges::equal(got.quads(), want.quads()));
  EXPECT_TRUE(std::ranges::equal(got.reifiers(), want.reifiers()));
  EXPECT_TRUE(std::ranges::equal(got.annotations(), want.annotations()));
  EXPECT_TRUE(std::ranges::equal(got.named_graphs(), want.named_graphs()));
  ASSERT_EQ(got.locations().size(), want.locations().size());
  for (size_t i = 0; i < want.locations().size(); ++i) {
    EXPECT_EQ(got.locations()[i].quad, want.locations()[i].quad);
    EXPECT_EQ(got.locations()[i].location, want.locations()[i].location);
  }
  EXPECT_EQ(got.caps(), want.caps());
  EXPECT_TRUE(got.content_ids().empty() && want.content_ids().empty());
}

std::vector<uint64_t> counters(const MutableDatasetState& state) {
  std::vector<uint64_t> c;
  for (int i = 0; i < DeltaViewStats::kCount; ++i) {
    c.push_back(state.materialization().get(static_cast<DeltaViewStats::Counter>(i)));
  }
  return c;
}
std::vector<uint64_t> minus(std::vector<uint64_t> a, const std::vector<uint64_t>& b) {
  for (size_t i = 0; i < a.size(); ++i) a[i] -= b[i];
  return a;
}

// Freezes `state` both ways under `limits` and compares results and counter additions; answers
// whether the direct freeze applied.
bool expect_same_freeze(const MutableDatasetState& state, const ViewRetentionLimits& limits) {
  const std::vector<uint64_t> before = counters(state);
  auto want = internal::freeze_by_copy(state, limits);
  const std::vector<uint64_t> copy_added = minus(counters(state), before);
  const std::vector<uint64_t> middle = counters(state);
  auto got = internal::freeze_direct(state, limits);
  if (!got) return false;
  EXPECT_EQ(minus(counters(state), middle), copy_added);
  EXPECT_EQ(got->has_value(), want.has_value());
  if (!want) {
    if (!*got) {
      EXPECT_EQ(got->error(), want.error());
    }
    return true;
  }
  if (*got) expect_same_dataset(***got, **want);
  return true;
}

// Limits with one figure at the count of the view's second admission, one below it, and one
// below the count of its first admission (taken from a view of the state).
std::vector<ViewRetentionLimits> limits_around(const MutableDatasetState& state) {
  auto view = delta_view_build(state, kDefaultViewRetentionLimits);
  if (!view) return {};
  const ViewRetentionCounts& second = view->retention;
  const RdfDataset& base = *view->base;
  const auto live_delta_terms = std::ranges::count_if(
      *view->term_refs, [](const LocalSlot& slot) { return slot.origin == LocalSlot::kDelta; });
  const uint64_t first[4] = {base.term_count() + static_cast<uint64_t>(live_delta_terms),
                             second.rows, view_dataset_payload_bytes(base),
                             64 * state.suppressed_rows().size()};
  const uint64_t at[4] = {second.terms, second.rows, second.payload_bytes, second.auxiliary_bytes};
  std::vector<ViewRetentionLimits> all;
  for (int figure = 0; figure < 4; ++figure) {
    for (uint64_t value : {at[figure], at[figure] - 1, first[figure] - 1}) {
      if (value == UINT64_MAX) continue;
      ViewRetentionLimits limits;
      uint64_t* fields[4] = {&limits.terms, &limits.rows, &limits.payload_bytes,
                             &limits.auxiliary_bytes};
      *fields[figure] = value;
      all.push_back(limits);
    }
  }
  return all;
}

TEST(MutableDatasetFreezeDifferentialTest, DirectFreezeEqualsTheCopyOfTheView) {
  int direct = 0;
  for (uint32_t seed = 0; seed < 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    const bool statements = seed % 5 == 4;
    std::shared_ptr<const RdfDataset> base;
    if (seed % 3 == 1) base = located_base(rng);
    if (seed % 3 == 2) {  // a base an earlier checkpoint installed
      MutableDatasetState earlier;
      edit(rng, {&earlier}, 30, statements);
      ASSERT_TRUE(mutable_dataset_checkpoint(earlier).has_value());
      base = earlier.base();
    }
    MutableDatasetState state = base ? MutableDatasetState(base) : MutableDatasetState();
    edit(rng, {&state}, 10 + static_cast<int>(pick(rng, 60)), statements);
    direct += expect_same_freeze(state, kDefaultViewRetentionLimits);
    // Limits at and just below each figure the two admissions count.
    for (const ViewRetentionLimits& limits : limits_around(state)) {
      expect_same_freeze(state, limits);
    }
    // A freeze of an unedited state hands back the snapshot it remembered.
    auto once = mutable_dataset_freeze(state);
    auto again = mutable_dataset_freeze(state);
    ASSERT_TRUE(once && again);
    EXPECT_EQ(*once, *again);
  }
  // Stores without reifier or annotation rows take the direct path.
  EXPECT_GE(direct, 36);
}

// A base built term by term in a random order: unused terms, named graphs (one declared and
// empty), literals of every shape, nested triple terms and scoped blank nodes, subjects with
// long runs of rows; with `statements`, reifier and annotation rows too. `wide` draws from
// thousands of terms, so that orderings take several radix passes.
std::shared_ptr<const RdfDataset> shuffled_base(Rng& rng, bool statements, bool wide) {
  RdfDatasetBuilder b;
  TermMaker make{rng};
  for (int i = 0; i < 6; ++i) dataset_builder_import_term(b, make.object(2));
  const int quads = wide ? 6000 : 30 + static_cast<int>(pick(rng, 120));
  for (int i = 0; i < quads; ++i) {
    OwnedQuad q = make.quad();
    if (wide) {
      q.subject = RdfTerm::iri("http://e.org/w" + std::to_string(pick(rng, 3000)));
      if (pick(rng, 2) == 0) {
        q.object = RdfTerm::literal("l" + std::to_string(pick(rng, 3000)), std::string(kXsdString));
      }
    }
    const TermId s = dataset_builder_import_term(b, q.subject);
    const TermId p = dataset_builder_import_term(b, q.predicate);
    const TermId o = dataset_builder_import_term(b, q.object);
    const TermId g = q.graph ? dataset_builder_import_term(b, *q.graph) : kNoTerm;
    b.insert_quad(s, p, o, g);
  }
  if (statements) {
    for (int i = 0; i < 4; ++i) {
      const TermId r = dataset_builder_import_term(b, make.subject());
      b.push_reifier_in_graph(r, dataset_builder_import_term(b, make.triple(1)), kNoTerm);
      b.insert_annotation(r, dataset_builder_import_term(b, make.iri()),
                          dataset_builder_import_term(b, make.object(1)), kNoTerm);
    }
  }
  if (pick(rng, 2) == 0) b.declare_named_graph(b.intern_iri("http://e.org/empty-graph"));
  return *dataset_builder_build(std::move(b));
}

// Freezes two states over `base` with empty deltas, one by the store's freeze and one by copying
// its view, under `limits`: the same result or error and the same counter additions, also for a
// second freeze, which hands back the first one's snapshot.
void expect_same_refreeze(const std::shared_ptr<const RdfDataset>& base,
                          const ViewRetentionLimits& limits, bool dead_delta) {
  MutableDatasetState frozen(base);
  MutableDatasetState copied(base);
  if (dead_delta) {  // delta terms that no live row names
    const OwnedQuad dead{RdfTerm::iri("http://e.org/dead"), RdfTerm::iri("http://e.org/p"),
                         RdfTerm::literal("gone", "http://e.org/dead-type"), std::nullopt};
    for (MutableDatasetState* s : {&frozen, &copied}) {
      ASSERT_TRUE(s->insert_quad(dead).has_value());
      ASSERT_TRUE(s->remove_quad(dead));
    }
  }
  const std::vector<uint64_t> before = counters(frozen);
  auto got = mutable_dataset_freeze(frozen, limits);
  auto want = internal::freeze_by_copy(copied, limits);
  EXPECT_EQ(counters(frozen), counters(copied));
  ASSERT_EQ(got.has_value(), want.has_value());
  if (!want) {
    EXPECT_EQ(got.error(), want.error());
    return;
  }
  expect_same_dataset(**got, **want);
  const std::vector<uint64_t> once = counters(frozen);
  auto again = mutable_dataset_freeze(frozen, limits);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *got);
  EXPECT_EQ(minus(counters(frozen), once), minus(once, before));
}

TEST(MutableDatasetFreezeDifferentialTest, EmptyDeltaFreezeEqualsTheCopyOfTheView) {
  int renumbered = 0;
  for (uint32_t seed = 200; seed < 280; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    std::shared_ptr<const RdfDataset> base;
    switch (seed % 5) {
      case 0:
      case 1: {  // a base a checkpoint installed
        MutableDatasetState earlier;
        edit(rng, {&earlier}, 20 + static_cast<int>(pick(rng, 80)), false);
        ASSERT_TRUE(mutable_dataset_checkpoint(earlier).has_value());
        base = earlier.base();
        break;
      }
      case 2:
        base = shuffled_base(rng, false, seed % 20 == 2);
        break;
      case 3:  // statement rows: the freeze copies the view
        base = shuffled_base(rng, true, false);
        break;
      default:  // source locations: the freeze copies the base directly
        base = located_base(rng);
        break;
    }
    // The renumbering alone, against the copy of a view of the base.
    std::shared_ptr<const RdfDataset> direct = internal::refreeze_base(*base);
    EXPECT_EQ(direct == nullptr, seed % 5 >= 3 && (seed % 5 == 3 || !base->locations().empty()));
    if (direct) {
      MutableDatasetState state(base);
      auto want = internal::freeze_by_copy(state, kDefaultViewRetentionLimits);
      ASSERT_TRUE(want.has_value());
      expect_same_dataset(*direct, **want);
      renumbered += !internal::refreeze_is_identity(*base);
    }
    expect_same_refreeze(base, kDefaultViewRetentionLimits, seed % 2 == 0);
    // Limits at and just below each figure the admission counts.
    MutableDatasetState probe(base);
    for (const ViewRetentionLimits& limits : limits_around(probe)) {
      expect_same_refreeze(base, limits, false);
    }
  }
  // Most bases are renumbered rather than handed back as they are.
  EXPECT_GE(renumbered, 40);
}

TEST(MutableDatasetFreezeDifferentialTest, CheckpointChainsEqualCheckpointsByCopy) {
  for (uint32_t seed = 100; seed < 130; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    const bool statements = seed % 6 == 5;
    std::shared_ptr<const RdfDataset> start;
    if (seed % 2 == 0) start = located_base(rng);
    MutableDatasetState direct = start ? MutableDatasetState(start) : MutableDatasetState();
    MutableDatasetState copied = start ? MutableDatasetState(start) : MutableDatasetState();
    ViewRetentionLimits folding;
    folding.auxiliary_bytes = UINT64_MAX;
    for (int round = 0; round < 3; ++round) {
      edit(rng, {&direct, &copied}, 5 + static_cast<int>(pick(rng, 40)), statements);
      // A refused checkpoint leaves the state as it was.
      ViewRetentionLimits tight;
      tight.rows = 3;
      const ChangeSize change = direct.change_size();
      const uint64_t rows = view_dataset_rows(*direct.base()) + change.inserted;
      auto refused = mutable_dataset_checkpoint(direct, tight);
      EXPECT_EQ(refused.has_value(), rows <= 3);
      if (!refused) {
        EXPECT_EQ(direct.change_size(), change);
        auto still = internal::freeze_by_copy(direct, folding);
        auto reference = internal::freeze_by_copy(copied, folding);
        ASSERT_TRUE(still && reference);
        expect_same_dataset(**still, **reference);
        ASSERT_TRUE(mutable_dataset_checkpoint(direct).has_value());
      }
      auto snapshot = internal::freeze_by_copy(copied, folding);
      ASSERT_TRUE(snapshot.has_value());
      copied = MutableDatasetState(std::move(*snapshot));
      EXPECT_EQ(direct.change_size(), (ChangeSize{0, 0}));
      expect_same_dataset(*direct.base(), *copied.base());
      // A checkpointed base freezes as a copy of it would.
      auto refrozen = mutable_dataset_freeze(direct);
      auto reference = internal::freeze_by_copy(copied, kDefaultViewRetentionLimits);
      ASSERT_TRUE(refrozen && reference);
      expect_same_dataset(**refrozen, **reference);
    }
  }
}

// A delta whose terms and rows already have their snapshot's form (as a bulk load into an empty
// store leaves them) is checkpointed by sharing its term table: the same snapshot and counter
// additions as a checkpoint by copy. Each delta inserts, into an empty store, the quads of a
// random store's snapshot in the snapshot's order, which mostly gives that form.
TEST(MutableDatasetFreezeDifferentialTest, CheckpointOfADeltaInFrozenFormSharesItsTerms) {
  int shared = 0;
  for (uint32_t seed = 300; seed < 340; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    // Quads of IRIs, blank nodes and literals: a triple term keeps a delta from that form.
    MutableDatasetState scratch;
    TermMaker make{rng};
    for (int i = 0, n = 10 + static_cast<int>(pick(rng, 80)); i < n; ++i) {
      const OwnedQuad q{make.subject(), make.iri(), make.object(0), make.graph()};
      ASSERT_TRUE(scratch.insert_quad(q).has_value());
    }
    auto sorted = internal::freeze_by_copy(scratch, kDefaultViewRetentionLimits);
    ASSERT_TRUE(sorted.has_value());
    // Inserting a snapshot's quads in its order and freezing again, three times over, settles
    // most stores in a numbering that their sorted rows meet in order (once seldom does).
    MutableDatasetState direct, copied;
    for (int round = 0; round < 3; ++round) {
      const RdfDataset& order = **sorted;
      direct = MutableDatasetState();
      copied = MutableDatasetState();
      for (const QuadRow& row : order.quads()) {
        OwnedQuad q{*rdf_dataset_export_term(order.terms(), row.s),
                    *rdf_dataset_export_term(order.terms(), row.p),
                    *rdf_dataset_export_term(order.terms(), row.o), std::nullopt};
        if (row.g != 0) q.graph = *rdf_dataset_export_term(order.terms(), row.g);
        for (MutableDatasetState* s : {&direct, &copied}) {
          ASSERT_TRUE(s->insert_quad(q).has_value());
        }
      }
      sorted = internal::freeze_by_copy(copied, kDefaultViewRetentionLimits);
      ASSERT_TRUE(sorted.has_value());
    }
    const char* delta_arena = direct.delta_terms().arena().data();
    ASSERT_TRUE(mutable_dataset_checkpoint(direct).has_value());
    shared += direct.base()->terms().arena().data() == delta_arena;
    ViewRetentionLimits folding;
    folding.auxiliary_bytes = UINT64_MAX;
    auto want = internal::freeze_by_copy(copied, folding);
    ASSERT_TRUE(want.has_value());
    expect_same_dataset(*direct.base(), **want);
    // The checkpointed store goes on: new terms and rows, and freezes as a copy would.
    copied = MutableDatasetState(std::move(*want));
    edit(rng, {&direct, &copied}, 10, false);
    auto got = mutable_dataset_freeze(direct);
    auto reference = internal::freeze_by_copy(copied, kDefaultViewRetentionLimits);
    ASSERT_TRUE(got && reference);
    expect_same_dataset(**got, **reference);
  }
  EXPECT_GE(shared, 20);
}

// A big delta in no particular order over an empty base: its checkpoint numbers the terms anew
// but leaves their texts where the delta keeps them, sharing its arena, and gives what a
// checkpoint by copy gives.
TEST(MutableDatasetFreezeDifferentialTest, CheckpointOfABigDeltaSharesItsTexts) {
  Rng rng(7);
  std::vector<OwnedQuad> quads;
  for (int i = 0; i < 24000; ++i) {
    const std::string n = std::to_string(pick(rng, 1u << 30));
    quads.push_back(OwnedQuad{RdfTerm::iri("http://e.org/s" + n),
                              RdfTerm::iri("http://e.org/p" + std::to_string(i % 7)),
                              pick(rng, 2) ? RdfTerm::literal("v" + n, std::string(kXsdString))
                                           : RdfTerm::literal(n, "http://e.org/dt", "en"),
                              pick(rng, 3) ? std::nullopt
                                           : std::optional(RdfTerm::iri("http://e.org/g"))});
  }
  MutableDatasetState direct, copied;
  for (MutableDatasetState* s : {&direct, &copied}) {
    for (const OwnedQuad& q : quads) ASSERT_TRUE(s->insert_quad(q).has_value());
  }
  ASSERT_GT(direct.delta_terms().size(), size_t{1} << 15);
  const char* delta_arena = direct.delta_terms().arena().data();
  ASSERT_TRUE(mutable_dataset_checkpoint(direct).has_value());
  EXPECT_EQ(direct.base()->terms().arena().data(), delta_arena);
  ViewRetentionLimits folding;
  folding.auxiliary_bytes = UINT64_MAX;
  auto want = internal::freeze_by_copy(copied, folding);
  ASSERT_TRUE(want.has_value());
  const RdfDataset& got = *direct.base();
  ASSERT_EQ(got.term_count(), (*want)->term_count());
  for (TermId id = 1; id <= got.term_count(); ++id) {
    ASSERT_EQ(term_view_debug(got.terms().get(id)), term_view_debug((*want)->terms().get(id)));
  }
  EXPECT_EQ(got.terms().arena().size(), (*want)->terms().arena().size());
  EXPECT_TRUE(std::ranges::equal(got.quads(), (*want)->quads()));
  EXPECT_TRUE(std::ranges::equal(got.named_graphs(), (*want)->named_graphs()));
  EXPECT_EQ(got.caps(), (*want)->caps());
}

}  // namespace
}  // namespace korvan::rdf_core
