#include "rdf-core/dataset/dataset_builder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "lex/escape/label_escape.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core {
namespace {

std::shared_ptr<const RdfDataset> build(RdfDatasetBuilder b) {
  auto built = dataset_builder_build(std::move(b));
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return built ? *built : nullptr;
}

// The blank nodes of a term table as (label, scope), in row order.
std::vector<std::pair<std::string, BlankScope>> blanks(const TermTable& terms) {
  std::vector<std::pair<std::string, BlankScope>> out;
  for (TermId id = 1; id <= terms.size(); ++id) {
    const TermView view = terms.get(id);
    if (view.kind == TermKind::Blank) out.emplace_back(std::string(view.text), view.scope);
  }
  return out;
}

TEST(DatasetBuilder, StatementSetsKeepEachRowOnce) {
  RdfDatasetBuilder b;
  const TermId s = b.intern_iri("http://e/s");
  const TermId p = b.intern_iri("http://e/p");
  const TermId g = b.intern_iri("http://e/g");
  EXPECT_EQ(b.insert_quad(s, p, s, 0), 0u);
  EXPECT_EQ(b.insert_quad(s, p, s, g), 1u);  // same triple, another graph: another row
  EXPECT_EQ(b.insert_quad(s, p, s, 0), 0u);
  EXPECT_EQ(b.insert_annotation(s, p, s, 0), 0u);
  EXPECT_EQ(b.insert_annotation(s, p, s, 0), 0u);
  EXPECT_EQ(b.quads().size(), 2u);
  EXPECT_EQ(b.annotations().size(), 1u);
  // Enough rows to grow the index several times; every row is still found where it was put.
  std::vector<uint32_t> rows;
  for (TermId o = 1; o <= 3; ++o) {
    for (uint32_t i = 0; i < 400; ++i) rows.push_back(b.insert_quad(s, p, o, i));
  }
  size_t k = 0;
  for (TermId o = 1; o <= 3; ++o) {
    for (uint32_t i = 0; i < 400; ++i) ASSERT_EQ(b.insert_quad(s, p, o, i), rows[k++]);
  }
  EXPECT_EQ(rows[0], 0u);  // (s p s) in the default graph was the first row
  EXPECT_EQ(b.quads().size(), 2u + 1200 - 2);
}

TEST(DatasetBuilder, FirstReifierInternsRdfReifies) {
  RdfDatasetBuilder b;
  const TermId a = b.intern_iri("http://e/a");
  const TermId t = b.intern_triple(a, a, a);
  EXPECT_EQ(b.rdf_reifies(), kNoTerm);
  EXPECT_EQ(b.push_reifier_in_graph(a, t, 0), 0u);
  EXPECT_EQ(b.terms().size(), 3u);
  EXPECT_EQ(b.terms().get(b.rdf_reifies()).text, kRdfReifies);
  EXPECT_EQ(b.push_reifier_in_graph(a, t, 0), 0u);
  EXPECT_EQ(b.push_reifier_in_graph(a, t, a), 1u);
  EXPECT_EQ(b.terms().size(), 3u);
}

TEST(DatasetBuilder, ContentIdsOfContentAddressedIris) {
  const std::string scheme = "urn:blob:";
  const std::string digits = "00ff" + std::string(60, 'a');
  RdfDatasetBuilder b;
  b.intern_iri(scheme + digits);  // before the scheme is set: not recorded
  b.set_content_scheme(scheme);
  const TermId hit = b.intern_iri(scheme + "10" + digits.substr(2));
  b.intern_iri(scheme + digits.substr(1));         // 63 digits
  b.intern_iri(scheme + "0F" + digits.substr(2));  // an upper-case digit
  b.intern_iri("urn:other:" + digits);             // another prefix
  const TermId p = b.intern_iri("http://e/p");
  b.insert_quad(hit, p, hit, 0);
  auto d = build(std::move(b));
  ASSERT_EQ(d->content_ids().size(), 1u);
  EXPECT_EQ(d->content_ids()[0].first, hit);
  const ContentId* id = d->content_id(hit);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ((*id)[0], 0x10);
  EXPECT_EQ((*id)[1], 0xff);
  EXPECT_EQ((*id)[31], 0xaa);
  EXPECT_EQ(d->content_id(p), nullptr);
  EXPECT_EQ(d->content_scheme(), scheme);
}

// A small dataset with blank nodes in scope 0 and scope 3, a reifier, an annotation, a location
// and a declared empty graph.
std::shared_ptr<const RdfDataset> merge_source() {
  RdfDatasetBuilder b;
  const TermId p = b.intern_iri("http://e/p");
  const TermId g = b.intern_iri("http://e/g");
  const TermId empty = b.intern_iri("http://e/empty");
  const TermId x0 = b.intern_blank("x", 0);
  const TermId x3 = b.intern_blank("x", 3);
  const TermId lit = b.intern_literal("v", {}, "en", {});
  const TermId t = b.intern_triple(x0, p, lit);
  const uint32_t row = b.insert_quad(x0, p, x3, g);
  lex::RdfLocation where;
  where.line = 7;
  b.set_quad_location(row, where);
  b.insert_quad(x3, p, t, 0);
  b.push_reifier_in_graph(x3, t, g);
  b.insert_annotation(x3, p, lit, 0);
  b.declare_named_graph(empty);
  return build(std::move(b));
}

TEST(DatasetBuilder, MergesTakeFreshScopesAndShareIrisAndLiterals) {
  const auto source = merge_source();
  RdfDatasetBuilder b;
  b.merge_dataset(*source);
  const size_t terms_after_one = b.terms().size();
  b.merge_dataset(*source);
  // IRIs, the literal and its datatype are shared; blank nodes and the triple term are not.
  EXPECT_EQ(b.terms().size(), terms_after_one + 3);
  const std::vector<std::pair<std::string, BlankScope>> expected = {
      {"x", 1}, {"korvanesc3_x", 1}, {"x", 2}, {"korvanesc3_x", 2}};
  EXPECT_EQ(blanks(b.terms()), expected);
  EXPECT_EQ(b.used_scopes(), (std::set<BlankScope>{1, 2}));
  EXPECT_EQ(b.quads().size(), 4u);
  EXPECT_EQ(b.reifiers().size(), 2u);
  EXPECT_EQ(b.annotations().size(), 2u);
  EXPECT_EQ(b.locations().size(), 2u);

  auto merged = build(std::move(b));
  EXPECT_EQ(merged->named_graphs().size(), 2u);  // e:g and the declared empty graph
  EXPECT_TRUE(merged->caps().source_locations);
  ASSERT_EQ(merged->locations().size(), 2u);
  EXPECT_EQ(merged->locations()[0].location.line, 7u);
}

TEST(DatasetBuilder, MergeScopeSkipsScopesInUse) {
  const auto source = merge_source();
  RdfDatasetBuilder b;
  b.intern_blank("own", 1);
  b.intern_blank("own", 2);
  b.merge_dataset(*source);
  EXPECT_EQ(blanks(b.terms()).back(), (std::pair<std::string, BlankScope>{"korvanesc3_x", 3}));
  b.intern_blank("own", 4);
  b.merge_dataset(*source);
  EXPECT_EQ(blanks(b.terms()).back(), (std::pair<std::string, BlankScope>{"korvanesc3_x", 5}));
}

TEST(DatasetBuilder, CopyKeepsTermIdentityAndAddsNothingTwice) {
  const auto source = merge_source();
  RdfDatasetBuilder b;
  const TermId p = b.intern_iri("http://e/p");  // the source's e:p maps to this id
  dataset_copy_into_builder(*source, b);
  const size_t terms = b.terms().size();
  const std::vector<std::pair<std::string, BlankScope>> expected = {{"x", 0}, {"x", 3}};
  EXPECT_EQ(blanks(b.terms()), expected);
  EXPECT_EQ(b.used_scopes(), (std::set<BlankScope>{3}));
  EXPECT_EQ(b.quads()[0].p, p);
  EXPECT_TRUE(b.locations().empty());
  dataset_copy_into_builder(*source, b);
  EXPECT_EQ(b.terms().size(), terms);
  EXPECT_EQ(b.quads().size(), 2u);
  EXPECT_EQ(b.reifiers().size(), 1u);
  EXPECT_EQ(b.annotations().size(), 1u);
  auto copy = build(std::move(b));
  EXPECT_EQ(copy->named_graphs().size(), 2u);  // the declared empty graph is still declared

  RdfDatasetBuilder empty_target;
  dataset_copy_into_builder(*build(RdfDatasetBuilder()), empty_target);
  EXPECT_TRUE(empty_target.terms().empty());
  EXPECT_TRUE(empty_target.quads().empty());
}

TEST(DatasetBuilder, OwnedTermsCarryOrReceiveTheirScope) {
  RdfDatasetBuilder b;
  const TermId decoded = dataset_builder_intern_owned_term(b, QuadTerm::blank("korvanesc5_b"), 0);
  const TermId kept = dataset_builder_intern_owned_term(b, QuadTerm::blank("korvanesc5_b"), 9);
  const TermId plain = dataset_builder_intern_owned_term(b, QuadTerm::blank("b"), 0);
  const std::vector<std::pair<std::string, BlankScope>> expected = {
      {"b", 5}, {"korvanesc5_b", 9}, {"b", 0}};
  EXPECT_EQ(blanks(b.terms()), expected);
  EXPECT_EQ(std::vector<TermId>({decoded, kept, plain}), std::vector<TermId>({1, 2, 3}));
  EXPECT_EQ(b.used_scopes(), (std::set<BlankScope>{5, 9}));
  // The engine's owned terms keep their scope as they are.
  EXPECT_EQ(dataset_builder_import_term(b, RdfTerm::blank("b", 5)), decoded);
}

TEST(DatasetBuilder, NestedTermsAreInternedPartsFirst) {
  RdfDatasetBuilder b;
  const QuadTerm inner =
      QuadTerm::triple(QuadTerm::iri("http://e/s"), "http://e/p",
                       QuadTerm::literal({"x", std::nullopt, std::nullopt, std::nullopt}));
  const QuadTerm outer = QuadTerm::triple(QuadTerm::blank("b"), "http://e/q", inner);
  const TermId id = dataset_builder_intern_owned_term(b, outer, 0);
  EXPECT_EQ(id, b.terms().size());
  ASSERT_EQ(b.terms().size(), 8u);  // b, q, s, p, xsd:string, "x", inner, outer
  EXPECT_EQ(b.get_term(1).kind, TermKind::Blank);
  EXPECT_EQ(b.get_term(2).text, "http://e/q");
  EXPECT_EQ(b.get_term(3).text, "http://e/s");
  EXPECT_EQ(b.get_term(5).text, "http://www.w3.org/2001/XMLSchema#string");
  EXPECT_EQ(b.get_term(7).kind, TermKind::Triple);
  // The same term as an engine term folds to the same id and adds nothing.
  const RdfTerm engine = RdfTerm::triple(
      RdfTerm::blank("b"), RdfTerm::iri("http://e/q"),
      RdfTerm::triple(RdfTerm::iri("http://e/s"), RdfTerm::iri("http://e/p"),
                      RdfTerm::literal("x", "http://www.w3.org/2001/XMLSchema#string")));
  EXPECT_EQ(dataset_builder_import_term(b, engine), id);
  EXPECT_EQ(b.terms().size(), 8u);
}

TEST(DatasetBuilder, OwnedRecordsAddQuadsLocationsAndReifiers) {
  RdfDatasetBuilder b;
  OwnedQuadRecord record{QuadTerm::iri("http://e/s"), "http://e/p", QuadTerm::iri("http://e/o"),
                         std::nullopt};
  record.location = lex::RdfLocation();
  record.location->line = 3;
  EXPECT_EQ(dataset_builder_add_owned_quad(b, record, 0), 0u);
  record.location = std::nullopt;
  EXPECT_EQ(dataset_builder_add_owned_quad(b, record, 0), 0u);
  record.graph_name = QuadTerm::blank("g");
  record.location = lex::RdfLocation();
  EXPECT_EQ(dataset_builder_add_owned_quad(b, record, 0), 1u);
  EXPECT_EQ(b.locations().size(), 1u);  // the empty location is not kept

  const OwnedReifierRecord reifier{
      {QuadTerm::iri("http://e/a"), "http://e/p", QuadTerm::iri("http://e/b")},
      std::nullopt,
      QuadTerm::blank("r"),
      std::nullopt};
  EXPECT_EQ(dataset_builder_add_owned_reifier(b, reifier, 0), 0u);
  auto d = build(std::move(b));
  EXPECT_TRUE(d->caps().quoted_triples);  // the triple term exists though no quad names it
  ASSERT_EQ(d->reifiers().size(), 1u);
  EXPECT_EQ(d->terms().get(d->reifiers()[0].triple).kind, TermKind::Triple);
}

// Labels written "_:label" (letters, digits and '_') inside literals of one test datatype.
class TestCompositeLabels : public CompositeLiteralLabels {
 public:
  static constexpr std::string_view kList = "http://e/cdt#List";

  std::vector<CompositeLabel> blank_labels(std::string_view lexical,
                                           std::string_view datatype) const override {
    std::vector<CompositeLabel> out;
    if (datatype != kList) return out;
    for (auto [begin, end] : spans(lexical)) {
      const lex::DecodedLabel d = lex::decode_escaped_label(
          lexical.substr(begin + 2, end - begin - 2), lex::LabelKind::BlankNodeLabel);
      out.push_back({std::string(d.label.view()), d.scope});
    }
    return out;
  }
  std::optional<std::string> map_blank_labels(std::string_view lexical, std::string_view datatype,
                                              const CompositeLabelMapper& mapper) const override {
    if (datatype != kList) return std::nullopt;
    std::string out;
    size_t at = 0;
    for (auto [begin, end] : spans(lexical)) {
      out += lexical.substr(at, begin - at);
      out += mapper(lexical.substr(begin + 2, end - begin - 2)).value();
      at = end;
    }
    return out + std::string(lexical.substr(at));
  }

 private:
  static std::vector<std::pair<size_t, size_t>> spans(std::string_view text) {
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t i = text.find("_:"); i != std::string_view::npos; i = text.find("_:", i + 2)) {
      size_t end = i + 2;
      while (end < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
        ++end;
      }
      out.emplace_back(i, end);
    }
    return out;
  }
};

TEST(DatasetBuilder, CompositeLiteralsNameTheirBlankNodes) {
  const TestCompositeLabels labels;
  RdfDatasetBuilder b;
  b.set_composite_labels(&labels);
  const TermId list =
      b.intern_literal("[_:b1, _:korvanesc4_b2]", TestCompositeLabels::kList, {}, {});
  const std::vector<std::pair<std::string, BlankScope>> named = {{"b1", 0}, {"b2", 4}};
  EXPECT_EQ(blanks(b.terms()), named);
  EXPECT_EQ(b.used_scopes(), (std::set<BlankScope>{4}));
  EXPECT_GT(list, b.terms().size() - 1);  // the literal comes after the blank nodes it names

  // Under a non-zero scope the labels inside the literal move into that scope with the blank
  // nodes themselves.
  const QuadTerm owned = QuadTerm::literal(
      {"[_:b1]", std::string(TestCompositeLabels::kList), std::nullopt, std::nullopt});
  const TermId scoped = dataset_builder_intern_owned_term(b, owned, 7);
  EXPECT_EQ(b.get_term(scoped).text, "[_:korvanesc7_b1]");
  EXPECT_EQ(dataset_builder_intern_owned_term(b, QuadTerm::blank("b1"), 7),
            rdf_dataset_find_blank(b.terms(), "b1", 7));
}

}  // namespace
}  // namespace korvan::rdf_core
