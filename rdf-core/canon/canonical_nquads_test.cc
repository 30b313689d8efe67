#include "rdf-core/canon/canonical_nquads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "rdf-core/dataset/dataset_builder.h"

namespace korvan::rdf_core {
namespace {

constexpr std::string_view kCdtList = "http://w3id.org/awslabs/neptune/SPARQL-CDTs/List";

std::shared_ptr<const RdfDataset> build(RdfDatasetBuilder b) {
  auto built = dataset_builder_build(std::move(b));
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return *built;
}

std::string canonical(const RdfDataset& d, const CompositeLiteralLabels* cdt = nullptr) {
  auto out = try_canonicalize_flat_view(d, cdt);
  EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message);
  return out ? *out : std::string();
}

TEST(TryCanonicalizeFlatView, EmptyDatasetIsEmptyText) {
  EXPECT_EQ(canonical(*build(RdfDatasetBuilder())), "");
}

TEST(TryCanonicalizeFlatView, WithoutBlankNodesWritesDistinctSortedLines) {
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri("http://e/s");
  const TermId p = b.intern_iri("http://e/p");
  const TermId o = b.intern_iri("http://e/o");
  const TermId g = b.intern_iri("http://e/g");
  const TermId r = b.intern_iri("http://e/r");
  const TermId src = b.intern_iri("http://e/src");
  const TermId doc = b.intern_iri("http://e/doc");
  b.insert_quad(s, p, b.intern_literal("x", std::nullopt, std::nullopt, std::nullopt), 0);
  b.insert_quad(s, p, b.intern_literal("a\"b\\c\nd\te", std::nullopt, std::nullopt, std::nullopt),
                0);
  b.insert_quad(s, p, b.intern_literal("hi", std::nullopt, "EN", BaseDirection::Ltr), g);
  b.insert_quad(
      s, p,
      b.intern_literal("5", "http://www.w3.org/2001/XMLSchema#integer", std::nullopt, std::nullopt),
      0);
  const TermId t = b.intern_triple(s, p, o);
  b.push_reifier_in_graph(r, t, 0);
  b.insert_quad(r, b.rdf_reifies(), t, 0);  // the same statement, asserted
  b.insert_annotation(r, src, doc, 0);
  b.insert_quad(r, src, doc, 0);  // the same statement, asserted
  EXPECT_EQ(canonical(*build(std::move(b))),
            "<http://e/r> <http://e/src> <http://e/doc> .\n"
            "<http://e/r> <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> "
            "<<( <http://e/s> <http://e/p> <http://e/o> )>> .\n"
            "<http://e/s> <http://e/p> \"5\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
            "<http://e/s> <http://e/p> \"a\\\"b\\\\c\\nd\\te\" .\n"
            "<http://e/s> <http://e/p> \"hi\"@en--ltr <http://e/g> .\n"
            "<http://e/s> <http://e/p> \"x\" .\n");
}

// Input carrying the reserved namespace is refused, never rewritten into rdf:reifies or moved
// out of its graph.
TEST(TryCanonicalizeFlatView, RefusesReservedIrisInTheSlotsTheOverlayWouldDecode) {
  const std::string tail =
      " position; <urn:korvan:rdfc:\u2026> is reserved by canonicalization profile "
      "korvan-rdfc12 v2 for the RDF 1.2 overlay and cannot appear in an input dataset";
  {
    RdfDatasetBuilder b;
    const TermId s = b.intern_iri("http://e/s");
    const TermId p = b.intern_iri("http://e/p");
    const TermId t = b.intern_triple(s, p, b.intern_iri("http://e/o"));
    b.insert_quad(s, b.intern_iri("urn:korvan:rdfc:reifies"), t, 0);
    auto out = try_canonicalize_flat_view(*build(std::move(b)));
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().kind, CanonError::Kind::ReservedIri);
    EXPECT_EQ(
        out.error().message,
        "the dataset carries the reserved IRI <urn:korvan:rdfc:reifies> in the predicate" + tail);
  }
  {
    RdfDatasetBuilder b;
    b.insert_quad(b.intern_iri("http://e/s"), b.intern_iri("http://e/p"),
                  b.intern_iri("http://e/o"), b.intern_iri("urn:korvan:rdfc:annotation"));
    auto out = try_canonicalize_flat_view(*build(std::move(b)));
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().kind, CanonError::Kind::ReservedIri);
    EXPECT_EQ(
        out.error().message,
        "the dataset carries the reserved IRI <urn:korvan:rdfc:annotation> in the graph" + tail);
  }
}

TEST(TryCanonicalizeFlatView, LabelsBlankNodesCanonically) {
  const struct {
    const char* name;
    void (*fill)(RdfDatasetBuilder&);
    std::string expected;
  } cases[] = {
      {"OneBlankInsideATripleTerm",
       [](RdfDatasetBuilder& b) {
         const TermId p = b.intern_iri("http://e/p");
         const TermId x = b.intern_blank("x", 4);
         const TermId v = b.intern_literal("v", std::nullopt, std::nullopt, std::nullopt);
         b.insert_quad(b.intern_iri("http://e/s"), p, b.intern_triple(x, p, v), 0);
         b.insert_quad(x, p, v, b.intern_iri("http://e/g"));
       },
       "<http://e/s> <http://e/p> <<( _:c14n0 <http://e/p> \"v\" )>> .\n"
       "_:c14n0 <http://e/p> \"v\" <http://e/g> .\n"},
      // First-degree hashes differ; y's is the smaller, so y is labelled first.
      {"TwoBlanksByFirstDegreeHash",
       [](RdfDatasetBuilder& b) {
         b.insert_quad(b.intern_blank("x", 0), b.intern_iri("http://e/p"), b.intern_blank("y", 0),
                       0);
       },
       "_:c14n1 <http://e/p> _:c14n0 .\n"},
      // Both blank nodes share one first-degree hash; Hash N-Degree Quads decides.
      {"SymmetricCycle",
       [](RdfDatasetBuilder& b) {
         const TermId p = b.intern_iri("http://e/p");
         const TermId x = b.intern_blank("x", 0);
         const TermId y = b.intern_blank("y", 0);
         b.insert_quad(x, p, y, 0);
         b.insert_quad(y, p, x, 0);
       },
       "_:c14n0 <http://e/p> _:c14n1 .\n"
       "_:c14n1 <http://e/p> _:c14n0 .\n"},
  };
  for (const auto& c : cases) {
    RdfDatasetBuilder b;
    c.fill(b);
    EXPECT_EQ(canonical(*build(std::move(b))), c.expected) << c.name;
  }
}

TEST(CanonicalFlatViewLabels, LabelsEveryBlankNodeNestedOnesIncluded) {
  RdfDatasetBuilder b;
  const TermId p = b.intern_iri("http://e/p");
  const TermId x = b.intern_blank("x", 0);
  const TermId y = b.intern_blank("y", 3);
  b.insert_quad(x, p, b.intern_triple(y, p, b.intern_iri("http://e/o")), 0);
  auto dataset = build(std::move(b));
  auto labels = canonical_flat_view_labels(*dataset);
  ASSERT_TRUE(labels.has_value()) << labels.error().message;
  ASSERT_EQ(labels->size(), 2u);
  const TermId ids[] = {dataset->terms().find(TermView::blank("x", 0)),
                        dataset->terms().find(TermView::blank("y", 3))};
  std::vector<std::string> issued;
  for (TermId id : ids) issued.push_back(labels->find(id)->second);
  std::sort(issued.begin(), issued.end());
  EXPECT_EQ(issued, (std::vector<std::string>{"c14n0", "c14n1"}));
}

TEST(CanonicalFlatViewLabels, RefusesTheReservedNamespace) {
  RdfDatasetBuilder b;
  b.insert_quad(b.intern_blank("x", 0), b.intern_iri("urn:korvan:rdfc:p"),
                b.intern_iri("http://e/o"), 0);
  auto labels = canonical_flat_view_labels(*build(std::move(b)));
  ASSERT_FALSE(labels.has_value());
  EXPECT_EQ(labels.error().kind, CanonError::Kind::ReservedIri);
}

// A complete graph of ten blank nodes: every blank node relates to nine others under one
// related hash, far beyond a million permutations.
TEST(TryCanonicalizeFlatView, SymmetricGraphEndsWithTheBudgetMessage) {
  RdfDatasetBuilder b;
  const TermId p = b.intern_iri("http://e/p");
  std::vector<TermId> blanks;
  for (int i = 0; i < 10; ++i) blanks.push_back(b.intern_blank("n" + std::to_string(i), 0));
  for (TermId from : blanks) {
    for (TermId to : blanks) {
      if (from != to) b.insert_quad(from, p, to, 0);
    }
  }
  auto out = try_canonicalize_flat_view(*build(std::move(b)));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind, CanonError::Kind::BudgetExhausted);
  EXPECT_EQ(out.error().message,
            "RDFC-1.0 canonicalization exceeded its call budget (1000000) on a pathologically "
            "symmetric blank graph (10 blanks); the input is adversarial and cannot be "
            "canonicalized deterministically within bounds");
}

// Composite literals in the test's own small form: "_:" followed by letters and digits inside
// a cdt:List lexical form is a blank-node label.
class TestCompositeLabels : public CompositeLiteralLabels {
 public:
  std::vector<CompositeLabel> blank_labels(std::string_view lexical,
                                           std::string_view datatype) const override {
    std::vector<CompositeLabel> out;
    if (datatype != kCdtList) return out;
    for_each_label(lexical, [&](size_t, std::string_view label) {
      out.push_back({std::string(label), 0});
    });
    return out;
  }
  std::optional<std::string> map_blank_labels(std::string_view lexical, std::string_view datatype,
                                              const CompositeLabelMapper& mapper) const override {
    if (datatype != kCdtList) return std::nullopt;
    std::string out;
    size_t cursor = 0;
    bool changed = false;
    for_each_label(lexical, [&](size_t start, std::string_view label) {
      std::optional<std::string> replacement = mapper(label);
      if (!replacement) return;
      out.append(lexical.substr(cursor, start - cursor));
      out += *replacement;
      cursor = start + 2 + label.size();
      changed = true;
    });
    if (!changed) return std::nullopt;
    out.append(lexical.substr(cursor));
    return out;
  }

 private:
  template <class F>
  static void for_each_label(std::string_view text, F&& f) {
    for (size_t i = 0; i + 2 < text.size(); ++i) {
      if (text[i] != '_' || text[i + 1] != ':') continue;
      size_t end = i + 2;
      while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
      f(i, text.substr(i + 2, end - i - 2));
      i = end - 1;
    }
  }
};

TEST(TryCanonicalizeFlatView, BlankNodesInsideCompositeLiteralsAreHashedAndRelabelled) {
  RdfDatasetBuilder b;
  const TermId p = b.intern_iri("http://e/p");
  const TermId x = b.intern_blank("x", 0);
  b.intern_blank("y", 0);  // named only inside a composite literal
  b.insert_quad(x, p, b.intern_literal("[_:x, _:nope]", kCdtList, std::nullopt, std::nullopt), 0);
  b.insert_quad(b.intern_iri("http://e/s"), p,
                b.intern_literal("[_:y]", kCdtList, std::nullopt, std::nullopt), 0);
  const TestCompositeLabels cdt;
  const std::string list = "^^<" + std::string(kCdtList) + "> .\n";
  EXPECT_EQ(canonical(*build(std::move(b)), &cdt),
            "<http://e/s> <http://e/p> \"[_:c14n0]\"" + list +
                "_:c14n1 <http://e/p> \"[_:c14n1, _:nope]\"" + list);
}

TEST(CanonRecordRelatedHashes, NestedPositionsAndCompositeLabels) {
  RdfDatasetBuilder b;
  const TermId p = b.intern_iri("http://e/p");
  const TermId q = b.intern_iri("http://e/q");
  const TermId x = b.intern_blank("x", 0);
  const TermId y = b.intern_blank("y", 0);
  const TermId z = b.intern_blank("z", 0);
  const TermId list = b.intern_literal("[_:z, _:x]", kCdtList, std::nullopt, std::nullopt);
  const TermId t = b.intern_triple(y, q, list);
  b.insert_quad(x, p, t, 0);
  auto d = build(std::move(b));
  const TestCompositeLabels cdt;
  CanonState state(*d, &cdt);
  state.first_degree.try_emplace(y, "Y");
  state.first_degree.try_emplace(z, "Z");
  const BlankIssuer issuer("b");
  RelatedHashMap map;
  canon_record_related_hashes(state, CanonSlot{CanonSlotKind::Term, t, {}}, "o", x, "http://e/p",
                              issuer, map);
  RelatedHashMap expected;
  expected[RelatedHashKey(canon_hash_string("o.s<http://e/p>Y"))].push_back(y);
  expected[RelatedHashKey(canon_hash_string("o.o.cdt<http://e/p>Z"))].push_back(z);
  EXPECT_EQ(map, expected);
  // Graph positions carry no predicate.
  EXPECT_EQ(canon_hash_related_blank(state, y, "g.s", "http://e/p", issuer),
            canon_hash_string("g.sY"));
}

}  // namespace
}  // namespace korvan::rdf_core
