#include "rdf-core/canon/canonical_nquads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/testing/fixtures.h"

namespace korvan::rdf_core {
namespace {

using testing::build;

std::string overlay(const RdfDataset& d, const CompositeLiteralLabels* cdt = nullptr) {
  auto out = try_canonicalize(d, cdt);
  EXPECT_TRUE(out.has_value()) << (out ? "" : canon_error_display(out.error()));
  return out ? out->nquads : std::string();
}

std::string flat(const RdfDataset& d) {
  auto out = try_canonicalize_flat_view(d);
  EXPECT_TRUE(out.has_value()) << (out ? "" : canon_error_display(out.error()));
  return out ? out->nquads : std::string();
}

TEST(TryCanonicalize, EmptyDatasetGivesEmptyTextAndNoLabels) {
  auto d = build(RdfDatasetBuilder());
  for (bool flat_view : {false, true}) {
    auto out = flat_view ? try_canonicalize_flat_view(*d) : try_canonicalize(*d);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->nquads, "");
    EXPECT_TRUE(out->labels.empty());
    EXPECT_EQ(out->flat_view, flat_view);
  }
}

// Quads, a reifier row and an annotation row, each also asserted as a quad: the flat view
// writes each statement once, the overlay writes the rows under the reserved IRIs besides.
TEST(TryCanonicalize, OverlayAndFlatViewOfTheStatementLayer) {
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri("http://e/s");
  const TermId p = b.intern_iri("http://e/p");
  const TermId o = b.intern_iri("http://e/o");
  const TermId g = b.intern_iri("http://e/g");
  const TermId r = b.intern_iri("http://e/r");
  const TermId src = b.intern_iri("http://e/src");
  const TermId doc = b.intern_iri("http://e/doc");
  b.insert_quad(s, p, b.intern_literal("x", std::nullopt, std::nullopt, std::nullopt), 0);
  b.insert_quad(s, p, b.intern_literal("hi", std::nullopt, "EN", BaseDirection::Ltr), g);
  const TermId t = b.intern_triple(s, p, o);
  b.push_reifier_in_graph(r, t, 0);
  b.insert_quad(r, b.rdf_reifies(), t, 0);
  b.insert_annotation(r, src, doc, g);
  b.insert_quad(r, src, doc, g);
  auto d = build(std::move(b));
  const std::string asserted =
      "<http://e/r> <http://e/src> <http://e/doc> <http://e/g> .\n"
      "<http://e/r> <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> "
      "<<( <http://e/s> <http://e/p> <http://e/o> )>> .\n"
      "<http://e/s> <http://e/p> \"hi\"@en--ltr <http://e/g> .\n"
      "<http://e/s> <http://e/p> \"x\" .\n";
  EXPECT_EQ(flat(*d), asserted);
  EXPECT_EQ(overlay(*d),
            "<http://e/r> <http://e/src> <http://e/doc> <http://e/g> .\n"
            "<http://e/r> <http://e/src> <http://e/doc> <urn:korvan:rdfc:annotation> "
            "<http://e/g> .\n"
            "<http://e/r> <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> "
            "<<( <http://e/s> <http://e/p> <http://e/o> )>> .\n"
            "<http://e/r> <urn:korvan:rdfc:reifies> <<( <http://e/s> <http://e/p> <http://e/o> )>> "
            ".\n"
            "<http://e/s> <http://e/p> \"hi\"@en--ltr <http://e/g> .\n"
            "<http://e/s> <http://e/p> \"x\" .\n");
}

TEST(TryCanonicalize, LabelsBlankNodesWhateverTheirIds) {
  const struct {
    const char* name;
    void (*fill)(RdfDatasetBuilder&, bool swapped);
    std::string expected;
  } cases[] = {
      {"OneBlankInsideATripleTerm",
       [](RdfDatasetBuilder& b, bool) {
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
       [](RdfDatasetBuilder& b, bool swapped) {
         const TermId x = b.intern_blank(swapped ? "y" : "x", 0);
         const TermId y = b.intern_blank(swapped ? "x" : "y", 0);
         b.insert_quad(swapped ? y : x, b.intern_iri("http://e/p"), swapped ? x : y, 0);
       },
       "_:c14n1 <http://e/p> _:c14n0 .\n"},
      // Both blank nodes share one first-degree hash; Hash N-Degree Quads decides.
      {"SymmetricCycle",
       [](RdfDatasetBuilder& b, bool swapped) {
         const TermId p = b.intern_iri("http://e/p");
         const TermId x = b.intern_blank(swapped ? "y" : "x", 0);
         const TermId y = b.intern_blank(swapped ? "x" : "y", 0);
         b.insert_quad(x, p, y, 0);
         b.insert_quad(y, p, x, b.intern_iri("http://e/g"));
       },
       "_:c14n0 <http://e/p> _:c14n1 .\n"
       "_:c14n1 <http://e/p> _:c14n0 <http://e/g> .\n"},
  };
  for (const auto& c : cases) {
    for (bool swapped : {false, true}) {
      RdfDatasetBuilder b;
      c.fill(b, swapped);
      EXPECT_EQ(overlay(*build(std::move(b))), c.expected) << c.name;
    }
  }
}

TEST(TryCanonicalize, LabelMapCoversEveryBlankNodeByTermId) {
  RdfDatasetBuilder b;
  const TermId p = b.intern_iri("http://e/p");
  const TermId x = b.intern_blank("x", 0);
  const TermId y = b.intern_blank("y", 3);
  b.insert_quad(x, p, b.intern_triple(y, p, b.intern_iri("http://e/o")), 0);
  b.insert_quad(y, p, b.intern_literal("only y", std::nullopt, std::nullopt, std::nullopt), 0);
  auto out = try_canonicalize(*build(std::move(b)));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->labels, (CanonLabels{{x, "c14n1"}, {y, "c14n0"}}));
  EXPECT_EQ(*canon_label_find(out->labels, y), "c14n0");
  EXPECT_EQ(canon_label_find(out->labels, p), nullptr);
}

// RDFC-1.0 writes U+0080-U+009F as they are, in the text and in the lines it hashes.
TEST(TryCanonicalize, C1ControlsAreWrittenRaw) {
  RdfDatasetBuilder b;
  b.insert_quad(b.intern_blank("x", 0), b.intern_iri("http://e/\xc3\xa9"),
                b.intern_literal("\xc2\x80\x7f", std::nullopt, std::nullopt, std::nullopt), 0);
  EXPECT_EQ(overlay(*build(std::move(b))), "_:c14n0 <http://e/\xc3\xa9> \"\xc2\x80\\u007F\" .\n");
}

// A complete graph of ten blank nodes: every blank node relates to nine others under one
// related hash, far beyond a million permutations.
TEST(TryCanonicalize, SymmetricGraphEndsWithTheBudgetRefusal) {
  RdfDatasetBuilder b;
  const TermId p = b.intern_iri("http://e/p");
  std::vector<TermId> blanks;
  for (int i = 0; i < 10; ++i) blanks.push_back(b.intern_blank("n" + std::to_string(i), 0));
  for (TermId from : blanks) {
    for (TermId to : blanks) {
      if (from != to) b.insert_quad(from, p, to, 0);
    }
  }
  auto out = try_canonicalize(*build(std::move(b)));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), CanonError::call_budget_exceeded(10));
  EXPECT_EQ(canon_error_display(out.error()),
            "RDFC-1.0 canonicalization exceeded its call budget (1000000) on a pathologically "
            "symmetric blank graph (10 blanks); the input is adversarial and cannot be "
            "canonicalized deterministically within bounds");
}

// A ring of blank nodes: every Hash N-Degree Quads call walks the whole ring, so the labelling
// is quadratic in calls. A long ring is refused after bounded work, not after minutes and
// gigabytes of issuer copies; a short one is labelled.
TEST(TryCanonicalize, BlankRingIsLabelledOrRefusedWithinTheBudget) {
  for (int n : {8, 10000}) {
    RdfDatasetBuilder b;
    const TermId p = b.intern_iri("http://e/p");
    std::vector<TermId> ring;
    for (int i = 0; i < n; ++i) ring.push_back(b.intern_blank("b" + std::to_string(i), 0));
    for (int i = 0; i < n; ++i) b.insert_quad(ring[i], p, ring[(i + 1) % n], 0);
    auto out = try_canonicalize(*build(std::move(b)));
    if (n == 8) {
      ASSERT_TRUE(out.has_value());
      EXPECT_EQ(out->labels.size(), 8u);
      EXPECT_NE(out->nquads.find("_:c14n0 <http://e/p> _:c14n1 .\n"), std::string::npos);
    } else {
      ASSERT_FALSE(out.has_value());
      EXPECT_EQ(out.error(), CanonError::call_budget_exceeded(10000));
    }
  }
}

// Composite literals in the test's own small form: "_:" followed by letters and digits inside
// a cdt:List lexical form is a blank-node label.
class TestCompositeLabels : public CompositeLiteralLabels {
 public:
  std::vector<CompositeLabel> blank_labels(std::string_view lexical,
                                           std::string_view datatype) const override {
    std::vector<CompositeLabel> out;
    if (datatype != kCdtListIri) return out;
    for_each_label(lexical, [&](size_t, std::string_view label) {
      out.push_back({std::string(label), 0});
    });
    return out;
  }
  std::optional<std::string> map_blank_labels(std::string_view lexical, std::string_view datatype,
                                              const CompositeLabelMapper& mapper) const override {
    if (datatype != kCdtListIri) return std::nullopt;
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

TEST(TryCanonicalize, BlankNodesInsideCompositeLiteralsAreHashedAndRelabelled) {
  RdfDatasetBuilder b;
  const TermId p = b.intern_iri("http://e/p");
  const TermId x = b.intern_blank("x", 0);
  b.intern_blank("y", 0);  // named only inside a composite literal
  b.insert_quad(x, p, b.intern_literal("[_:x, _:nope]", kCdtListIri, std::nullopt, std::nullopt),
                0);
  b.insert_quad(b.intern_iri("http://e/s"), p,
                b.intern_literal("[_:y]", kCdtListIri, std::nullopt, std::nullopt), 0);
  const TestCompositeLabels cdt;
  const std::string list = "^^<" + std::string(kCdtListIri) + "> .\n";
  EXPECT_EQ(overlay(*build(std::move(b)), &cdt), "<http://e/s> <http://e/p> \"[_:c14n0]\"" + list +
                                                     "_:c14n1 <http://e/p> \"[_:c14n1, _:nope]\"" +
                                                     list);
}

// Without a reader of composite literals a literal that names a blank node is refused; one
// whose "_:" lies inside a string or an IRI is plain data.
TEST(TryCanonicalize, CompositeLiteralsNamingBlankNodesNeedAReader) {
  const struct {
    std::string_view datatype;
    const char* lexical;
    bool refused;
  } cases[] = {
      {kCdtListIri, "[_:b0, 1]", true},
      {kCdtMapIri, "{\"k\":_:b0}", true},
      {kCdtListIri, "[\"_:b0\", '''x'_:'''', <http://e/_:x>]", false},
      {"http://e/dt", "[_:b0]", false},
  };
  for (const auto& c : cases) {
    RdfDatasetBuilder b;
    b.insert_quad(b.intern_iri("http://e/s"), b.intern_iri("http://e/p"),
                  b.intern_literal(c.lexical, c.datatype, std::nullopt, std::nullopt), 0);
    auto out = try_canonicalize(*build(std::move(b)));
    EXPECT_EQ(!out.has_value(), c.refused) << c.lexical;
    if (out) continue;
    EXPECT_EQ(out.error().kind, CanonError::Kind::DatasetRead);
    EXPECT_TRUE(canon_error_display(out.error()).starts_with("dataset read failed: unsupported: "))
        << canon_error_display(out.error());
  }
}

TEST(CanonicalFlatNquads, TextOrTheCallersRefusal) {
  RdfDatasetBuilder ok;
  ok.insert_quad(ok.intern_iri("http://e/s"), ok.intern_iri("http://e/p"), ok.intern_blank("x", 0),
                 0);
  EXPECT_EQ(canonical_flat_nquads(*build(std::move(ok)), "justify"),
            "<http://e/s> <http://e/p> _:c14n0 .\n");
  RdfDatasetBuilder bad;
  bad.insert_quad(bad.intern_iri("urn:korvan:rdfc:s"), bad.intern_iri("http://e/p"),
                  bad.intern_iri("http://e/o"), 0);
  EXPECT_EQ(canonical_flat_nquads(*build(std::move(bad)), "justify"),
            std::unexpected(std::string(
                "justify was refused canonicalization: the dataset carries the reserved IRI "
                "<urn:korvan:rdfc:s> in the subject position; <urn:korvan:rdfc:\u2026> is reserved "
                "by canonicalization profile korvan-rdfc12 v2 for the RDF 1.2 overlay and cannot "
                "appear in an input dataset")));
}

}  // namespace
}  // namespace korvan::rdf_core
