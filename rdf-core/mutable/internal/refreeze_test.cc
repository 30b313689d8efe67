// Freezing a frozen dataset again: term rows copied between tables equal the rows their views
// append, rows that name what the new table lacks are refused, and the direct renumbering of a
// base equals the freeze that copies a view of it, to the last byte.
#include "rdf-core/mutable/internal/refreeze.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/internal_failure.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/mutable/mutable_dataset_freeze.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {
namespace {

TEST(RefreezeRowCopyTest, ACopiedRowIsTheRowItsViewAppends) {
  TermTable source;
  source.intern_iri("http://e.org/unused");
  const TermId dt = source.intern_iri("http://e.org/dt").id;
  const TermId s = source.intern_blank("b", 7).id;
  source.intern_literal("", dt, std::nullopt, std::nullopt);
  source.intern_literal("v", dt, "en", std::nullopt);
  source.intern_literal("w", dt, "ar", BaseDirection::Rtl);
  source.intern_triple(s, dt, source.size());
  // Every row but the first, its inner ids moved down by one.
  TermTable copied, appended;
  for (TermId id = 2; id <= source.size(); ++id) {
    InternedTerm row = source.row(id);
    TermView view = source.get(id);
    if (row.is_literal()) row.w[3] = view.datatype -= 1;
    if (row.is_triple()) {
      row.w[1] = view.s -= 1;
      row.w[2] = view.p -= 1;
      row.w[3] = view.o -= 1;
    }
    EXPECT_EQ(copied.append_unique_row(row, source.arena()), appended.append_unique(view));
  }
  copied.reindex();
  appended.reindex();
  EXPECT_EQ(copied.arena(), appended.arena());
  ASSERT_EQ(copied.size(), appended.size());
  for (TermId id = 1; id <= appended.size(); ++id) {
    EXPECT_TRUE(std::equal(std::begin(copied.row(id).w), std::end(copied.row(id).w),
                           std::begin(appended.row(id).w)))
        << "term " << id;
    EXPECT_EQ(copied.find(appended.get(id)), id);
  }
}

TEST(RefreezeRowCopyTest, RowsNamingWhatTheCopyLacksAreRefused) {
  TermTable source;
  const TermId dt = source.intern_iri("http://e.org/dt").id;
  const TermId literal = source.intern_literal("v", dt, std::nullopt, std::nullopt).id;
  TermTable copy;
  // The datatype is not copied yet.
  EXPECT_THROW(copy.append_unique_row(source.row(literal), source.arena()), base::InternalFailure);
  // Texts outside the arena given, and texts of the copy itself.
  EXPECT_THROW(copy.append_unique_row(source.row(dt), source.arena().substr(0, 3)),
               base::InternalFailure);
  ASSERT_EQ(copy.append_unique_row(source.row(dt), source.arena()), 1u);
  EXPECT_THROW(copy.append_unique_row(copy.row(1), copy.arena()), base::InternalFailure);
  EXPECT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy.arena(), "http://e.org/dt");
}

// A base of `quads` random quads over terms interned in a shuffled order, so that its numbering
// is not the one a freeze gives: unused terms, blank nodes of several scopes, literals of plain,
// language and directional kinds and of more datatypes than a walk keeps apart, datatype IRIs
// met directly before and after their literals, nested triple terms as objects, and named
// graphs, one of them declared with no rows.
std::shared_ptr<const RdfDataset> random_base(std::mt19937& rng, int quads) {
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  std::vector<std::function<TermId(RdfDatasetBuilder&)>> makers;
  const int terms = quads + 10;
  for (int k = 0; k < terms; ++k) {
    const std::string key = std::to_string(k);
    switch (k % 7) {
      case 0:
      case 1:
        makers.push_back(
            [key](RdfDatasetBuilder& b) { return b.intern_iri("http://e.org/r" + key); });
        break;
      case 2:
        makers.push_back([key, scope = static_cast<BlankScope>(k % 3)](RdfDatasetBuilder& b) {
          return b.intern_blank("b" + key, scope);
        });
        break;
      case 3:  // hundreds of datatypes, a few of them common
        makers.push_back([key, dt = std::to_string(k % 3 == 0 ? k % 5 : k)](RdfDatasetBuilder& b) {
          return b.intern_literal("v" + key, "http://e.org/dt" + dt, std::nullopt, std::nullopt);
        });
        break;
      case 4:
        makers.push_back([key](RdfDatasetBuilder& b) {
          return b.intern_literal("plain " + key, std::nullopt, std::nullopt, std::nullopt);
        });
        break;
      case 5:
        makers.push_back([key, dir = k % 3](RdfDatasetBuilder& b) {
          std::optional<BaseDirection> d;
          if (dir == 1) d = BaseDirection::Ltr;
          if (dir == 2) d = BaseDirection::Rtl;
          return b.intern_literal("word " + key, std::nullopt, dir == 0 ? "EN" : "de", d);
        });
        break;
      default:
        makers.push_back([key](RdfDatasetBuilder& b) {
          return b.intern_iri("http://e.org/dt" + std::to_string(std::stoi(key) % 40));
        });
        break;
    }
  }
  std::shuffle(makers.begin(), makers.end(), rng);
  RdfDatasetBuilder b;
  std::vector<TermId> pool;
  for (auto& make : makers) pool.push_back(make(b));
  std::vector<TermId> nodes;  // IRIs and blank nodes
  for (TermId id : pool) {
    const TermKind kind = b.get_term(id).kind;
    if (kind == TermKind::Iri || kind == TermKind::Blank) nodes.push_back(id);
  }
  std::vector<TermId> predicates;
  for (int k = 0; k < 12; ++k)
    predicates.push_back(b.intern_iri("http://e.org/p" + std::to_string(k)));
  predicates.push_back(b.intern_iri("http://e.org/dt1"));
  predicates.push_back(b.intern_iri("http://e.org/dt250"));
  std::vector<TermId> triples;
  for (int k = 0; k < quads / 50 + 1; ++k) {
    const TermId o =
        !triples.empty() && k % 3 == 0 ? triples[pick(triples.size())] : pool[pick(pool.size())];
    triples.push_back(
        b.intern_triple(nodes[pick(nodes.size())], predicates[pick(predicates.size())], o));
  }
  std::vector<TermId> graphs = {kNoTerm,
                                kNoTerm,
                                kNoTerm,
                                b.intern_iri("http://e.org/g1"),
                                b.intern_blank("g2", 1),
                                nodes[pick(nodes.size())]};
  for (int i = 0; i < quads; ++i) {
    const TermId o = pick(10) == 0 ? triples[pick(triples.size())] : pool[pick(pool.size())];
    b.insert_quad(nodes[pick(nodes.size())], predicates[pick(predicates.size())], o,
                  graphs[pick(graphs.size())]);
  }
  b.declare_named_graph(b.intern_iri("http://e.org/empty-graph"));
  auto built = dataset_builder_build(std::move(b));
  if (!built) ADD_FAILURE() << built.error().message;
  return built ? *built : nullptr;
}

TEST(RefreezeBaseTest, TheDirectRenumberingEqualsTheCopyOfAView) {
  // The last base is big enough for the new table to be filled in bulk.
  for (uint32_t seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::shared_ptr<const RdfDataset> base =
        random_base(rng, seed == 25 ? 50000 : 100 + 800 * (seed % 6));
    ASSERT_NE(base, nullptr);
    const std::shared_ptr<const RdfDataset> direct = internal::refreeze_base(*base);
    ASSERT_NE(direct, nullptr);
    MutableDatasetState state(base);
    auto copied = internal::freeze_by_copy(state, kDefaultViewRetentionLimits);
    ASSERT_TRUE(copied.has_value());
    const RdfDataset& want = **copied;
    // The same terms, row by row and byte by byte, each found again through the new index.
    EXPECT_EQ(direct->terms().arena(), want.terms().arena());
    ASSERT_EQ(direct->term_count(), want.term_count());
    EXPECT_LT(direct->term_count(), base->term_count());  // unused terms are dropped
    for (TermId id = 1; id <= want.term_count(); ++id) {
      const InternedTerm& got_row = direct->terms().row(id);
      const InternedTerm& want_row = want.terms().row(id);
      ASSERT_TRUE(std::equal(std::begin(got_row.w), std::end(got_row.w), std::begin(want_row.w)))
          << "term " << id;
      EXPECT_EQ(direct->terms().find(want.terms().get(id)), id);
    }
    ASSERT_EQ(direct->quads().size(), want.quads().size());
    EXPECT_TRUE(std::equal(direct->quads().begin(), direct->quads().end(), want.quads().begin()));
    EXPECT_EQ(std::vector<TermId>(direct->named_graphs().begin(), direct->named_graphs().end()),
              std::vector<TermId>(want.named_graphs().begin(), want.named_graphs().end()));
    EXPECT_TRUE(direct->caps() == want.caps());
  }
}

}  // namespace
}  // namespace korvan::rdf_core
