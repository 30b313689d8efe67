// Small datasets for the tests of the composite view: quads written as "s p o [g]" with IRIs
// by local name under http://e/ and blank nodes as "_:label" or "_:label@scope".
//
//   std::shared_ptr<const RdfDataset> d = composite_fixture_dataset({{"a", "p", "_:b@1", "g"}});
#ifndef KORVAN_RDF_CORE_COMPOSITE_TESTING_COMPOSITE_TEST_FIXTURES_H_
#define KORVAN_RDF_CORE_COMPOSITE_TESTING_COMPOSITE_TEST_FIXTURES_H_

#include <memory>
#include <string>
#include <vector>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/term_lookup.h"

namespace korvan::rdf_core::internal {

inline std::string fixture_iri(const std::string& local) { return "http://e/" + local; }

inline std::shared_ptr<const RdfDataset> composite_fixture_dataset(
    const std::vector<std::vector<std::string>>& quads) {
  RdfDatasetBuilder b;
  auto term = [&](const std::string& t) {
    if (t.rfind("_:", 0) == 0) {
      const size_t at = t.find('@');
      const BlankScope scope = at == std::string::npos ? 0 : std::stoul(t.substr(at + 1));
      return b.intern_blank(t.substr(2, at == std::string::npos ? std::string::npos : at - 2),
                            scope);
    }
    return b.intern_iri(fixture_iri(t));
  };
  for (const auto& q : quads) {
    const TermId g = q.size() > 3 ? term(q[3]) : kNoTerm;
    b.insert_quad(term(q[0]), term(q[1]), term(q[2]), g);
  }
  return dataset_builder_build(std::move(b)).value();
}

// The id of IRI http://e/<local> in `d`, or 0.
inline TermId fixture_iri_id(const std::shared_ptr<const RdfDataset>& d, const std::string& local) {
  return rdf_dataset_find_iri(d->terms(), fixture_iri(local));
}

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_COMPOSITE_TESTING_COMPOSITE_TEST_FIXTURES_H_
