// Finding the local term that a given term has in one source of a composite view.
//
// The finders never intern. By source kind: a frozen source looks the term up in its dataset; a
// delta-view source in its base first and then in its delta dataset (a delta hit is named
// through the delta's pair table, so a term the base holds always comes back as a native slot);
// a selection finds the term in its inner view and answers its projected id. A literal whose
// embedded blank labels were rewritten by the view is found only by its rewritten lexical form.
// Results are local terms; nothing means the source does not hold the term.
//
//   std::optional<LocalSlot> t = composite_source_find_iri(view.sources[k], "http://e/x");
//   std::optional<LocalSlot> u = composite_source_find_term(owned, view.sources[k], view, k);
//
// Owned terms (`RdfTerm`) carry blank scopes of the view's composite scope space; the finders
// given a label and scope directly take the source's own local scope.
#ifndef KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_FIND_H_
#define KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_FIND_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "rdf-core/composite/composite_view.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/dataset/scan_vocabulary.h"

namespace korvan::rdf_core {

std::optional<LocalSlot> composite_source_find_iri(const CompositeSource& source,
                                                   std::string_view iri);

// `scope` is the source's own local scope.
std::optional<LocalSlot> composite_source_find_blank(const CompositeSource& source,
                                                     std::string_view label, uint32_t scope);

// `lexical_form` is compared with the literals' effective lexical forms.
std::optional<LocalSlot> composite_source_find_literal(const CompositeSource& source,
                                                       std::string_view lexical_form,
                                                       std::string_view datatype,
                                                       std::optional<std::string_view> language,
                                                       std::optional<BaseDirection> direction);

// The triple term of three local terms of the source.
std::optional<LocalSlot> composite_source_find_triple_term(const CompositeSource& source,
                                                           LocalSlot s, LocalSlot p, LocalSlot o);

// The local term of an owned term in source `k` of `view`, triple terms folded without
// recursion.
std::optional<LocalSlot> composite_source_find_term(const RdfTerm& term,
                                                    const CompositeSource& source,
                                                    const CompositeView& view, size_t k);

// As `composite_source_find_term` for a term that is not a triple term (internal error
// otherwise); a blank node's composite scope is turned into the source's smallest local scope
// mapping to it.
std::optional<LocalSlot> composite_source_find_leaf(const RdfTerm& term,
                                                    const CompositeSource& source,
                                                    const CompositeView& view, size_t k);

// (0, projected id) of an owned term in a selection: the first inner source holding the term
// gives the inner composite id; nothing when no inner source holds it or the selection does not
// reach it.
std::optional<LocalSlot> selected_source_find_term(const SelectedSubset& selection,
                                                   const RdfTerm& term);

// The owned value of a selection's local term; nothing for a delta slot or an id beyond the
// handle table.
std::optional<RdfTerm> selected_source_term_value(const SelectedSubset& selection, LocalSlot term);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_FIND_H_
