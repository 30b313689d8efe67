#include "rdf-core/terms/term_table.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/internal_failure.h"

namespace korvan::rdf_core {
namespace {

constexpr std::string_view kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";

TEST(TermTable, FirstTermIsOneAndEmptyTableFindsNothing) {
  TermTable table;
  EXPECT_EQ(table.find(TermView::iri("http://example.org/a")), kNoTerm);
  EXPECT_EQ(table.find(TermView::triple(1, 1, 1)), kNoTerm);
  TermTable::Interned a = table.intern_iri("http://example.org/a");
  EXPECT_EQ(a.id, 1u);
  EXPECT_TRUE(a.inserted);
}

TEST(TermTable, InterningDeduplicatesAndKeepsKindsApart) {
  TermTable table;
  TermId iri = table.intern_iri("b").id;
  TermId blank0 = table.intern_blank("b", 0).id;
  TermId blank1 = table.intern_blank("b", 1).id;
  TermId blank2 = table.intern_blank("b", 2).id;
  TermId literal = table.intern_literal_with_defaults("b", std::nullopt, std::nullopt, {}).id;
  EXPECT_EQ(table.intern_iri("b").id, iri);
  EXPECT_FALSE(table.intern_iri("b").inserted);
  EXPECT_EQ(table.intern_blank("b", 1).id, blank1);
  EXPECT_EQ(table.intern_literal_with_defaults("b", kXsdString, std::nullopt, {}).id, literal);
  std::set<TermId> ids = {iri, blank0, blank1, blank2, literal};
  EXPECT_EQ(ids.size(), 5u);
  // Five terms and the xsd:string datatype row.
  EXPECT_EQ(table.size(), 6u);
}

TEST(TermTable, LiteralDefaultsAndLanguageLowering) {
  TermTable table;
  TermId plain = table.intern_literal_with_defaults("1", std::nullopt, std::nullopt, {}).id;
  TermId typed = table.intern_literal_with_defaults("1", kXsdInteger, std::nullopt, {}).id;
  EXPECT_NE(plain, typed);
  EXPECT_EQ(table.get(table.get(plain).datatype).text, kXsdString);

  TermId en_gb = table.intern_literal_with_defaults("chat", kXsdString, "EN-gb", {}).id;
  EXPECT_EQ(table.intern_literal_with_defaults("chat", std::nullopt, "en-GB", {}).id, en_gb);
  TermView view = table.get(en_gb);
  EXPECT_EQ(view.language, "en-gb");
  EXPECT_EQ(table.get(view.datatype).text, kRdfLangString);

  TermId rtl =
      table.intern_literal_with_defaults("chat", std::nullopt, "en-gb", BaseDirection::Rtl).id;
  TermId ltr =
      table.intern_literal_with_defaults("chat", std::nullopt, "en-gb", BaseDirection::Ltr).id;
  EXPECT_NE(rtl, ltr);
  EXPECT_EQ(table.get(table.get(rtl).datatype).text, kRdfDirLangString);
  EXPECT_EQ(table.get(rtl).direction, BaseDirection::Rtl);

  // A direction without a language is interned unchanged (validation refuses it later) and
  // differs from the same literal without a direction.
  TermId plain_ltr =
      table.intern_literal_with_defaults("1", std::nullopt, std::nullopt, BaseDirection::Ltr).id;
  EXPECT_NE(plain_ltr, plain);
}

TEST(TermTable, NewDatatypeRowPrecedesItsLiteral) {
  TermTable table;
  table.intern_iri("http://example.org/a");
  TermId literal = table.intern_literal_with_defaults("1", kXsdInteger, std::nullopt, {}).id;
  EXPECT_EQ(literal, 3u);
  EXPECT_EQ(table.get(2).text, kXsdInteger);
}

TEST(TermTable, EmptyTextsAreRangesOfLengthZero) {
  TermTable table;
  TermId iri = table.intern_iri("").id;
  TermId blank = table.intern_blank("", 0).id;
  TermId literal = table.intern_literal_with_defaults("", std::nullopt, "", {}).id;
  EXPECT_EQ(table.get(iri).text, "");
  EXPECT_EQ(table.get(blank).text, "");
  EXPECT_EQ(table.get(literal).language, "");
  EXPECT_EQ(table.rows()[literal - 1].literal().lexical_form.len, 0u);
}

TEST(TermTable, RoundTripThroughViewsAndLookups) {
  TermTable table;
  TermId s = table.intern_iri("http://example.org/s").id;
  TermId p = table.intern_iri("http://example.org/p").id;
  TermId o = table.intern_blank("o", 7).id;
  TermId t = table.intern_triple(s, p, o).id;
  EXPECT_EQ(table.intern_triple(s, p, o).id, t);
  TermView view = table.get(t);
  EXPECT_EQ(view.kind, TermKind::Triple);
  EXPECT_EQ(view.s, s);
  EXPECT_EQ(view.p, p);
  EXPECT_EQ(view.o, o);
  for (TermId id = 1; id <= table.size(); ++id) {
    TermView v = table.get(id);
    EXPECT_TRUE(term_row_matches(table.arena(), table.rows()[id - 1], v));
    EXPECT_EQ(term_table_hash_row(table.arena(), table.rows()[id - 1]), term_view_hash(v));
    EXPECT_EQ(table.find(v), id);
  }
  std::size_t size = table.size();
  EXPECT_EQ(table.find(TermView::blank("o", 8)), kNoTerm);
  EXPECT_EQ(table.size(), size);
}

// Enough terms that the arena and the rows grow past the size where their memory is remapped
// rather than copied; every row keeps its text through the growth, a copy and a shrink.
TEST(TermTable, ManyTermsSurviveGrowthCopyAndShrink) {
  constexpr int kTerms = 120000;
  auto text = [](int i) {
    return "http://example.org/item/" + std::to_string(i) + "/" + std::string(i % 40, 'x');
  };
  TermTable table;
  for (int i = 0; i < kTerms; ++i) {
    ASSERT_EQ(table.intern_iri(text(i)).id, static_cast<TermId>(i + 1));
  }
  ASSERT_GT(table.arena().size(), std::size_t{4} << 20);
  TermTable copy = table;
  table.shrink_to_fit();
  for (const TermTable* t : {&table, &copy}) {
    ASSERT_EQ(t->size(), static_cast<std::size_t>(kTerms));
    for (int i = 0; i < kTerms; i += 7) {
      ASSERT_EQ(t->get(static_cast<TermId>(i + 1)).text, text(i));
      ASSERT_EQ(t->find(TermView::iri(text(i))), static_cast<TermId>(i + 1));
    }
  }
  // Growth after a shrink and in the copy goes on from where they stand.
  EXPECT_EQ(table.intern_iri("http://example.org/last").id, static_cast<TermId>(kTerms + 1));
  EXPECT_EQ(copy.intern_iri(text(5)).id, 6u);
}

// A shared table reads the same memory as the table it came from, and whichever of the two adds
// terms afterwards leaves the other exactly as it was: both big tables (whole huge-page blocks)
// and small ones, with the other table alive (a copy) or gone (the block taken back).
TEST(TermTable, SharedTablesNeverChangeEachOther) {
  for (const int terms : {50, 90000}) {
    SCOPED_TRACE(terms);
    auto text = [](int i) { return "http://example.org/shared/" + std::to_string(i); };
    TermTable table;
    for (int i = 0; i < terms; ++i) table.intern_iri(text(i));
    table.intern_literal_with_defaults("x", std::nullopt, "EN", std::nullopt);
    const auto n = static_cast<TermId>(table.size());
    auto holds_all = [&](const TermTable& t) {
      ASSERT_GE(t.size(), n);
      for (int i = 0; i < terms; i += 1 + terms / 100) {
        ASSERT_EQ(t.find(TermView::iri(text(i))), static_cast<TermId>(i + 1));
      }
      ASSERT_EQ(*t.get(n).language, "en");
    };
    {
      TermTable shared = table.share();
      EXPECT_EQ(shared.arena().data(), table.arena().data());
      EXPECT_EQ(shared.rows().data(), table.rows().data());
      holds_all(shared);
      // The source adds terms (moving to memory of its own); the shared table does not see them.
      EXPECT_EQ(table.intern_iri("http://example.org/new").id, n + 1);
      EXPECT_NE(shared.arena().data(), table.arena().data());
      EXPECT_EQ(shared.size(), n);
      EXPECT_EQ(shared.find(TermView::iri("http://example.org/new")), kNoTerm);
      holds_all(shared);
      holds_all(table);
      // And the shared table grows on its own.
      EXPECT_EQ(shared.intern_iri("http://example.org/other").id, n + 1);
      EXPECT_EQ(table.find(TermView::iri("http://example.org/other")), kNoTerm);
      EXPECT_EQ(table.get(n + 1).text, "http://example.org/new");
      holds_all(shared);
    }
    // Once the other table is gone, the next addition takes the block back without copying.
    TermTable alone;
    for (int i = 0; i < terms; ++i) alone.intern_iri(text(i));
    alone.intern_literal_with_defaults("x", std::nullopt, "EN", std::nullopt);
    const char* arena = alone.arena().data();
    { TermTable shared = alone.share(); }
    EXPECT_EQ(alone.intern_iri("http://example.org/new").id, n + 1);
    if (terms > 1000) {
      EXPECT_EQ(alone.arena().data(), arena);
    }
    holds_all(alone);
    EXPECT_EQ(alone.find(TermView::iri("http://example.org/new")), n + 1);
  }
}

// A table big enough that its index is re-placed on several threads, nearly full (nine tenths
// of its slots), so that probes run past the stretches the work is cut into: every row is found
// and absent terms are not, as in the same table indexed on one thread.
TEST(TermTable, IndexPlacedOnSeveralThreadsFindsWhatOneThreadFinds) {
  std::mt19937_64 rng(11);
  TermTable table;
  const TermId dt = table.append_unique(TermView::iri("http://e.org/dt"));
  std::vector<TermView> absent;
  std::deque<std::string> absent_texts;  // the texts the absent views name, which stay put
  std::vector<std::string> texts;
  for (int i = 0; i < 79600; ++i) texts.push_back("t" + std::to_string(i));
  for (int i = 0; i < 79600; ++i) {
    const std::string& t = texts[i];
    switch (i % 6) {
      case 0:
        table.append_unique(TermView::blank(t, static_cast<BlankScope>(i % 4)));
        absent.push_back(TermView::blank(t, 9));
        break;
      case 1:
        table.append_unique(TermView::literal(t, dt, "en"));
        absent.push_back(TermView::literal(t, dt, "de"));
        break;
      case 2:
        table.append_unique(TermView::literal(t, dt, std::nullopt, BaseDirection::Ltr));
        absent.push_back(TermView::literal(t, dt));
        break;
      case 3:
        table.append_unique(TermView::triple(dt, dt, static_cast<TermId>(i)));
        absent.push_back(TermView::triple(static_cast<TermId>(i), dt, dt));
        break;
      default:
        table.append_unique(TermView::iri(t));
        absent.push_back(TermView::iri(absent_texts.emplace_back(t + "/")));
        break;
    }
  }
  TermTable one = table;
  tbb::task_arena serial(1);
  serial.execute([&] { one.reindex(); });
  table.reindex();
  ASSERT_EQ(table.index_slot_count(), one.index_slot_count());
  ASSERT_GT(table.size() * 10, table.index_slot_count() * 8);
  for (TermId id = 1; id <= table.size(); ++id) {
    ASSERT_EQ(table.find(table.get(id)), id);
    ASSERT_EQ(one.find(one.get(id)), id);
  }
  for (const TermView& v : absent) {
    ASSERT_EQ(table.find(v), kNoTerm) << term_view_debug(v);
    ASSERT_EQ(one.find(v), kNoTerm);
  }
  // Interning goes on from the re-placed index.
  const TermId added = table.intern(absent[0]).id;
  EXPECT_EQ(added, static_cast<TermId>(table.size()));
  EXPECT_EQ(table.find(absent[0]), added);
  EXPECT_EQ(table.intern(TermView::iri(texts[4])).id, 6u);
}

TEST(TermTable, TextsBorrowedFromTheArenaStayValid) {
  TermTable table;
  TermId lang = table.intern_literal_with_defaults("x", std::nullopt, "en", {}).id;
  // Re-intern texts read from the table itself while the arena grows underneath them.
  for (int i = 0; i < 200; ++i) {
    TermId copy = table
                      .intern_literal_with_defaults(std::string(200, 'a') + std::to_string(i),
                                                    std::nullopt, "en", {})
                      .id;
    TermView view = table.get(lang);
    TermId again =
        table.intern_literal_with_defaults(view.text, std::nullopt, view.language, {}).id;
    EXPECT_EQ(again, lang);
    TermView long_view = table.get(copy);
    EXPECT_TRUE(table.intern_blank(long_view.text, static_cast<BlankScope>(i)).inserted);
    TermView lang_view = table.get(copy);
    EXPECT_TRUE(table.intern_literal(lang_view.text, copy, lang_view.language, {}).inserted);
  }
}

TEST(TermTable, ReadingAnIdOutsideTheTableIsAnInternalFailure) {
  TermTable table;
  table.intern_iri("a");
  EXPECT_THROW(table.get(0), base::InternalFailure);
  EXPECT_THROW(table.get(2), base::InternalFailure);
}

TEST(TermTable, LimitChecksAtTheBoundary) {
  struct Case {
    std::uint64_t arena_len;
    std::uint64_t string_len;
    const char* message;  // nullptr: accepted
  };
  const Case cases[] = {
      {0, kU32Max, nullptr},
      {kU32Max, 0, nullptr},
      {kU32Max - 10, 10, nullptr},
      {kU32Max - 10, 11, "term arena exceeds u32::MAX bytes"},
      {kU32Max + 1, 0, "term arena exceeds u32::MAX bytes"},
      {0, kU32Max + 1, "term string exceeds u32::MAX bytes"},
      {kU32Max + 1, kU32Max + 1, "term arena exceeds u32::MAX bytes"},
  };
  for (const Case& c : cases) {
    if (c.message == nullptr) {
      EXPECT_EQ(term_arena_check_push(c.arena_len, c.string_len), c.arena_len);
      continue;
    }
    try {
      term_arena_check_push(c.arena_len, c.string_len);
      ADD_FAILURE() << "accepted " << c.arena_len << " + " << c.string_len;
    } catch (const base::InternalFailure& failure) {
      EXPECT_STREQ(failure.what(), c.message);
    }
  }
  EXPECT_NO_THROW(term_table_check_row_count(kU32Max - 1));
  try {
    term_table_check_row_count(kU32Max);
    ADD_FAILURE();
  } catch (const base::InternalFailure& failure) {
    EXPECT_STREQ(failure.what(), "term table exceeds u32::MAX entries");
  }
  EXPECT_EQ(term_id_from_row(kU32Max - 1), 0xFFFFFFFFu);
  try {
    term_id_from_row(kU32Max);
    ADD_FAILURE();
  } catch (const base::InternalFailure& failure) {
    EXPECT_STREQ(failure.what(), "term table cannot exceed u32::MAX entries");
  }
}

TEST(TermTable, DebugTextOfViews) {
  EXPECT_EQ(term_view_debug(TermView::iri("a\"b")), "Iri(\"a\\\"b\")");
  EXPECT_EQ(term_view_debug(TermView::blank("b0", 1)),
            "Blank { label: \"b0\", scope: BlankScope(1) }");
  EXPECT_EQ(term_view_debug(TermView::literal("x", 3, "en", BaseDirection::Rtl)),
            "Literal { lexical: \"x\", datatype: TermId(3), language: Some(\"en\"), "
            "direction: Some(Rtl) }");
  EXPECT_EQ(term_view_debug(TermView::triple(1, 2, 3)),
            "Triple { s: TermId(1), p: TermId(2), o: TermId(3) }");
  EXPECT_EQ(term_id_debug(7), "TermId(7)");
  EXPECT_EQ(term_id_debug(7, true), "TermId(\n    7,\n)");
  EXPECT_EQ(blank_scope_debug(0), "BlankScope(0)");
}

TEST(TermTable, UniqueAppendsAreIndexedOnceByReindex) {
  TermTable table;
  const TermId a = table.append_unique(TermView::iri("http://e/a"));
  const TermId dt = table.append_unique(TermView::iri("http://e/dt"));
  const TermId lit = table.append_unique(TermView::literal("x", dt, "EN", std::nullopt));
  EXPECT_THROW(table.find(TermView::iri("http://e/a")), base::InternalFailure);
  table.reindex();
  EXPECT_EQ(table.find(TermView::iri("http://e/a")), a);
  EXPECT_EQ(table.find(TermView::literal("x", dt, "en", std::nullopt)), lit);
  EXPECT_EQ(table.intern_iri("http://e/a").id, a);
  EXPECT_EQ(table.intern_iri("http://e/b").id, 4u);
}

}  // namespace
}  // namespace korvan::rdf_core

namespace korvan::rdf_core {

// Seeded batches of views the table lacks, repeating each other, of every kind, into tables
// small (placed on one thread) and big (placed by stretches in parallel): the rows, texts and
// ids are those of interning the views one by one, and every view is found afterwards. Big
// batches also write their rows and texts by chunks in parallel.
TEST(TermTable, AbsentBatchInternsAsOneByOne) {
  for (const std::size_t held : {std::size_t{0}, std::size_t{300}, std::size_t{40000}}) {
    std::mt19937_64 rng(held + 1);
    TermTable batched;
    for (std::size_t i = 0; i < held; ++i)
      batched.intern_iri("http://e.org/held/" + std::to_string(i));
    const TermId dt = batched.intern_iri("http://e.org/dt").id;
    TermTable single = batched;
    std::vector<std::string> texts;
    for (int i = 0; i < 12000; ++i) texts.push_back("t" + std::to_string(rng() % 8000));
    std::vector<TermView> views;
    for (const std::string& t : texts) {
      switch (rng() % 5) {
        case 0:
          views.push_back(TermView::iri(t));
          break;
        case 1:
          views.push_back(TermView::blank(t, static_cast<BlankScope>(rng() % 2)));
          break;
        case 2:
          views.push_back(TermView::literal(
              t, dt, rng() % 2 ? std::optional<std::string_view>("en") : std::nullopt));
          break;
        case 3:
          views.push_back(TermView::literal(t, dt, std::nullopt, BaseDirection::Rtl));
          break;
        default:
          views.push_back(TermView::triple(dt, dt, 1 + static_cast<TermId>(rng() % dt)));
          break;
      }
    }
    // Triple terms of held ids may already be there; the batch takes only absent views.
    std::erase_if(views, [&](const TermView& v) { return batched.find(v) != kNoTerm; });
    std::vector<std::uint64_t> hashes;
    for (const TermView& v : views) hashes.push_back(term_view_hash(v));
    std::vector<TermId> ids(views.size());
    batched.intern_absent_batch(views, hashes, ids);
    for (std::size_t i = 0; i < views.size(); ++i) {
      ASSERT_EQ(ids[i], single.intern(views[i]).id) << held << " " << i;
    }
    ASSERT_EQ(batched.size(), single.size());
    EXPECT_EQ(batched.arena(), single.arena());
    for (TermId id = 1; id <= batched.size(); ++id) {
      ASSERT_EQ(std::memcmp(&batched.row(id), &single.row(id), sizeof(InternedTerm)), 0);
      ASSERT_EQ(batched.find(batched.get(id)), id);
    }
  }
}

}  // namespace korvan::rdf_core
