#include "rdf/jsonld/jsonld_diagnostic.h"

namespace korvan::rdf {

lex::RdfDiagnostic jsonld_diagnostic_new(std::string_view code, std::string message) {
  lex::RdfDiagnostic d(lex::DiagnosticSeverity::Error, std::string(code));
  d.message = std::move(message);
  return d;
}

lex::RdfDiagnostic jsonld_limit_diagnostic(std::string message) {
  return jsonld_diagnostic_new(kJsonLdContextLimit, std::move(message));
}

std::string backticked(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '`';
  out += text;
  out += '`';
  return out;
}

}  // namespace korvan::rdf
