// The refusal texts of the retrieval functions' argument readers, and the text test they apply
// to a producer's fidelity axes.
//
// The retrieval functions read producers and statistics from Python dictionaries and tuples;
// every refusal but one begins with the caller's context text (the argument path being read)
// followed by ": ". The Python-side readers (bindings/python) raise these texts as TypeError or
// ValueError.
//
//   retrieval_fidelity_type_message("producers[0]", "recall");
//   // "producers[0]: a fidelity's `recall` must be a str or None"
#ifndef KORVAN_RDF_CORE_RETRIEVAL_RETRIEVAL_ARGUMENT_ERRORS_H_
#define KORVAN_RDF_CORE_RETRIEVAL_RETRIEVAL_ARGUMENT_ERRORS_H_

#include <string>
#include <string_view>

namespace korvan::rdf_core {

// TypeError: "{ctx}: a fidelity's `{key}` must be a str or None".
std::string retrieval_fidelity_type_message(std::string_view ctx, std::string_view key);

// ValueError of a fidelity axis whose text holds only white space.
std::string retrieval_fidelity_empty_message(std::string_view ctx, std::string_view key);

// TypeError: "{ctx}: an attestation's `{key}` must be a str or None".
std::string retrieval_attestation_type_message(std::string_view ctx, std::string_view key);

// TypeError: "{ctx}: `guard` is (max_candidates, max_neighbours), two non-negative integers".
std::string retrieval_guard_type_message(std::string_view ctx);

// ValueError: "{ctx}: " followed by the display text of an evaluation error.
std::string retrieval_context_eval_message(std::string_view ctx, std::string_view eval_display);

// TypeError: "`statistics[{key}]` must be a string", the key in its quoted form ("k\"ey").
std::string retrieval_statistics_type_message(std::string_view key);

// Whether UTF-8 `text` holds a character that is not Unicode White_Space.
bool text_has_non_white_space(std::string_view text);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_RETRIEVAL_RETRIEVAL_ARGUMENT_ERRORS_H_
