#include "sparql-eval/error/eval_error.h"

#include <cstdio>
#include <string>

#include "rdf-core/terms/term_export.h"

namespace korvan::sparql_eval {
namespace {

// The stack reserve and the budgets of a host with a bounded call stack, as the messages print
// them.
constexpr std::string_view kStackReserve = "131072";
constexpr std::string_view kHostStackBudget = "655360";
constexpr std::string_view kHostNestingBudget = "284";

// Room of a capped message before its marker, and the marker.
constexpr size_t kCappedRoom = 2033;
constexpr std::string_view kTruncatedMarker = "\xE2\x80\xA6 [truncated]";

std::string hex_fixed16(uint64_t value) {
  char buffer[19];
  std::snprintf(buffer, sizeof buffer, "0x%016llx", static_cast<unsigned long long>(value));
  return buffer;
}

std::string hex_plain(uint64_t value) {
  char buffer[19];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
  return buffer;
}

void append_float_fault(std::string& out, const FloatEnvironmentFault& fault) {
  switch (fault.kind) {
    case FloatEnvironmentFault::Kind::FlushToZero:
      out += "the thread flushes subnormals to zero (";
      break;
    case FloatEnvironmentFault::Kind::RoundingMode:
      out += "the thread rounds other than to nearest, ties to even (";
      break;
    case FloatEnvironmentFault::Kind::DoubleRounding:
      out += "the thread rounds binary64 results twice, through a wider format (";
      break;
  }
  if (fault.evidence == FloatEnvironmentFault::Evidence::Probe) {
    out += '`';
    out += fault.name;
    out += "` gave ";
    out += hex_fixed16(fault.observed);
    out += " where IEEE-754 gives ";
    out += hex_fixed16(fault.expected);
  } else {
    out += "its ";
    out += fault.name;
    out += " reads ";
    out += hex_plain(fault.observed);
  }
  out +=
      "); binary64 distances computed under it differ from the IEEE-754 results the arithmetic "
      "defines, so they are refused rather than ranked";
}

}  // namespace

std::string_view service_capability_name(ServiceCapability capability) {
  switch (capability) {
    case ServiceCapability::Query:
      return "query";
    case ServiceCapability::Network:
      return "network";
    case ServiceCapability::Credentials:
      return "credentials";
  }
  return "query";
}

std::string_view eval_error_code(const EvalError& error, RequestKind request) {
  const std::string_view fallback =
      request == RequestKind::Query ? kCodeQueryEval : "native-sparql-update-eval";
  switch (error.kind()) {
    case EvalErrorKind::SourceRead:
      return "native-sparql-source-read";
    case EvalErrorKind::ExchangeIdExhausted:
      return "native-sparql-exchange-id-exhausted";
    case EvalErrorKind::WorkspaceUnpriced:
      return "native-sparql-workspace-unpriced";
    case EvalErrorKind::WorkspaceBoundOverflow:
      return "native-sparql-workspace-bound-overflow";
    case EvalErrorKind::Unsupported:
      if (!error.unsupported_kind()) return kCodeUnsupported;
      switch (*error.unsupported_kind()) {
        case UnsupportedKind::QuotedTripleTermVariable:
          return "native-sparql-quoted-triple-term-variable";
        case UnsupportedKind::CustomFunction:
          return "native-sparql-custom-function";
        case UnsupportedKind::HeldInUnconfigured:
          return "native-sparql-heldin-unconfigured";
      }
      return kCodeUnsupported;
    case EvalErrorKind::Dataset:
      return error.diagnostic()->code;
    case EvalErrorKind::Remote:
      return "native-sparql-service-failed";
    case EvalErrorKind::ServiceUnconfigured:
      return "native-sparql-service-unconfigured";
    case EvalErrorKind::ServiceDenied:
      return "native-sparql-service-denied";
    case EvalErrorKind::ServiceHostDenied:
      return "native-sparql-service-host-denied";
    case EvalErrorKind::ServiceHostFault:
      return "native-sparql-host-fault";
    case EvalErrorKind::RelationIncomplete:
      return "native-sparql-relation-incomplete";
    case EvalErrorKind::StackExhausted:
      return "native-sparql-evaluation-stack-exhausted";
    case EvalErrorKind::HostStackExhausted:
      return "native-sparql-host-stack-exhausted";
    case EvalErrorKind::Parse:
    case EvalErrorKind::Internal:
    case EvalErrorKind::Data:
    case EvalErrorKind::Function:
    case EvalErrorKind::ExistsScopeCollision:
    case EvalErrorKind::Config:
    case EvalErrorKind::CompositeBound:
    case EvalErrorKind::FloatEnvironment:
      return fallback;
  }
  return fallback;
}

std::string eval_error_message(const EvalError& error) {
  std::string out;
  switch (error.kind()) {
    case EvalErrorKind::Parse:
      out = "SPARQL parse error: " + error.text();
      break;
    case EvalErrorKind::SourceRead:
      out = "dataset read failed: " + error.text();
      break;
    case EvalErrorKind::ExchangeIdExhausted:
      out = "asynchronous exchange identifier space is exhausted";
      break;
    case EvalErrorKind::WorkspaceUnpriced:
      out = "bounded query workspace has no certified price for ";
      out += error.fixed();
      break;
    case EvalErrorKind::WorkspaceBoundOverflow:
      out = "bounded query workspace price exceeds the logical byte width";
      break;
    case EvalErrorKind::Unsupported:
      out = "unsupported: " + error.text();
      break;
    case EvalErrorKind::Dataset:
      out = "the dataset this request builds refused it: " + error.diagnostic()->message;
      break;
    case EvalErrorKind::Internal:
      out = "internal evaluator error: " + error.text();
      break;
    case EvalErrorKind::Remote:
    case EvalErrorKind::ServiceUnconfigured:
      out = "SERVICE federation error: " + error.text();
      break;
    case EvalErrorKind::ServiceDenied:
      out = "SERVICE federation denied: <" + error.subject() + "> withholds the ";
      out += service_capability_name(error.capability());
      out += " capability: " + error.text();
      break;
    case EvalErrorKind::ServiceHostDenied:
      out = "SERVICE <" + error.subject() + ">: the host denied the request: " + error.text();
      break;
    case EvalErrorKind::ServiceHostFault:
      out = "SERVICE <" + error.subject() + ">: the host faulted answering the request: " +
            error.text();
      break;
    case EvalErrorKind::Data:
      out = "malformed RDF input: " + error.text();
      break;
    case EvalErrorKind::Function:
      out = "host function error: " + error.text();
      break;
    case EvalErrorKind::ExistsScopeCollision:
      out = std::string(error.fixed()) + " ?" + error.subject() +
            " inside EXISTS is already in scope on the row being filtered: the substitution "
            "semantics define no answer for a rebinding";
      break;
    case EvalErrorKind::Config:
      out = "invalid evaluation configuration: " + error.text();
      break;
    case EvalErrorKind::CompositeBound:
      out = "the composite value this query asked for exceeds a SEP-0009 resource bound: " +
            error.text();
      break;
    case EvalErrorKind::RelationIncomplete:
      out = "property function <" + error.subject() +
            "> served this query from an index it declares was not whole (" + error.text() +
            "); this entry point carries no witness to label the shortfall with, so the query is "
            "refused rather than answered short";
      break;
    case EvalErrorKind::FloatEnvironment:
      out = "the thread's floating-point environment cannot run the distance arithmetic: ";
      append_float_fault(out, error.float_fault());
      break;
    case EvalErrorKind::StackExhausted:
      out =
          "evaluation stack exhausted: the request's nesting exceeds what this host's stack can "
          "evaluate (";
      out += error.fixed();
      out += " needs more stack than this thread has left above its ";
      out += kStackReserve;
      out += "-byte reserve)";
      out += "; run it on a thread with a larger stack";
      break;
    case EvalErrorKind::HostStackExhausted:
      out = "host call stack budget exceeded: the request's ";
      out += error.fixed();
      out += " nests deeper than the JavaScript engine's own call stack holds (";
      out += kHostStackBudget;
      out += " bytes of it are budgeted for a request, ";
      out += kHostNestingBudget;
      out +=
          " nested graph patterns at most, the same on the synchronous and the asynchronous "
          "lane); nest the request less deeply";
      break;
  }
  return out;
}

lex::RdfDiagnostic eval_error_to_diagnostic(const EvalError& error, RequestKind request) {
  return stage_diagnostic(eval_error_code(error, request), eval_error_message(error));
}

lex::RdfDiagnostic stage_diagnostic(std::string_view code, std::string message) {
  lex::RdfDiagnostic d(lex::DiagnosticSeverity::Error, std::string(code));
  d.message = std::move(message);
  return d;
}

std::string capped_error_text(std::string_view text) {
  if (text.size() <= kCappedRoom) return std::string(text);
  size_t cut = kCappedRoom;
  // Move back to the first byte of the character the mark falls in (at most three bytes).
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string out(text.substr(0, cut));
  out += kTruncatedMarker;
  return out;
}

EvalError format_capped_error_message(std::string_view text) {
  return EvalError::source_read(capped_error_text(text));
}

EvalError term_export_failure() {
  return format_capped_error_message(rdf_core::kExportListFailure);
}

}  // namespace korvan::sparql_eval
