#include "sparql-results/json_read.h"

#include "base/internal_failure.h"
#include "base/try.h"

namespace korvan::sparql_results {
namespace {

SparqlResultsError converted(lex::JsonError e) { return sparql_json_error_from_json(e); }

}  // namespace

[[nodiscard]] std::expected<HeadOutcome, SparqlResultsError> sparql_json_head_read(
    lex::JsonCursor& c) {
  if (lex::json_peek_value_kind(c) != lex::JsonPeekKind::Object) {
    KORVAN_TRY_MAP(lex::json_skip_value(c), converted);
    return HeadDeferred{SparqlResultsError::format("SPARQL-JSON: missing `head` object")};
  }
  KORVAN_TRY_MAP(lex::json_open_container(c), converted);
  std::optional<HeadOutcome> variables;
  for (;;) {
    std::optional<lex::CowText> name = KORVAN_TRY_MAP(lex::json_next_member_name(c), converted);
    if (!name) break;
    if (name->view() != "vars" || variables) {
      KORVAN_TRY_MAP(lex::json_skip_value(c), converted);
      continue;
    }
    if (lex::json_peek_value_kind(c) != lex::JsonPeekKind::Array) {
      variables = HeadVariables{};
      KORVAN_TRY_MAP(lex::json_skip_value(c), converted);
      continue;
    }
    KORVAN_TRY_MAP(lex::json_open_container(c), converted);
    HeadOutcome list = HeadVariables{};
    while (KORVAN_TRY_MAP(lex::json_next_array_element(c), converted)) {
      auto* names = std::get_if<HeadVariables>(&list);
      if (names != nullptr && lex::json_peek_value_kind(c) == lex::JsonPeekKind::String) {
        std::optional<lex::CowText> text =
            KORVAN_TRY_MAP(lex::json_read_optional_string(c), converted);
        if (!text) {
          base::throw_internal_failure(
              "internal error: entered unreachable code: a string begins at the cursor");
        }
        names->names.emplace_back(text->view());
        continue;
      }
      if (names != nullptr) {
        list = HeadDeferred{
            SparqlResultsError::format("SPARQL-JSON: `head.vars` entry is not a string")};
      }
      KORVAN_TRY_MAP(lex::json_skip_value(c), converted);
    }
    variables = std::move(list);
  }
  if (!variables) return HeadVariables{};
  return std::move(*variables);
}

}  // namespace korvan::sparql_results
