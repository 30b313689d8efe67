// See retrieval_argument_errors.h.
#include "rdf-core/retrieval/retrieval_argument_errors.h"

#include "lex/text/grammar_terminals.h"
#include "lex/escape/quote.h"
#include "lex/text/text_format.h"
#include "lex/text/utf8.h"

namespace korvan::rdf_core {

std::string retrieval_fidelity_type_message(std::string_view ctx, std::string_view key) {
  return lex::str_cat(ctx, ": a fidelity's `", key, "` must be a str or None");
}

std::string retrieval_fidelity_empty_message(std::string_view ctx, std::string_view key) {
  return lex::str_cat(
      ctx, ": `fidelity` declares a degraded `", key,
      "` but supplies no evidence for it. A consumer carries this string into its answer "
      "verbatim, so an empty one reports a degraded stratum while saying nothing a reader can "
      "act on. State what the producer does not promise, or write None for this axis");
}

std::string retrieval_attestation_type_message(std::string_view ctx, std::string_view key) {
  return lex::str_cat(ctx, ": an attestation's `", key, "` must be a str or None");
}

std::string retrieval_guard_type_message(std::string_view ctx) {
  return lex::str_cat(ctx,
                      ": `guard` is (max_candidates, max_neighbours), two non-negative integers");
}

std::string retrieval_context_eval_message(std::string_view ctx, std::string_view eval_display) {
  return lex::str_cat(ctx, ": ", eval_display);
}

std::string retrieval_statistics_type_message(std::string_view key) {
  std::string out = "`statistics[";
  lex::append_quoted_text(out, key);
  out += "]` must be a string";
  return out;
}

bool text_has_non_white_space(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    lex::Utf8Decoded d = lex::utf8_decode(text.substr(i));
    if (!d.valid || !lex::is_white_space(d.c)) return true;
    i += d.length;
  }
  return false;
}

}  // namespace korvan::rdf_core
