// Terms and quads for the tests of the stores: IRIs by local name under http://e.org/, plain
// string literals, the reifies predicate, quads in the default graph unless a graph is given, and
// the dataset a builder makes.
//
//   state.insert_quad(quad(iri("r"), reifies(), iri("t"), iri("g"))).value();
//   std::shared_ptr<const RdfDataset> d = build(std::move(builder));
#ifndef KORVAN_RDF_CORE_TESTING_FIXTURES_H_
#define KORVAN_RDF_CORE_TESTING_FIXTURES_H_

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core::testing {

inline RdfTerm iri(const std::string& local) { return RdfTerm::iri("http://e.org/" + local); }

inline RdfTerm lit(const std::string& text) {
  return RdfTerm::literal(text, std::string(kXsdString));
}

inline RdfTerm reifies() { return RdfTerm::iri(std::string(kRdfReifies)); }

inline OwnedQuad quad(RdfTerm s, RdfTerm p, RdfTerm o, std::optional<RdfTerm> g = std::nullopt) {
  return OwnedQuad{std::move(s), std::move(p), std::move(o), std::move(g)};
}

// The dataset `b` builds; a failed build fails the test.
inline std::shared_ptr<const RdfDataset> build(RdfDatasetBuilder b) {
  auto built = dataset_builder_build(std::move(b));
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return *built;
}

}  // namespace korvan::rdf_core::testing

#endif  // KORVAN_RDF_CORE_TESTING_FIXTURES_H_
