#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <array>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rdf-core/mutable/mutable_dataset.h"

namespace korvan::rdf_core {
namespace {

constexpr BlankScope kScope = 7;

// The whole state as text: delta terms in order, inserted slots, counters.
std::string state_text(const MutableDatasetState& state) {
  std::string out = "terms";
  for (TermId id = 1; id <= state.delta_terms().size(); ++id) {
    out += " " + term_view_debug(state.delta_terms().get(id));
  }
  out += "\nrows";
  for (const QuadRow& r : state.inserted_slots()) {
    out += " " + std::to_string(r.s) + "," + std::to_string(r.p) + "," + std::to_string(r.o) + "," +
           std::to_string(r.g);
    if (!state.is_inserted(r) && r.s != 0) out += "(unindexed)";
  }
  const ChangeSize size = state.change_size();
  out += "\nsize " + std::to_string(size.inserted) + " " + std::to_string(size.suppressed) +
         " sequence " + std::to_string(state.next_sequence());
  return out;
}

// What a batch is made to get wrong; kNone is the form the insert itself would leave.
enum class Flaw { kNone, kScope, kUnused, kRepeat, kOrder, kBadIri, kBadShape, kPosition };

// A seeded batch of a reader: terms interned in the order the rows first use them (a literal's
// datatype first), then spoiled by `flaw`.
struct Batch {
  TermTable terms;
  std::vector<QuadRow> rows;
};

Batch make_batch(uint32_t seed, Flaw flaw) {
  std::mt19937 rng(seed);
  auto pick = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
  struct Term {
    int kind;  // 0 IRI, 1 blank, 2 literal
    std::string text, language, datatype;
  };
  auto resource = [&](std::string_view stem, uint32_t n) {
    if (pick(4) == 0) return Term{1, "b" + std::to_string(pick(n)), "", ""};
    return Term{0, "http://ex.org/" + std::string(stem) + std::to_string(pick(n)), "", ""};
  };
  auto object = [&]() {
    switch (pick(5)) {
      case 0:
        return Term{2, "v" + std::to_string(pick(50)), "",
                    "http://www.w3.org/2001/XMLSchema#string"};
      case 1:
        return Term{2, "w" + std::to_string(pick(20)), pick(2) ? "en" : "de-at",
                    "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString"};
      case 2:
        return Term{2, std::to_string(pick(30)), "", "http://www.w3.org/2001/XMLSchema#integer"};
      default:
        return resource("o", 80);
    }
  };
  const size_t count = 20 + seed % 200;
  std::vector<std::array<Term, 4>> statements;
  std::set<std::string> seen;
  for (size_t i = 0; i < count; ++i) {
    std::array<Term, 4> st{resource("s", 40),
                           Term{0, "http://ex.org/p" + std::to_string(pick(8)), "", ""}, object(),
                           Term{-1, "", "", ""}};
    if (pick(3) == 0) st[3] = resource("g", 4);
    std::string key;
    for (const Term& t : st) key += std::to_string(t.kind) + t.text + "|" + t.language + "|";
    if (!seen.insert(key).second) continue;  // readers hand over distinct rows
    statements.push_back(std::move(st));
  }
  const size_t spoiled = pick(static_cast<uint32_t>(statements.size()));
  switch (flaw) {
    case Flaw::kBadIri:
      statements[spoiled][2] = Term{0, "relative/iri", "", ""};
      break;
    case Flaw::kBadShape:
      statements[spoiled][2] =
          Term{2, "x", "", "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString"};
      break;
    case Flaw::kPosition:
      statements[spoiled][1] = Term{1, "p", "", ""};
      break;
    default:
      break;
  }
  Batch batch;
  const BlankScope scope = flaw == Flaw::kScope ? kScope + 1 : kScope;
  auto intern = [&](const Term& t) -> TermId {
    switch (t.kind) {
      case 0:
        return batch.terms.intern_iri(t.text).id;
      case 1:
        return batch.terms.intern_blank(t.text, scope).id;
      case 2: {
        const TermId datatype = batch.terms.intern_iri(t.datatype).id;
        std::optional<std::string_view> language;
        if (!t.language.empty()) language = t.language;
        return batch.terms.intern_literal(t.text, datatype, language, std::nullopt).id;
      }
      default:
        return kNoTerm;
    }
  };
  if (flaw == Flaw::kOrder) intern(statements.back()[2]);  // one term numbered too early
  for (const auto& st : statements) {
    batch.rows.push_back(QuadRow{intern(st[0]), intern(st[1]), intern(st[2]), intern(st[3])});
  }
  if (flaw == Flaw::kUnused) batch.terms.intern_iri("http://ex.org/unused");
  if (flaw == Flaw::kRepeat) batch.rows.push_back(batch.rows[spoiled]);
  return batch;
}

// Adopting `batch` into a fresh state on pools of 1, 2 and 5 threads gives exactly the state and
// outcome of inserting it; the batch's table is taken over (its arena kept) exactly when `taken`.
void expect_adopted_as_inserted(const Batch& batch, bool taken) {
  for (const int threads : {1, 2, 5}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Batch copy = batch;
    MutableDatasetState inserted, adopted;
    auto expected = inserted.insert_batch(copy.terms, copy.rows, kScope);
    const char* arena = copy.terms.arena().data();
    std::expected<uint64_t, MutableDatasetError> got;
    tbb::task_arena(threads).execute([&] {
      got = adopted.adopt_batch(std::move(copy.terms), std::move(copy.rows), kScope);
    });
    ASSERT_EQ(expected.has_value(), got.has_value());
    if (expected) {
      EXPECT_EQ(*expected, *got);
    }
    EXPECT_EQ(state_text(inserted), state_text(adopted));
    EXPECT_EQ(adopted.delta_terms().arena().data() == arena, taken);
  }
}

// Adopting a batch gives exactly the state, outcome and error of inserting it, and the table is
// taken over (not copied) exactly for the batches in the insert's own form.
TEST(MutableDatasetAdopt, MatchesTheBatchInsert) {
  const Flaw flaws[] = {Flaw::kNone,  Flaw::kScope,  Flaw::kUnused,   Flaw::kRepeat,
                        Flaw::kOrder, Flaw::kBadIri, Flaw::kBadShape, Flaw::kPosition};
  for (uint32_t seed = 1; seed <= 64; ++seed) {
    for (const Flaw flaw : flaws) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " flaw " + std::to_string(int(flaw)));
      Batch batch = make_batch(seed, flaw);
      MutableDatasetState inserted, adopted;
      const bool prefilled = seed % 8 == 0;  // a state that is not empty inserts as before
      if (prefilled) {
        const OwnedQuad quad{RdfTerm::iri("http://ex.org/s1"), RdfTerm::iri("http://ex.org/p1"),
                             RdfTerm::blank("b1", kScope), std::nullopt};
        ASSERT_TRUE(inserted.insert_quad(quad).has_value());
        ASSERT_TRUE(adopted.insert_quad(quad).has_value());
      }
      auto expected = inserted.insert_batch(batch.terms, batch.rows, kScope);
      const char* arena = batch.terms.arena().data();
      auto got = adopted.adopt_batch(std::move(batch.terms), std::move(batch.rows), kScope);
      ASSERT_EQ(expected.has_value(), got.has_value());
      if (expected) {
        EXPECT_EQ(*expected, *got);
      } else {
        EXPECT_EQ(expected.error().code(), got.error().code());
        EXPECT_EQ(expected.error().message(), got.error().message());
      }
      EXPECT_EQ(state_text(inserted), state_text(adopted));
      const bool taken = adopted.delta_terms().arena().data() == arena;
      EXPECT_EQ(taken, flaw == Flaw::kNone && !prefilled);
    }
  }
}

// A batch of some 50000 rows, confirmed by blocks of rows on several threads: new terms keep
// coming in every block, one stretch of rows names only terms met before, and a spoiled batch is
// wrong far from where the walk starts (ids swapped across or within blocks, a row repeated from
// a distant block or next to itself). Whatever the threads, adopting gives exactly the insert.
TEST(MutableDatasetAdopt, BigBatchesMatchTheBatchInsertOnAnyPool) {
  Batch base;
  auto iri = [&](const std::string& text) { return base.terms.intern_iri(text).id; };
  const TermId integer = iri("http://www.w3.org/2001/XMLSchema#integer");
  std::set<std::array<TermId, 3>> seen;  // readers hand over distinct rows
  for (uint32_t i = 0; i < 50000; ++i) {
    const bool old_terms_only = i >= 30000 && i < 36000;
    const uint32_t s = old_terms_only ? i % 9000 : i / 3;
    const TermId subject = iri("http://ex.org/s" + std::to_string(s));
    const TermId predicate = iri("http://ex.org/p" + std::to_string(i % 5));
    TermId object;
    if (i % 4 == 0) {
      object = base.terms
                   .intern_literal(std::to_string(old_terms_only ? i % 500 : i), integer,
                                   std::nullopt, std::nullopt)
                   .id;
    } else {
      object = base.terms.intern_blank("b" + std::to_string(i % 7000), kScope).id;
    }
    if (seen.insert({subject, predicate, object}).second) {
      base.rows.push_back(QuadRow{subject, predicate, object, 0});
    }
  }
  // The table above met the datatype first: a fresh table numbers the terms as the rows meet them.
  Batch good;
  for (const QuadRow& r : base.rows) {
    QuadRow out{};
    uint32_t* slots[] = {&out.s, &out.p, &out.o};
    const TermId ids[] = {r.s, r.p, r.o};
    for (int k = 0; k < 3; ++k) {
      TermView v = base.terms.get(ids[k]);
      if (v.kind == TermKind::Literal) {
        v.datatype = good.terms.intern_iri(base.terms.get(v.datatype).text).id;
      }
      *slots[k] = good.terms.intern(v).id;
    }
    good.rows.push_back(out);
  }
  const size_t n = good.rows.size();
  const uint32_t late = good.rows[n - 10].s;  // a subject first met in the last block
  auto swap_ids = [](Batch& b, uint32_t x, uint32_t y) {
    for (QuadRow& r : b.rows) {
      for (uint32_t* id : {&r.s, &r.p, &r.o}) {
        if (*id == x) {
          *id = y;
        } else if (*id == y) {
          *id = x;
        }
      }
    }
  };
  struct Case {
    const char* name;
    std::function<void(Batch&)> spoil;
    bool taken;
  };
  const Case cases[] = {
      {"as inserted", [](Batch&) {}, true},
      {"ids swapped across blocks", [&](Batch& b) { swap_ids(b, good.rows[3].s, late); }, false},
      {"ids swapped within a block", [&](Batch& b) { swap_ids(b, good.rows[n - 200].s, late); },
       false},
      {"a row repeated from a distant block", [](Batch& b) { b.rows.push_back(b.rows[2]); }, false},
      {"a row repeated next to itself",
       [](Batch& b) { b.rows.insert(b.rows.begin() + 20000, b.rows[19999]); }, false},
      {"a term no row uses", [](Batch& b) { b.terms.intern_iri("http://ex.org/unused"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Batch batch{good.terms, good.rows};
    c.spoil(batch);
    expect_adopted_as_inserted(batch, c.taken);
  }
}

// A batch in the insert's own form of statements (subject, predicate, object), each a number:
// IRIs for subjects and predicates, an IRI for an even object and a literal for an odd one.
Batch batch_of(const std::vector<std::array<uint32_t, 3>>& statements) {
  Batch b;
  for (const auto& [s, p, o] : statements) {
    const TermId si = b.terms.intern_iri("http://ex.org/s" + std::to_string(s)).id;
    const TermId pi = b.terms.intern_iri("http://ex.org/p" + std::to_string(p)).id;
    const TermId oi =
        o % 2 == 0
            ? b.terms.intern_iri("http://ex.org/o" + std::to_string(o)).id
            : b.terms.intern_literal_with_defaults(std::to_string(o), {}, {}, {}).id;
    b.rows.push_back(QuadRow{si, pi, oi, 0});
  }
  return b;
}

// Batches that keep each subject's rows together, as readers hand them over: short runs and one
// run across several blocks of rows. A repeat within a run is found however far apart the two
// rows lie, and a subject that comes back later is judged as any batch is. Adopting gives
// exactly the insert on any number of threads.
TEST(MutableDatasetAdopt, RowsKeptTogetherBySubjectMatchTheBatchInsert) {
  std::vector<std::array<uint32_t, 3>> grouped;
  for (uint32_t s = 0; s < 1000; ++s) {
    const uint32_t run = s == 500 ? 20000 : s % 7 + 1;
    for (uint32_t j = 0; j < run; ++j) grouped.push_back({s, j % 5, j});
  }
  auto with = [&](size_t at, std::array<uint32_t, 3> statement) {
    std::vector<std::array<uint32_t, 3>> out = grouped;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), statement);
    return out;
  };
  auto first_of = [&](uint32_t subject) {
    size_t i = 0;
    while (grouped[i][0] != subject) ++i;
    return i;
  };
  const size_t short_run = first_of(17);  // four rows
  const size_t long_run = first_of(500);
  struct Case {
    const char* name;
    std::vector<std::array<uint32_t, 3>> statements;
    bool taken;
  };
  const Case cases[] = {
      {"grouped", grouped, true},
      {"a repeat at the end of a short run", with(short_run + 4, grouped[short_run]), false},
      {"a repeat across blocks of the long run", with(long_run + 19000, grouped[long_run + 2]),
       false},
      {"a subject back later with a new row", with(grouped.size(), {0, 4, 2}), true},
      {"a subject back later with a repeat", with(grouped.size(), grouped[1]), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_adopted_as_inserted(batch_of(c.statements), c.taken);
  }
}

TEST(MutableDatasetAdopt, EmptyBatchChangesNothing) {
  MutableDatasetState state;
  auto added = state.adopt_batch(TermTable(), {}, kScope);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(*added, 0u);
  EXPECT_EQ(state.change_size(), ChangeSize{});
  EXPECT_EQ(state.next_sequence(), 0u);
  EXPECT_TRUE(state.delta_terms().empty());
}

// An adopted state holds no row index until it needs one: readers on several threads rebuild it
// once and all find every row; edits afterwards see the rows as inserted ones.
TEST(MutableDatasetAdopt, RowIndexIsBuiltOnFirstNeed) {
  Batch batch = make_batch(5, Flaw::kNone);
  const std::vector<QuadRow> rows = batch.rows;
  MutableDatasetState state;
  ASSERT_TRUE(state.adopt_batch(std::move(batch.terms), std::move(batch.rows), kScope));
  EXPECT_TRUE(state.row_index_released());
  std::vector<OwnedQuad> quads;
  for (const QuadRow& r : rows) quads.push_back(state.row_to_owned_quad(state.key_of(r)));
  std::vector<std::thread> readers;
  std::vector<size_t> found(4, 0);
  for (size_t t = 0; t < found.size(); ++t) {
    readers.emplace_back([&, t] {
      for (const OwnedQuad& q : quads) found[t] += state.contains_quad(q) ? 1 : 0;
    });
  }
  for (std::thread& reader : readers) reader.join();
  for (size_t n : found) EXPECT_EQ(n, quads.size());
  EXPECT_FALSE(state.row_index_released());

  MutableDatasetState edited;
  Batch again = make_batch(5, Flaw::kNone);
  ASSERT_TRUE(edited.adopt_batch(std::move(again.terms), std::move(again.rows), kScope));
  const auto repeated = edited.insert_quad(quads[0]);
  ASSERT_TRUE(repeated.has_value());
  EXPECT_FALSE(*repeated);
  EXPECT_TRUE(edited.remove_quad(quads[1]));
  EXPECT_FALSE(edited.contains_quad(quads[1]));
  EXPECT_EQ(edited.change_size().inserted, quads.size() - 1);
}

}  // namespace
}  // namespace korvan::rdf_core
