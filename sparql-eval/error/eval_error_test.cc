#include "sparql-eval/error/eval_error.h"

#include <gtest/gtest.h>

namespace korvan::sparql_eval {
namespace {

TEST(EvalError, CodesAndMessages) {
  struct Case {
    EvalError error;
    std::string_view code;
    std::string message;
  };
  const Case cases[] = {
      {EvalError::unsupported("OPTIONAL"), "native-sparql-unsupported", "unsupported: OPTIONAL"},
      {EvalError::unsupported("f", UnsupportedKind::CustomFunction),
       "native-sparql-custom-function", "unsupported: f"},
      {EvalError::remote("x"), "native-sparql-service-failed", "SERVICE federation error: x"},
      {EvalError::service_unconfigured("x"), "native-sparql-service-unconfigured",
       "SERVICE federation error: x"},
      {EvalError::service_denied("http://e", ServiceCapability::Network, "no"),
       "native-sparql-service-denied",
       "SERVICE federation denied: <http://e> withholds the network capability: no"},
      {EvalError::internal("broken"), "native-sparql-query-eval",
       "internal evaluator error: broken"},
      {EvalError::exists_scope_collision("x", "BIND target"), "native-sparql-query-eval",
       "BIND target ?x inside EXISTS is already in scope on the row being filtered: the "
       "substitution semantics define no answer for a rebinding"},
      {EvalError::stack_exhausted("OPTIONAL"), "native-sparql-evaluation-stack-exhausted",
       "evaluation stack exhausted: the request's nesting exceeds what this host's stack can "
       "evaluate (OPTIONAL needs more stack than this thread has left above its 131072-byte "
       "reserve); run it on a thread with a larger stack"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval_error_code(c.error, RequestKind::Query), c.code);
    EXPECT_EQ(eval_error_message(c.error), c.message);
  }
}

TEST(EvalError, FallbackCodeDependsOnTheRequest) {
  const EvalError e = EvalError::internal("x");
  EXPECT_EQ(eval_error_code(e, RequestKind::Query), "native-sparql-query-eval");
  EXPECT_EQ(eval_error_code(e, RequestKind::Update), "native-sparql-update-eval");
}

TEST(EvalError, ADatasetErrorKeepsTheInnerCode) {
  lex::RdfDiagnostic inner(lex::DiagnosticSeverity::Error, "rdf-something");
  inner.message = "bad row";
  lex::RdfDiagnostic d =
      eval_error_to_diagnostic(EvalError::dataset(inner), RequestKind::Query);
  EXPECT_EQ(d.code, "rdf-something");
  EXPECT_EQ(d.message, "the dataset this request builds refused it: bad row");
  EXPECT_FALSE(d.detail);
}

TEST(EvalError, CappedTextsEndOnACharacterBoundary) {
  const std::string ascii(3000, 'a');
  const std::string capped = capped_error_text(ascii);
  EXPECT_EQ(capped.size(), 2048u);
  EXPECT_EQ(capped.substr(0, 2033), ascii.substr(0, 2033));
  EXPECT_TRUE(capped.ends_with("\xE2\x80\xA6 [truncated]"));
  // A two-byte character on bytes 2033 and 2034 (one-based) is not split.
  const std::string straddle = std::string(2032, 'a') + "\xC3\xA9" + std::string(100, 'b');
  EXPECT_EQ(capped_error_text(straddle), std::string(2032, 'a') + "\xE2\x80\xA6 [truncated]");
  EXPECT_EQ(capped_error_text("short"), "short");
}

}  // namespace
}  // namespace korvan::sparql_eval
