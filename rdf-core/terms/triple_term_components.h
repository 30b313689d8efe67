// Taking owned triple terms apart: one component of a triple term for the SPARQL functions
// SUBJECT, PREDICATE and OBJECT, and one CONSTRUCT template triple checked and imported into the
// output builder.
//
//   std::optional<RdfTerm> s = triple_component_checked(arg, TripleComponent::kSubject,
//                                                       term_check_well_formed);
//   auto ids = construct_template_triple(out, std::move(s_inst), std::move(p_inst),
//                                        std::move(o_inst), classify_blanks);
//
// A component is copied without recursion; a CONSTRUCT triple whose subject is not an IRI or
// blank node, whose predicate is not an IRI, or whose object chain of triple terms holds such a
// triple, is skipped silently (none), as is one with an unbound position.
#ifndef KORVAN_RDF_CORE_TERMS_TRIPLE_TERM_COMPONENTS_H_
#define KORVAN_RDF_CORE_TERMS_TRIPLE_TERM_COMPONENTS_H_

#include <array>
#include <optional>
#include <utility>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

enum class TripleComponent : uint8_t { kSubject, kPredicate, kObject };

// A deep copy of the requested component of `argument`; none when the argument is absent or not
// a triple term. Every component slot of the triple must be full.
std::optional<RdfTerm> triple_component_copy(const RdfTerm* argument, TripleComponent which);

// The component as the SPARQL function returns it before interning: the copy of
// `triple_component_copy`, kept only when `well_formed(copy)` holds (the evaluation's check that
// every literal inside has a well-formed language tag). None is the call's error result.
template <class WellFormed>
std::optional<RdfTerm> triple_component_checked(const RdfTerm* argument, TripleComponent which,
                                                WellFormed&& well_formed) {
  std::optional<RdfTerm> copy = triple_component_copy(argument, which);
  if (copy && !well_formed(std::as_const(*copy))) copy.reset();
  return copy;
}

// Whether an instantiated triple may enter a CONSTRUCT output: the subject is an IRI or a blank
// node, the predicate an IRI, and every triple term met following the object while it is a
// triple term has an IRI or blank-node subject and an IRI predicate.
bool construct_triple_admissible(const RdfTerm& s, const RdfTerm& p, const RdfTerm& o);

// Imports the subject, the predicate and the object, in this order, into `out`.
std::array<TermId, 3> construct_import_triple(RdfDatasetBuilder& out, const RdfTerm& s,
                                              const RdfTerm& p, const RdfTerm& o);

// One CONSTRUCT template triple for one solution, its positions already instantiated (none for
// an unbound variable): checked, its subject's and object's blank nodes given their
// per-solution identity by `classify` (RdfTerm -> RdfTerm), and imported. None when it is
// skipped.
template <class Classify>
std::optional<std::array<TermId, 3>> construct_template_triple(RdfDatasetBuilder& out,
                                                               std::optional<RdfTerm> s,
                                                               std::optional<RdfTerm> p,
                                                               std::optional<RdfTerm> o,
                                                               Classify&& classify) {
  if (!s || !p || !o || !construct_triple_admissible(*s, *p, *o)) return std::nullopt;
  RdfTerm subject = classify(std::move(*s));
  RdfTerm object = classify(std::move(*o));
  return construct_import_triple(out, subject, *p, object);
}

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_TRIPLE_TERM_COMPONENTS_H_
