#include "rdf/statements/owned_statements.h"

#include <gtest/gtest.h>

#include "rdf/codec/codec_quads.h"
#include "rdf/codec/parse_entry.h"

namespace korvan::rdf {
namespace {

TEST(OwnedStatements, QuadsThenReifierBindingsThenAnnotations) {
  auto d = native_codecs_parse_bytes(
      "PREFIX : <urn:x:>\n"
      ":a :b :c .\n"
      "GRAPH :g { :r rdf:reifies <<( :s :p :o )>> . :r :src :w }\n",
      "application/trig", std::nullopt);
  ASSERT_TRUE(d.has_value()) << d.error().to_string();
  std::vector<rdf_core::OwnedQuadRecord> records = dataset_into_owned_statements(**d);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].predicate, "urn:x:b");
  EXPECT_EQ(records[1].predicate, rdf_core::kRdfReifies);
  EXPECT_TRUE(records[1].object.is_triple());
  ASSERT_TRUE(records[1].graph_name.has_value());
  EXPECT_EQ(records[1].graph_name->as_iri().text, "urn:x:g");
  EXPECT_EQ(records[2].predicate, "urn:x:src");

  // Built back verbatim, the statement layer becomes ordinary quads; a repeated quad is kept
  // once.
  records.push_back(records[0]);
  auto copy = dataset_from_quads_verbatim(records);
  ASSERT_TRUE(copy.has_value()) << copy.error();
  EXPECT_EQ((*copy)->quad_count(), 3u);
  EXPECT_TRUE((*copy)->reifiers().empty());
}

TEST(OwnedStatements, CodecStatementsKeepReifiesAsAQuad) {
  std::vector<CodecStatement> statements;
  CodecStatement st;
  st.subject = CodecIri{"urn:x:r"};
  st.predicate = std::string(rdf_core::kRdfReifies);
  st.object = CodecIri{"urn:x:o"};
  statements.push_back(std::move(st));
  auto d = codec_statements_into_dataset(statements);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ((*d)->quad_count(), 1u);
  EXPECT_TRUE((*d)->reifiers().empty());
}

}  // namespace
}  // namespace korvan::rdf
