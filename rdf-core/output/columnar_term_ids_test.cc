#include "rdf-core/output/columnar_term_ids.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan::rdf_core {
namespace {

RdfTerm iri(const char* name) { return RdfTerm::iri(std::string("http://e/") + name); }

class ColumnarTermIds : public ::testing::Test {
 protected:
  // Ids 1 to 4 resolve to s, p, o, g; id 5 resolves to a term the dictionary lacks; id 6 is
  // in the dictionary's terms but not resolved.
  ColumnarTermIds() {
    closure_.emplace(1, iri("s"));
    closure_.emplace(2, iri("p"));
    closure_.emplace(3, RdfTerm::triple(iri("s"), iri("p"), iri("o")));
    closure_.emplace(4, iri("g"));
    closure_.emplace(5, iri("missing"));
    dictionary_.emplace(iri("g"), 0);
    dictionary_.emplace(iri("p"), 1);
    dictionary_.emplace(iri("s"), 2);
    dictionary_.emplace(RdfTerm::triple(iri("s"), iri("p"), iri("o")), 3);
    dictionary_.emplace(iri("unresolved"), 4);
  }

  ColumnarClosure closure_;
  ColumnarDictionary dictionary_;
};

const ColumnarError kNotResolved{"source id was not resolved", "term closure"};
const ColumnarError kNotInDictionary{"value is absent from dictionary", "term reference"};

TEST_F(ColumnarTermIds, QuadRows) {
  const struct {
    const char* name;
    std::vector<QuadRow> quads;
    std::expected<std::vector<ColumnarQuadRef>, ColumnarError> expected;
  } cases[] = {
      {"default and named graph",
       {{1, 2, 3, 0}, {1, 2, 1, 4}},
       std::vector<ColumnarQuadRef>{{2, 1, 3, std::nullopt}, {2, 1, 2, 0}}},
      {"unresolved id stops the sequence",
       {{1, 2, 3, 0}, {1, 2, 6, 0}},
       std::unexpected(kNotResolved)},
      {"unresolved graph", {{1, 2, 3, 6}}, std::unexpected(kNotResolved)},
      {"term not in the dictionary", {{1, 2, 5, 0}}, std::unexpected(kNotInDictionary)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(columnar_quad_row(closure_, dictionary_, c.quads), c.expected);
  }
}

TEST_F(ColumnarTermIds, GraphRefAndClosureTerms) {
  using Ref = std::expected<std::optional<uint64_t>, ColumnarError>;
  EXPECT_EQ(columnar_graph_ref(closure_, dictionary_, 0), Ref(std::nullopt));
  EXPECT_EQ(columnar_graph_ref(closure_, dictionary_, 4), Ref(0));
  EXPECT_EQ(columnar_graph_ref(closure_, dictionary_, 5), Ref(std::unexpected(kNotInDictionary)));

  const TermId ids[] = {3, 1};
  auto terms = columnar_closure_terms(closure_, ids);
  ASSERT_TRUE(terms.has_value());
  EXPECT_EQ(*terms,
            (std::vector<RdfTerm>{RdfTerm::triple(iri("s"), iri("p"), iri("o")), iri("s")}));
  const TermId missing[] = {1, 6};
  EXPECT_EQ(columnar_closure_terms(closure_, missing), std::unexpected(kNotResolved));
}

}  // namespace
}  // namespace korvan::rdf_core
