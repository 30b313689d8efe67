// Small datasets and terms for the engine's unit tests.
//
//   auto d = dataset_of({{iri("s"), iri("p"), lit("1", kXsdInteger)}});
#ifndef KORVAN_SPARQL_EVAL_TESTING_FIXTURES_H_
#define KORVAN_SPARQL_EVAL_TESTING_FIXTURES_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/rdf_term.h"

namespace korvan::sparql_eval::testing {

inline rdf_core::RdfTerm iri(std::string_view local) {
  return rdf_core::RdfTerm::iri("http://example.org/" + std::string(local));
}

inline rdf_core::RdfTerm lit(std::string lexical,
                             std::string_view datatype = "http://www.w3.org/2001/XMLSchema#string") {
  return rdf_core::RdfTerm::literal(std::move(lexical), std::string(datatype));
}

struct TestTriple {
  rdf_core::RdfTerm s, p, o;
};

// The frozen dataset of the triples, all in the default graph.
inline std::shared_ptr<const rdf_core::RdfDataset> dataset_of(const std::vector<TestTriple>& triples) {
  rdf_core::RdfDatasetBuilder b;
  for (const TestTriple& t : triples) {
    b.insert_quad(rdf_core::dataset_builder_import_term(b, t.s),
                  rdf_core::dataset_builder_import_term(b, t.p),
                  rdf_core::dataset_builder_import_term(b, t.o), 0);
  }
  return rdf_core::dataset_builder_freeze(std::move(b));
}

}  // namespace korvan::sparql_eval::testing

#endif  // KORVAN_SPARQL_EVAL_TESTING_FIXTURES_H_
