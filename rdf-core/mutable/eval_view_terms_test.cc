#include "rdf-core/mutable/eval_view_terms.h"

#include <gtest/gtest.h>

#include <string>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/term_lookup.h"
#include "rdf-core/testing/fixtures.h"

namespace korvan::rdf_core {
namespace {

using testing::iri;

struct Fixture {
  Fixture() {
    RdfDatasetBuilder b;
    const TermId a = b.intern_iri("http://e.org/a");
    const TermId p = b.intern_iri("http://e.org/p");
    const TermId x = b.intern_blank("x", 0);
    b.insert_quad(a, p, x, 0);
    b.insert_quad(a, p, b.intern_triple(a, p, b.intern_triple(x, p, a)), 0);
    state = MutableDatasetState(*dataset_builder_build(std::move(b)));
    state.insert_quad({iri("a"), iri("p"), iri("delta-only"), std::nullopt}).value();
    view = *delta_view_build(state, kDefaultViewRetentionLimits);
    ctx.view = &view;
    ctx.scratch = &scratch;
  }
  TermId base_id(const RdfTerm& t) const { return rdf_dataset_find_term(view.base->terms(), t); }

  MutableDatasetState state;
  DeltaView view;
  ScratchTable scratch;
  EvalContext ctx;
};

TEST(EvalViewTermsTest, InterningPrefersTheViewAndStoresNewTermsOnce) {
  Fixture f;
  const EvalTermRef base = eval_view_intern_term(f.scratch, f.view, iri("a"));
  EXPECT_EQ(base, (EvalTermRef{0, f.base_id(iri("a"))}));
  const EvalTermRef delta = eval_view_intern_term(f.scratch, f.view, iri("delta-only"));
  EXPECT_EQ(delta.source, EvalTermRef::kDelta);
  EXPECT_EQ(f.scratch.size(), 0u);

  const EvalTermRef first = eval_view_intern_term(f.scratch, f.view, iri("new"));
  const EvalTermRef again = eval_view_intern_term(f.scratch, f.view, iri("new"));
  EXPECT_EQ(first, (EvalTermRef{2, 0}));
  EXPECT_EQ(again, first);
  // A minted blank node never names the stored node with its label.
  const EvalTermRef minted =
      eval_view_intern_term(f.scratch, f.view, RdfTerm::blank("x", kMintedBlankScope));
  EXPECT_EQ(minted, (EvalTermRef{2, 1}));
  EXPECT_EQ(f.scratch.size(), 2u);

  // Exports round-trip, scratch terms included.
  EXPECT_EQ(*eval_term_export(f.ctx, delta), iri("delta-only"));
  EXPECT_EQ(*eval_term_export(f.ctx, first), iri("new"));
  EXPECT_FALSE(eval_term_export(f.ctx, EvalTermRef::unbound()));

  // A bad language tag is not stored.
  EXPECT_TRUE(
      eval_view_intern_checked(f.ctx, RdfTerm::literal("x", "", std::string("en--"))).is_unbound());

  f.scratch.set_capacity_for_testing(2);
  EXPECT_THROW(eval_view_intern_term(f.scratch, f.view, iri("third")), base::InternalFailure);
}

TEST(EvalViewTermsTest, ExportOfANestedTripleTerm) {
  Fixture f;
  const RdfTerm nested =
      RdfTerm::triple(iri("a"), iri("p"), RdfTerm::triple(RdfTerm::blank("x"), iri("p"), iri("a")));
  const TermId t = f.base_id(nested);
  ASSERT_NE(t, kNoTerm);
  std::optional<RdfTerm> out = eval_view_export_term(f.view, {0, t});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, nested);
}

TEST(EvalViewTermsTest, UnfoldBinding) {
  Fixture f;
  const EvalTermRef new_ref = eval_view_intern_term(f.scratch, f.view, iri("new"));
  struct Case {
    EvalTermRef slot;
    std::optional<RdfTerm> term;
    bool kept;
    EvalTermRef after;
  };
  const EvalTermRef a{0, f.base_id(iri("a"))};
  const Case cases[] = {
      {EvalTermRef::unbound(), iri("a"), true, a},
      {a, iri("a"), true, a},
      {a, iri("new"), false, a},
      {new_ref, iri("new"), true, new_ref},
      {EvalTermRef{0, new_ref.id}, iri("new"), false, EvalTermRef{0, new_ref.id}},
      {EvalTermRef::unbound(), std::nullopt, true, EvalTermRef::unbound()},
      {EvalTermRef::unbound(), RdfTerm::literal("x", "", std::string("-")), true,
       EvalTermRef::unbound()},
  };
  for (const Case& c : cases) {
    EvalRow row{c.slot};
    std::optional<RdfTerm> term;
    if (c.term) term = rdf_term_clone(*c.term);
    EXPECT_EQ(unfold_bind_slot(row, true, 0, std::move(term), f.ctx), c.kept);
    EXPECT_EQ(row[0], c.after);
  }
  EvalRow row{EvalTermRef::unbound()};
  EXPECT_THROW(unfold_bind_slot(row, true, 1, iri("a"), f.ctx), base::InternalFailure);
}

TEST(EvalViewTermsTest, DescribeImportsEachViewTermOnce) {
  Fixture f;
  RdfDatasetBuilder out;
  DescribeImportMemo memo;
  const RdfTerm nested =
      RdfTerm::triple(iri("a"), iri("p"), RdfTerm::triple(RdfTerm::blank("x"), iri("p"), iri("a")));
  const LocalSlot t{0, f.base_id(nested)};
  const LocalSlot d = delta_view_lookup_term(f.view, iri("delta-only"));
  const TermId id = describe_import_view_term(f.view, out, memo, t).value();
  EXPECT_EQ(describe_import_view_term(f.view, out, memo, t).value(), id);
  const TermId delta_id = describe_import_view_term(f.view, out, memo, d).value();
  EXPECT_EQ(memo.size(), 2u);
  const TermId p = out.intern_iri("http://e.org/p");
  out.insert_quad(delta_id, p, id, 0);
  auto built = dataset_builder_build(std::move(out));
  ASSERT_TRUE(built);
  EXPECT_EQ(rdf_dataset_find_term((*built)->terms(), nested), id);
}

TEST(EvalViewTermsTest, RowsGrowByCopiesOfASlot) {
  EvalRow row{{0, 1}, {0, 2}, {0, 3}};
  small_vec_extend_ids(row, EvalTermRef{EvalTermRef::kUnbound, 9}, 2);
  EXPECT_EQ(row.capacity(), 8u);
  ASSERT_EQ(row.size(), 5u);
  EXPECT_EQ(row[3], (EvalTermRef{EvalTermRef::kUnbound, 0}));
  EXPECT_EQ(row[4], (EvalTermRef{EvalTermRef::kUnbound, 9}));
  small_vec_extend_ids(row, {0, 1}, 0);
  EXPECT_EQ(row.size(), 5u);
}

TEST(EvalViewTermsTest, GovernorPollStopsALongScan) {
  Fixture f;
  std::vector<WorkerCounters> counters(1);
  f.ctx.worker_counters = counters;

  // A fuel limit trips on the eleventh unit and stays latched.
  GovernorState fuel;
  fuel.limits[kDimFuel] = 10;
  f.ctx.governor = &fuel;
  int polls = 0;
  for (; polls < 1000; ++polls) {
    if (!eval_governor_poll(f.ctx, 3).is_none()) break;
  }
  EXPECT_EQ(polls, 10);
  EXPECT_TRUE(fuel.stopped());
  EXPECT_EQ(fuel.first_stop(), (GovernorStop{GovernorStop::kExhausted, kDimFuel, 10, 11}));
  EXPECT_EQ(counters[0][3].load(), 10u);

  // Without a fuel limit the hook runs at every poll with the pending count.
  GovernorState hooked;
  std::vector<uint64_t> steps;
  hooked.probe = [&](uint64_t n, uint8_t) -> uint8_t {
    steps.push_back(n);
    return steps.size() == 3 ? kProbeCancelled : kProbeContinue;
  };
  f.ctx.governor = &hooked;
  polls = 0;
  for (; polls < 1000; ++polls) {
    if (!eval_governor_poll(f.ctx, 0).is_none()) break;
  }
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(steps, (std::vector<uint64_t>{1, 1, 1}));
  EXPECT_EQ(hooked.first_stop(),
            (GovernorStop{GovernorStop::kInterrupted, kProbeCancelled, 0, 0}));

  // With a fuel limit the hook runs every 4093 units, counting the units since the last call.
  GovernorState periodic;
  periodic.limits[kDimFuel] = 100000;
  steps.clear();
  periodic.probe = [&](uint64_t n, uint8_t) -> uint8_t {
    steps.push_back(n);
    return kProbeContinue;
  };
  f.ctx.governor = &periodic;
  for (int i = 0; i < 2 * 4093; ++i) ASSERT_TRUE(eval_governor_poll(f.ctx, 0).is_none());
  EXPECT_EQ(steps, (std::vector<uint64_t>{4093, 4093}));
}

}  // namespace
}  // namespace korvan::rdf_core
