#include "rdf-core/mutable/mutable_dataset_freeze.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/mutable/delta_view.h"
#include "rdf-core/terms/term_export.h"
#include "rdf-core/terms/term_lookup.h"
#include "rdf-core/terms/term_ops.h"
#include "rdf-core/testing/fixtures.h"

namespace korvan::rdf_core {
namespace {

using testing::iri;
using testing::quad;
using testing::reifies;

std::string key(const OwnedQuad& q) {
  return rdf_term_debug(q.subject) + " " + rdf_term_debug(q.predicate) + " " +
         rdf_term_debug(q.object) + " " + (q.graph ? rdf_term_debug(*q.graph) : "default");
}

// The rows of a frozen dataset in one table, as owned-quad keys.
std::set<std::string> table_keys(const RdfDataset& d, ScanLayer layer) {
  std::set<std::string> keys;
  auto add = [&](uint32_t s, uint32_t p, uint32_t o, uint32_t g) {
    OwnedQuad q{*rdf_dataset_export_term(d.terms(), s), *rdf_dataset_export_term(d.terms(), p),
                *rdf_dataset_export_term(d.terms(), o), std::nullopt};
    if (g != 0) q.graph = *rdf_dataset_export_term(d.terms(), g);
    keys.insert(key(q));
  };
  switch (layer) {
    case ScanLayer::Asserted:
      for (const QuadRow& q : d.quads()) add(q.s, q.p, q.o, q.g);
      break;
    case ScanLayer::ReifierBindings:
      for (const ReifierRow& r : d.reifiers()) {
        add(r.reifier, rdf_dataset_find_iri(d.terms(), kRdfReifies), r.triple, r.graph);
      }
      break;
    case ScanLayer::Annotations:
      for (const AnnotationRow& a : d.annotations()) add(a.reifier, a.predicate, a.object, a.graph);
      break;
  }
  return keys;
}

std::shared_ptr<const RdfDataset> base_with_reifier() {
  RdfDatasetBuilder b;
  auto i = [&](const char* local) { return b.intern_iri(std::string("http://e.org/") + local); };
  const TermId g = i("g");
  b.insert_quad(i("a"), i("p"), i("b"), 0);
  const uint32_t row = b.insert_quad(i("a"), i("p"), i("b"), g);
  lex::RdfLocation location;
  location.path = "doc.nq";
  location.line = 2;
  b.set_quad_location(row, location);
  b.insert_quad(i("r2"), i("q"), i("v"), g);  // becomes an annotation once r2 is declared in g
  b.push_reifier_in_graph(i("r"), b.intern_triple(i("a"), i("p"), i("b")), 0);
  b.insert_annotation(i("r"), i("q"), i("n"), 0);
  b.insert_quad(i("unused-later"), i("p"), i("x"), 0);
  return *dataset_builder_build(std::move(b));
}

TEST(MutableDatasetFreezeTest, FreezeAndCheckpointMatchAReferenceSet) {
  MutableDatasetState state(base_with_reifier());
  std::set<std::string> asserted = table_keys(*state.base(), ScanLayer::Asserted);
  const RdfTerm t = RdfTerm::triple(iri("a"), iri("p"), iri("b"));

  auto add = [&](OwnedQuad q) {
    ASSERT_TRUE(*state.insert_quad(q));
    asserted.insert(key(q));
  };
  auto remove = [&](OwnedQuad q) {
    ASSERT_TRUE(state.remove_quad(q));
    asserted.erase(key(q));
  };
  add(quad(iri("a"), iri("p"), RdfTerm::literal("x", std::string(kRdfLangString), "en")));
  add(quad(RdfTerm::blank("n", 4), iri("p"), iri("a"), iri("h")));
  add(quad(iri("c"), iri("p"), RdfTerm::triple(iri("c"), iri("p"), t)));
  remove(quad(iri("a"), iri("p"), iri("b")));
  remove(quad(iri("unused-later"), iri("p"), iri("x")));
  add(quad(iri("tmp"), iri("p"), iri("tmp")));
  remove(quad(iri("tmp"), iri("p"), iri("tmp")));

  // Removing the declaration of r withdraws its annotation into the asserted quads; declaring r2
  // in g promotes the base quad (r2 q v g) to an annotation.
  remove(quad(iri("r"), reifies(), t));
  asserted.insert(key(quad(iri("r"), iri("q"), iri("n"))));
  ASSERT_TRUE(*state.insert_quad(quad(iri("r2"), reifies(), t, iri("g"))));
  asserted.erase(key(quad(iri("r2"), iri("q"), iri("v"), iri("g"))));
  add(quad(iri("other"), iri("q"), iri("v"), iri("g")));

  auto snapshot = mutable_dataset_freeze(state);
  ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message;
  const RdfDataset& d = **snapshot;
  EXPECT_EQ(table_keys(d, ScanLayer::Asserted), asserted);
  EXPECT_EQ(table_keys(d, ScanLayer::ReifierBindings),
            (std::set<std::string>{key(quad(iri("r2"), reifies(), t, iri("g")))}));
  EXPECT_EQ(table_keys(d, ScanLayer::Annotations),
            (std::set<std::string>{key(quad(iri("r2"), iri("q"), iri("v"), iri("g")))}));
  // Unused terms are gone; the located base quad keeps its location; graphs stay listed.
  EXPECT_EQ(rdf_dataset_find_iri(d.terms(), "http://e.org/tmp"), kNoTerm);
  EXPECT_EQ(rdf_dataset_find_iri(d.terms(), "http://e.org/unused-later"), kNoTerm);
  ASSERT_EQ(d.locations().size(), 1u);
  EXPECT_EQ(d.locations()[0].location.line, 2u);
  EXPECT_EQ(d.named_graphs().size(), 2u);  // g and h

  ASSERT_TRUE(mutable_dataset_checkpoint(state).has_value());
  EXPECT_EQ(state.change_size(), (ChangeSize{0, 0}));
  EXPECT_EQ(state.delta_terms().size(), 0u);
  EXPECT_EQ(table_keys(*state.base(), ScanLayer::Asserted), asserted);
  ASSERT_TRUE(mutable_dataset_compact(state).has_value());  // an empty delta still rebuilds
  EXPECT_EQ(table_keys(*state.base(), ScanLayer::Asserted), asserted);
  EXPECT_EQ(table_keys(*state.base(), ScanLayer::Annotations),
            table_keys(d, ScanLayer::Annotations));
}

TEST(MutableDatasetFreezeTest, UnchangedStateReusesItsSnapshot) {
  MutableDatasetState state(base_with_reifier());
  ASSERT_TRUE(*state.insert_quad(quad(iri("s"), iri("p"), iri("o"))));
  auto first = *mutable_dataset_freeze(state);
  const uint64_t views = state.materialization().views();
  const uint64_t snapshots = state.materialization().snapshots();
  auto second = *mutable_dataset_freeze(state);
  EXPECT_EQ(first, second);
  EXPECT_EQ(state.materialization().views(), 2 * views);  // counted as a freeze
  EXPECT_EQ(state.materialization().snapshots(), 2 * snapshots);
  EXPECT_FALSE(*state.insert_quad(quad(iri("s"), iri("p"), iri("o"))));  // no change
  EXPECT_EQ(*mutable_dataset_freeze(state), first);
  ASSERT_TRUE(state.remove_quad(quad(iri("s"), iri("p"), iri("o"))));
  EXPECT_NE(*mutable_dataset_freeze(state), first);
}

TEST(MutableDatasetFreezeTest, DeadDeltaTermsNeverHoldTheStoreAgainstItsLimit) {
  // Terms of removed rows and of refused inserts: the view admits the store by its live
  // content, so checkpoint stays possible and clears them.
  MutableDatasetState state;
  for (int i = 0; i < 40; ++i) {
    const OwnedQuad q = quad(iri("s" + std::to_string(i)), iri("p"), iri("o" + std::to_string(i)));
    ASSERT_TRUE(*state.insert_quad(q));
    ASSERT_TRUE(state.remove_quad(q));
  }
  ASSERT_TRUE(*state.insert_quad(quad(iri("s"), iri("p"), iri("o"))));
  EXPECT_GT(state.delta_terms().size(), 16u);
  ViewRetentionLimits limits;
  limits.terms = 16;
  EXPECT_TRUE(delta_view_build(state, limits).has_value());
  ASSERT_TRUE(mutable_dataset_checkpoint(state).has_value());
  EXPECT_EQ(state.base()->term_count(), 3u);

  // The limit still refuses live content beyond it, with the exact message.
  for (int i = 0; i < 14; ++i) {
    ASSERT_TRUE(*state.insert_quad(quad(iri("x" + std::to_string(i)), iri("p"), iri("o"))));
  }
  auto refused = delta_view_build(state, limits);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "view-retention-limit");
  EXPECT_EQ(refused.error().message, "view retains 17 terms, limit is 16");
  // The built view counts the delta dataset whole (p and o twice): 3 + 16 terms, and a count
  // equal to its limit passes.
  limits.terms = 19;
  EXPECT_TRUE(delta_view_build(state, limits).has_value());
}

TEST(MutableDatasetFreezeTest, ViewNumbersSharedTermsByBaseIds) {
  MutableDatasetState state(base_with_reifier());
  ASSERT_TRUE(*state.insert_quad(quad(iri("a"), iri("p"), iri("fresh"))));
  auto view = delta_view_build(state, kDefaultViewRetentionLimits);
  ASSERT_TRUE(view.has_value());
  const LocalSlot a = delta_view_lookup_term(*view, iri("a"));
  const LocalSlot fresh = delta_view_lookup_term(*view, iri("fresh"));
  EXPECT_EQ(a.origin, 0u);
  EXPECT_EQ(fresh.origin, 1u);
  EXPECT_EQ(delta_view_lookup_term(*view, iri("none")).origin, LocalSlot::kNone);
  EXPECT_NE(delta_view_translate_slot(*view, a).second, kNoTerm);  // held by both sides
  EXPECT_FALSE(view->delta_has_reifiers);
  EXPECT_FALSE(view->base_reifiers_suppressed);
  const LocalSlot g = delta_view_lookup_term(*view, iri("g"));
  auto [base_side, delta_side] = delta_view_translate_graph_slot(*view, g);
  EXPECT_TRUE(base_side.has_value());
  EXPECT_FALSE(delta_side.has_value());  // the delta never uses g
  EXPECT_EQ(delta_view_pattern_cardinality(
                *view, {fresh, LocalSlot::unbound(), LocalSlot::unbound(), LocalSlot::unbound()}),
            0u);
  EXPECT_EQ(delta_view_pattern_cardinality(
                *view, {LocalSlot::unbound(), LocalSlot::unbound(), fresh, LocalSlot::unbound()}),
            1u);
}

// Everything a frozen dataset shows, term by term and row by row.
std::string dump(const RdfDataset& d) {
  std::string out;
  for (TermId id = 1; id <= d.term_count(); ++id) {
    const TermView v = d.terms().get(id);
    out += std::to_string(static_cast<int>(v.kind)) + "|" + std::string(v.text) + "|" +
           std::to_string(v.scope) + "|" + std::to_string(v.datatype) + "|" +
           std::string(v.language.value_or("-")) + "|" +
           std::to_string(v.direction ? static_cast<int>(*v.direction) : -1) + "|" +
           std::to_string(v.s) + "," + std::to_string(v.p) + "," + std::to_string(v.o) + "\n";
  }
  for (const QuadRow& q : d.quads()) {
    out += "Q " + std::to_string(q.s) + " " + std::to_string(q.p) + " " + std::to_string(q.o) +
           " " + std::to_string(q.g) + "\n";
  }
  for (const ReifierRow& r : d.reifiers()) {
    out += "R " + std::to_string(r.reifier) + " " + std::to_string(r.triple) + " " +
           std::to_string(r.graph) + "\n";
  }
  for (const AnnotationRow& a : d.annotations()) {
    out += "A " + std::to_string(a.reifier) + " " + std::to_string(a.predicate) + " " +
           std::to_string(a.object) + " " + std::to_string(a.graph) + "\n";
  }
  for (TermId g : d.named_graphs()) out += "G " + std::to_string(g) + "\n";
  for (const QuadLocation& l : d.locations()) {
    out += "L " + std::to_string(l.quad) + " " + std::to_string(l.location.line.value_or(0)) + "\n";
  }
  return out;
}

TEST(MutableDatasetFreezeTest, AnEmptyDeltaOverAFrozenFormBaseFreezesToTheBaseItself) {
  // A base a checkpoint installed is already in frozen form: freezing it again (an empty delta,
  // or only dead delta terms) hands back the base, identical to what a full copy builds.
  MutableDatasetState state(base_with_reifier());
  ASSERT_TRUE(*state.insert_quad(
      quad(iri("c"), iri("p"),
           RdfTerm::triple(iri("c"), iri("p"), RdfTerm::literal("v", std::string(kXsdString))))));
  ASSERT_TRUE(
      *state.insert_quad(quad(RdfTerm::blank("b", 7), iri("p"),
                              RdfTerm::literal("w", std::string(kRdfLangString), "de"), iri("h"))));
  ASSERT_TRUE(*state.insert_quad(quad(iri("gone"), iri("p"), iri("gone"))));
  ASSERT_TRUE(state.remove_quad(quad(iri("gone"), iri("p"), iri("gone"))));
  ASSERT_TRUE(mutable_dataset_checkpoint(state).has_value());
  const std::shared_ptr<const RdfDataset> base = state.base();
  ASSERT_TRUE(internal::refreeze_is_identity(*base));
  auto copied = internal::freeze_by_copy(state, kDefaultViewRetentionLimits);
  ASSERT_TRUE(copied.has_value());
  EXPECT_EQ(dump(**copied), dump(*base));

  MutableDatasetState fresh(base);
  ASSERT_TRUE(*fresh.insert_quad(quad(iri("dead"), iri("p"), iri("dead"))));
  ASSERT_TRUE(fresh.remove_quad(quad(iri("dead"), iri("p"), iri("dead"))));
  auto frozen = mutable_dataset_freeze(fresh);
  ASSERT_TRUE(frozen.has_value());
  EXPECT_EQ(*frozen, base);
  // Counted as a full freeze: one view, one snapshot, the snapshot's figures.
  EXPECT_EQ(fresh.materialization().views(), 2u);
  EXPECT_EQ(fresh.materialization().snapshots(), 1u);
  EXPECT_EQ(fresh.materialization().terms(), base->term_count());
  ASSERT_TRUE(mutable_dataset_checkpoint(fresh).has_value());
  EXPECT_EQ(fresh.base(), base);
  EXPECT_EQ(fresh.delta_terms().size(), 0u);
}

TEST(MutableDatasetFreezeTest, ABaseThatACopyWouldRenumberIsCopied) {
  // (x p y) is frozen first, then (x x z) sorts before it and a copy meets z before p: the base
  // is not in frozen form, so the freeze copies it, renumbered, and unused terms go.
  RdfDatasetBuilder b;
  const TermId x = b.intern_iri("http://e.org/x");
  const TermId p = b.intern_iri("http://e.org/p");
  const TermId y = b.intern_iri("http://e.org/y");
  const TermId z = b.intern_iri("http://e.org/z");
  b.intern_iri("http://e.org/unused");
  b.insert_quad(x, p, y, 0);
  b.insert_quad(x, x, z, 0);
  MutableDatasetState state(*dataset_builder_build(std::move(b)));
  EXPECT_FALSE(internal::refreeze_is_identity(*state.base()));
  auto frozen = mutable_dataset_freeze(state);
  ASSERT_TRUE(frozen.has_value());
  EXPECT_NE(*frozen, state.base());
  EXPECT_EQ((*frozen)->term_count(), 4u);
  EXPECT_EQ(dump(**frozen), dump(**internal::freeze_by_copy(state, kDefaultViewRetentionLimits)));
  EXPECT_TRUE(internal::refreeze_is_identity(**frozen));
}

// Adds `count` random quads in batches, with a triple term now and then when `triples`; rows
// share subjects, objects, datatypes and graphs.
void add_random_quads(MutableDatasetState& state, std::mt19937& rng, int count, bool triples) {
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  auto named = [&](const char* kind, uint32_t n) {
    return RdfTerm::iri(std::string("http://e.org/") + kind + std::to_string(pick(n)));
  };
  std::vector<RdfTerm> terms;
  std::vector<QuadRow> rows;
  auto add = [&](RdfTerm t) {
    terms.push_back(std::move(t));
    return static_cast<uint32_t>(terms.size());
  };
  for (int done = 0; done < count; done += 10000) {
    terms.clear();
    rows.clear();
    for (int i = 0; i < 10000; ++i) {
      RdfTerm o;
      switch (pick(triples ? 6 : 5)) {
        case 0:
          o = named("o", 30000);
          break;
        case 1:
          o = RdfTerm::blank("b" + std::to_string(pick(3000)), pick(3));
          break;
        case 2:
          o = RdfTerm::literal("v" + std::to_string(pick(40000)),
                               "http://e.org/dt" + std::to_string(pick(4)));
          break;
        case 3:
          o = RdfTerm::literal("w" + std::to_string(pick(9000)), std::string(kRdfLangString),
                               pick(2) ? "en" : "fr");
          break;
        case 4:
          o = named("s", 20000);
          break;
        default:
          o = RdfTerm::triple(named("s", 20000), named("p", 8), named("o", 30000));
      }
      const uint32_t s = add(pick(10) == 0 ? RdfTerm::blank("s" + std::to_string(pick(500)), 1)
                                           : named("s", 20000));
      const uint32_t p = add(named("p", 8));
      const uint32_t ob = add(std::move(o));
      const uint32_t g = pick(4) == 0 ? add(named("g", 4)) : 0;
      rows.push_back({s, p, ob, g});
    }
    ASSERT_TRUE(state.insert_batch(terms, rows).has_value());
  }
}

// Removes about one live row in `every` of `rows` (state ids) from the state.
void remove_some(MutableDatasetState& state, std::span<const QuadRow> rows, uint32_t every) {
  std::vector<OwnedQuad> gone;
  for (size_t i = 0; i < rows.size(); i += every) {
    const QuadRow& r = rows[i];
    if (r.s == 0) continue;
    const DeltaRowKey key = state.key_of(r);
    gone.push_back(state.row_to_owned_quad(key));
  }
  for (const OwnedQuad& q : gone) EXPECT_TRUE(state.remove_quad(q));
}

TEST(MutableDatasetFreezeTest, LargeStatesFreezeAsTheCopyOfTheirView) {
  // Stores large enough that every pass of the direct freeze runs in many blocks on the worker
  // pool: a first delta with removals, then a delta over its checkpoint that also suppresses base
  // rows; once with triple terms, whose rows are numbered one by one.
  for (const bool triples : {false, true}) {
    SCOPED_TRACE(triples);
    std::mt19937 rng(triples ? 7 : 3);
    MutableDatasetState state;
    add_random_quads(state, rng, 50000, triples);
    remove_some(state, state.inserted_slots(), 37);
    for (int round = 0; round < 2; ++round) {
      auto want = internal::freeze_by_copy(state, kDefaultViewRetentionLimits);
      // The same snapshot on one worker thread as on several.
      for (int threads : {1, 3}) {
        std::optional<FreezeResult> got;
        tbb::task_arena(threads).execute(
            [&] { got = internal::freeze_direct(state, kDefaultViewRetentionLimits); });
        ASSERT_TRUE(want.has_value() && got.has_value() && got->has_value());
        const RdfDataset& d = ***got;
        EXPECT_EQ(dump(d), dump(**want));
        EXPECT_EQ(d.terms().arena(), (*want)->terms().arena());
        EXPECT_EQ(d.caps(), (*want)->caps());
        // The snapshot's index finds every term under its id.
        for (TermId id = 1; id <= d.term_count(); ++id) {
          ASSERT_EQ(d.terms().find(d.terms().get(id)), id);
        }
      }
      ASSERT_TRUE(mutable_dataset_checkpoint(state).has_value());
      add_random_quads(state, rng, 20000, triples);
      remove_some(state, state.base()->quads(), 29);
    }
  }
}

TEST(MutableDatasetFreezeTest, ARowIndexLetGoIsRebuiltToFindTheSameRows) {
  // A checkpoint lets the row index go while it builds the snapshot and rebuilds it should the
  // snapshot fail: the rebuilt index finds exactly the live rows, so edits behave as before.
  std::mt19937 rng(11);
  MutableDatasetState state;
  add_random_quads(state, rng, 20000, false);
  const std::vector<QuadRow> slots(state.inserted_slots().begin(), state.inserted_slots().end());
  remove_some(state, slots, 5);
  const ChangeSize before = state.change_size();
  const std::string frozen = dump(**internal::freeze_by_copy(state, kDefaultViewRetentionLimits));
  state.release_row_index();
  EXPECT_TRUE(dump(**internal::freeze_by_copy(state, kDefaultViewRetentionLimits)) == frozen);
  size_t live = 0;
  for (const QuadRow& row : slots) {
    if (row.s == 0) continue;
    const bool kept = state.inserted_slots()[&row - slots.data()].s != 0;
    EXPECT_EQ(state.is_inserted(row), kept);
    live += kept ? 1 : 0;
  }
  EXPECT_EQ(live, before.inserted);
  // A live row is found again: inserting it changes nothing, removing it removes it once.
  const size_t first_live = static_cast<size_t>(
      std::ranges::find_if(state.inserted_slots(), [](const QuadRow& r) { return r.s != 0; }) -
      state.inserted_slots().begin());
  const OwnedQuad again = state.row_to_owned_quad(state.key_of(slots[first_live]));
  EXPECT_FALSE(*state.insert_quad(again));
  EXPECT_EQ(state.change_size(), before);
  EXPECT_TRUE(state.remove_quad(again));
  EXPECT_FALSE(state.remove_quad(again));
}

TEST(MutableDatasetFreezeTest, CheckpointIsNotBoundByTheRetainedBytesOfAView) {
  // A delta whose view would retain more auxiliary bytes than allowed (72 x 10 terms + 64 x 8
  // rows): views and freezes are
  // refused, checkpoint folds it into the base, and the store can be read again.
  MutableDatasetState state;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(*state.insert_quad(quad(iri("s" + std::to_string(i)), iri("p"), iri("o"))));
  }
  ViewRetentionLimits limits;
  limits.auxiliary_bytes = 1000;
  auto refused = mutable_dataset_freeze(state, limits);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "view-retention-limit");
  EXPECT_EQ(refused.error().message, "view retains 1232 auxiliary bytes, limit is 1000");
  EXPECT_EQ(state.change_size(), (ChangeSize{8, 0}));

  ASSERT_TRUE(mutable_dataset_checkpoint(state, limits).has_value());
  EXPECT_EQ(state.change_size(), (ChangeSize{0, 0}));
  EXPECT_EQ(state.base()->quad_count(), 8u);
  EXPECT_TRUE(mutable_dataset_freeze(state, limits).has_value());
  // The other limits still hold for checkpoint, and a refusal leaves the state as it was.
  ASSERT_TRUE(*state.insert_quad(quad(iri("t"), iri("p"), iri("o"))));
  limits.rows = 8;
  auto too_many = mutable_dataset_compact(state, limits);
  ASSERT_FALSE(too_many.has_value());
  EXPECT_EQ(too_many.error().message, "view retains 9 rows, limit is 8");
  EXPECT_EQ(state.change_size(), (ChangeSize{1, 0}));
}

}  // namespace
}  // namespace korvan::rdf_core
