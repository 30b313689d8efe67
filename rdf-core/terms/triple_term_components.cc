// See triple_term_components.h.
#include "rdf-core/terms/triple_term_components.h"

namespace korvan::rdf_core {

std::optional<RdfTerm> triple_component_copy(const RdfTerm* argument, TripleComponent which) {
  if (argument == nullptr || !argument->is_triple()) return std::nullopt;
  const RdfTriple& triple = argument->as_triple();
  // The accessors refuse an emptied slot, so all three are checked before one is copied.
  const RdfTerm* parts[] = {&triple.subject(), &triple.predicate(), &triple.object()};
  return rdf_term_clone(*parts[static_cast<uint8_t>(which)]);
}

bool construct_triple_admissible(const RdfTerm& s, const RdfTerm& p, const RdfTerm& o) {
  const RdfTerm* subject = &s;
  const RdfTerm* predicate = &p;
  const RdfTerm* object = &o;
  while (true) {
    if (!(subject->is_iri() || subject->is_blank()) || !predicate->is_iri()) return false;
    if (!object->is_triple()) return true;
    const RdfTriple& nested = object->as_triple();
    subject = &nested.subject();
    predicate = &nested.predicate();
    object = &nested.object();
  }
}

std::array<TermId, 3> construct_import_triple(RdfDatasetBuilder& out, const RdfTerm& s,
                                              const RdfTerm& p, const RdfTerm& o) {
  const TermId subject = dataset_builder_import_term(out, s);
  const TermId predicate = dataset_builder_import_term(out, p);
  const TermId object = dataset_builder_import_term(out, o);
  return {subject, predicate, object};
}

}  // namespace korvan::rdf_core
