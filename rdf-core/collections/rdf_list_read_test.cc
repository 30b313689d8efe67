#include "rdf-core/collections/rdf_list_read.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/term_lookup.h"
#include "rdf-core/terms/term_ops.h"

namespace korvan::rdf_core {
namespace {

// Short names: "first", "rest", "nil" are the collection IRIs, "_:x" a blank node, "'v" the
// xsd:string literal v, anything else the IRI http://e/<name>.
RdfTerm term(std::string_view name) {
  if (name == "first") return RdfTerm::iri(std::string(kRdfFirstIri));
  if (name == "rest") return RdfTerm::iri(std::string(kRdfRestIri));
  if (name == "nil") return RdfTerm::iri(std::string(kRdfNilIri));
  if (name.starts_with("_:")) return RdfTerm::blank(std::string(name.substr(2)));
  if (name.starts_with("'"))
    return RdfTerm::literal(std::string(name.substr(1)), std::string(kXsdString));
  return RdfTerm::iri("http://e/" + std::string(name));
}

struct Q {
  const char* s;
  const char* p;
  const char* o;
  const char* g = nullptr;
};

std::shared_ptr<const RdfDataset> dataset(const std::vector<Q>& quads) {
  RdfDatasetBuilder b;
  for (const Q& q : quads) {
    const TermId s = dataset_builder_import_term(b, term(q.s));
    const TermId p = dataset_builder_import_term(b, term(q.p));
    const TermId o = dataset_builder_import_term(b, term(q.o));
    const TermId g = q.g ? dataset_builder_import_term(b, term(q.g)) : kNoTerm;
    b.insert_quad(s, p, o, g);
  }
  auto built = dataset_builder_build(std::move(b));
  EXPECT_TRUE(built.has_value());
  return *built;
}

std::string cell_of(const RdfDataset& d, std::string_view name) {
  return term_id_debug(rdf_dataset_find_term(d.terms(), term(name)));
}

std::vector<RdfTerm> terms(const std::vector<const char*>& names) {
  std::vector<RdfTerm> out;
  for (const char* n : names) out.push_back(term(n));
  return out;
}

ContextTriple triple(const char* s, const char* p, const char* o) {
  return ContextTriple{term(s), term(p), term(o)};
}

TEST(RdfListRead, MessageFrame) {
  auto d = dataset({{"_:a", "first", "'x"},
                    {"_:a", "rest", "_:b"},
                    {"_:b", "first", "'y"},
                    {"_:b", "rest", "_:a"}});
  auto list = rdf_list_read({d.get(), ActiveGraphScope::any(), {}}, term("_:a"));
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().kind, RdfListError::Kind::Data);
  const TermId a = rdf_dataset_find_term(d->terms(), term("_:a"));
  EXPECT_EQ(list.error().message,
            "malformed rdf:List: its rdf:rest chain returns to a cell already walked (at TermId(" +
                std::to_string(a) + "), after 2 member(s))");
}

struct Expect {
  enum { Members, NoList, Defect } outcome = Members;
  std::vector<const char*> members = {};
  RdfListDefect defect = RdfListDefect::Cycle;
  const char* cell = nullptr;
  uint64_t count = 0;
};

Expect members(std::vector<const char*> m) { return {Expect::Members, std::move(m)}; }
Expect no_list() { return {Expect::NoList}; }
Expect defect(RdfListDefect d, const char* cell, uint64_t n) {
  return {Expect::Defect, {}, d, cell, n};
}

TEST(RdfListRead, DatasetWalks) {
  const struct {
    const char* name;
    std::vector<Q> quads;
    const char* head;
    Expect expect;
    std::vector<const char*> graphs = {};  // pooled scope when not empty
    bool default_only = false;
  } cases[] = {
      {"well formed",
       {{"_:a", "first", "'x"},
        {"_:a", "rest", "_:b"},
        {"_:b", "first", "s"},
        {"_:b", "rest", "nil"}},
       "_:a",
       members({"'x", "s"})},
      {"nil head ignores links of nil", {{"nil", "first", "'x"}}, "nil", members({})},
      {"head without first", {{"_:a", "first", "'x"}, {"s", "p", "o"}}, "s", no_list()},
      {"no rdf:first in the dataset", {{"s", "p", "o"}}, "s", no_list()},
      {"second cell lacks first",
       {{"_:a", "first", "'x"}, {"_:a", "rest", "_:b"}, {"_:b", "rest", "nil"}},
       "_:a",
       defect(RdfListDefect::MissingFirst, "_:b", 1)},
      {"two firsts",
       {{"_:a", "first", "'x"}, {"_:a", "first", "'y"}, {"_:a", "rest", "nil"}},
       "_:a",
       defect(RdfListDefect::MultipleFirst, "_:a", 0)},
      {"no rdf:rest term",
       {{"_:a", "first", "'x"}},
       "_:a",
       defect(RdfListDefect::MissingRest, "_:a", 1)},
      {"two rests",
       {{"_:a", "first", "'x"}, {"_:a", "rest", "nil"}, {"_:a", "rest", "_:b"}},
       "_:a",
       defect(RdfListDefect::MultipleRest, "_:a", 1)},
      {"nil with a rest",
       {{"_:a", "first", "'x"}, {"_:a", "rest", "nil"}, {"nil", "rest", "nil"}},
       "_:a",
       defect(RdfListDefect::NilHasLinks, "nil", 1)},
      {"back to the second cell",
       {{"_:a", "first", "'1"},
        {"_:a", "rest", "_:b"},
        {"_:b", "first", "'2"},
        {"_:b", "rest", "_:c"},
        {"_:c", "first", "'3"},
        {"_:c", "rest", "_:b"}},
       "_:a",
       defect(RdfListDefect::Cycle, "_:b", 3)},
      {"equal firsts in two listed graphs",
       {{"_:a", "first", "'x", "g1"}, {"_:a", "first", "'x", "g2"}, {"_:a", "rest", "nil", "g1"}},
       "_:a",
       members({"'x"}),
       {"g1", "g2"}},
      {"different firsts in two listed graphs",
       {{"_:a", "first", "'x", "g1"}, {"_:a", "first", "'y", "g2"}, {"_:a", "rest", "nil", "g1"}},
       "_:a",
       defect(RdfListDefect::MultipleFirst, "_:a", 0),
       {"g1", "g2"}},
      {"graphs outside the list are not read",
       {{"_:a", "first", "'x", "g1"}, {"_:a", "first", "'y", "g3"}, {"_:a", "rest", "nil", "g1"}},
       "_:a",
       members({"'x"}),
       {"g1", "g2"}},
      {"default graph scope",
       {{"_:a", "first", "'x"}, {"_:a", "rest", "nil"}, {"_:a", "rest", "_:b", "g"}},
       "_:a",
       members({"'x"}),
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = dataset(c.quads);
    std::vector<TermId> graph_ids;
    for (const char* g : c.graphs) graph_ids.push_back(rdf_dataset_find_term(d->terms(), term(g)));
    ActiveGraphScope scope = c.default_only     ? ActiveGraphScope::default_graph()
                             : c.graphs.empty() ? ActiveGraphScope::any()
                                                : ActiveGraphScope::pooled(graph_ids);
    auto list = rdf_list_read({d.get(), scope, {}}, term(c.head));
    switch (c.expect.outcome) {
      case Expect::Members:
        ASSERT_TRUE(list.has_value()) << list.error().message;
        ASSERT_TRUE(list->has_value());
        EXPECT_EQ(**list, terms(c.expect.members));
        break;
      case Expect::NoList:
        ASSERT_TRUE(list.has_value()) << list.error().message;
        EXPECT_FALSE(list->has_value());
        break;
      case Expect::Defect:
        ASSERT_FALSE(list.has_value());
        EXPECT_EQ(list.error(),
                  (RdfListError{RdfListError::Kind::Data,
                                rdf_list_malformed_message(
                                    c.expect.defect, cell_of(*d, c.expect.cell), c.expect.count)}));
        break;
    }
  }
}

// Every chain of n cells whose last rdf:rest returns to cell k is a cycle at cell k after n
// members, however the cycle falls against the doubling steps of the detection.
TEST(RdfListRead, CycleAtEveryPosition) {
  for (int n = 1; n <= 9; ++n) {
    for (int k = 0; k < n; ++k) {
      SCOPED_TRACE(std::to_string(n) + " cells back to " + std::to_string(k));
      std::vector<std::string> names;
      for (int i = 0; i < n; ++i) names.push_back("_:c" + std::to_string(i));
      std::vector<Q> quads;
      for (int i = 0; i < n; ++i) {
        quads.push_back({names[i].c_str(), "first", "'m"});
        quads.push_back({names[i].c_str(), "rest", names[i + 1 < n ? i + 1 : k].c_str()});
      }
      auto d = dataset(quads);
      auto list = rdf_list_read({d.get(), ActiveGraphScope::any(), {}}, term(names[0]));
      ASSERT_FALSE(list.has_value());
      EXPECT_EQ(list.error().message,
                rdf_list_malformed_message(RdfListDefect::Cycle, cell_of(*d, names[k]), n));
    }
  }
}

TEST(RdfListRead, LongListIsReadInOrder) {
  constexpr int kCells = 5000;
  std::vector<std::string> names;
  for (int i = 0; i < kCells; ++i) names.push_back("_:c" + std::to_string(i));
  std::vector<std::string> values;
  for (int i = 0; i < kCells; ++i) values.push_back("'" + std::to_string(i));
  std::vector<Q> quads;
  for (int i = 0; i < kCells; ++i) {
    quads.push_back({names[i].c_str(), "first", values[i].c_str()});
    quads.push_back({names[i].c_str(), "rest", i + 1 < kCells ? names[i + 1].c_str() : "nil"});
  }
  auto d = dataset(quads);
  auto list = rdf_list_read({d.get(), ActiveGraphScope::any(), {}}, term(names[0]));
  ASSERT_TRUE(list.has_value() && list->has_value());
  ASSERT_EQ((*list)->size(), size_t{kCells});
  EXPECT_EQ((**list)[kCells - 1], term(values[kCells - 1]));
}

TEST(RdfListRead, ExtraTriples) {
  auto d = dataset({{"s", "p", "o"}, {"_:a", "first", "'in dataset"}, {"_:a", "rest", "nil"}});
  std::vector<ContextTriple> extra;
  extra.push_back(triple("s", "first", "'x"));
  extra.push_back(triple("s", "rest", "_:n"));
  extra.push_back(triple("_:n", "first", "'y"));
  extra.push_back(triple("_:n", "first", "'y"));  // an equal object counts once
  extra.push_back(triple("_:n", "rest", "nil"));
  extra.push_back(triple("_:z", "first", "'1"));
  extra.push_back(triple("_:z", "rest", "_:z"));
  extra.push_back(triple("_:m", "first", "'1"));
  extra.push_back(triple("_:m", "rest", "_:w"));
  RdfListReadContext ctx{d.get(), ActiveGraphScope::any(), extra};

  // The head is in the dataset without rdf:first there: read from the extra triples.
  auto from_extra = rdf_list_read(ctx, term("s"));
  ASSERT_TRUE(from_extra.has_value() && from_extra->has_value());
  EXPECT_EQ(**from_extra, terms({"'x", "'y"}));

  // A list the dataset holds is read from the dataset.
  auto from_dataset = rdf_list_read(ctx, term("_:a"));
  ASSERT_TRUE(from_dataset.has_value() && from_dataset->has_value());
  EXPECT_EQ(**from_dataset, terms({"'in dataset"}));

  // Defects over the extra triples name the cell by its term's debug text.
  auto cycle = rdf_list_read(ctx, term("_:z"));
  ASSERT_FALSE(cycle.has_value());
  EXPECT_EQ(cycle.error().message,
            rdf_list_malformed_message(RdfListDefect::Cycle, rdf_term_debug(term("_:z")), 1));
  auto missing = rdf_list_read(ctx, term("_:m"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, rdf_list_malformed_message(RdfListDefect::MissingFirst,
                                                                rdf_term_debug(term("_:w")), 1));

  // Neither the dataset nor the triples hold a list at the head.
  auto none = rdf_list_read(ctx, term("o"));
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  auto no_context = rdf_list_read({d.get(), ActiveGraphScope::any(), {}}, term("s"));
  ASSERT_TRUE(no_context.has_value());
  EXPECT_FALSE(no_context->has_value());
}

TEST(RdfListRead, MemberThatCannotBeExported) {
  // Frozen without validation: a literal whose datatype is a blank node.
  RdfDatasetBuilder b;
  const TermId cell = b.intern_blank("a", 0);
  const TermId bad = b.intern_term(TermView::literal("x", b.intern_blank("dt", 0)));
  b.insert_quad(cell, b.intern_iri(kRdfFirstIri), bad, 0);
  b.insert_quad(cell, b.intern_iri(kRdfRestIri), b.intern_iri(kRdfNilIri), 0);
  auto d = dataset_builder_freeze(std::move(b));
  auto list = rdf_list_read({d.get(), ActiveGraphScope::any(), {}}, term("_:a"));
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error(),
            (RdfListError{RdfListError::Kind::SourceRead, std::string(kExportListFailure)}));
}

}  // namespace
}  // namespace korvan::rdf_core
