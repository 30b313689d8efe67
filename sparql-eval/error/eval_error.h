// The one error type of query and update evaluation, its codes and its messages.
//
// Every operator, expression, call and result builder of the engine reports a failure as an
// `EvalError` and passes it outwards unchanged; nothing unwinds. At the edge of the engine the
// error becomes an `RdfDiagnostic` (severity "error", a kebab-case code beginning
// "native-sparql-", the message), which is all the Python layer ever sees.
//
//   EvalError e = EvalError::unsupported("OPTIONAL");
//   eval_error_message(e);                        // "unsupported: OPTIONAL"
//   eval_error_code(e, RequestKind::Query);       // "native-sparql-unsupported"
//   lex::RdfDiagnostic d = eval_error_to_diagnostic(std::move(e), RequestKind::Query);
//
// Kinds without a code of their own fall back to "native-sparql-query-eval" for a query and
// "native-sparql-update-eval" for an update.
#ifndef KORVAN_SPARQL_EVAL_ERROR_EVAL_ERROR_H_
#define KORVAN_SPARQL_EVAL_ERROR_EVAL_ERROR_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lex/diagnostic.h"

namespace korvan::sparql_eval {

// The 22 kinds, in declaration order.
enum class EvalErrorKind : uint8_t {
  Parse = 0,
  SourceRead = 1,
  ExchangeIdExhausted = 2,
  WorkspaceUnpriced = 3,
  WorkspaceBoundOverflow = 4,
  Unsupported = 5,
  Dataset = 6,
  Internal = 7,
  Remote = 8,
  ServiceUnconfigured = 9,
  ServiceDenied = 10,
  ServiceHostDenied = 11,
  ServiceHostFault = 12,
  Data = 13,
  Function = 14,
  ExistsScopeCollision = 15,
  Config = 16,
  CompositeBound = 17,
  RelationIncomplete = 18,
  FloatEnvironment = 19,
  StackExhausted = 20,
  HostStackExhausted = 21,
};

enum class UnsupportedKind : uint8_t {
  QuotedTripleTermVariable = 0,
  CustomFunction = 1,
  HeldInUnconfigured = 2,
};

enum class ServiceCapability : uint8_t { Query = 0, Network = 1, Credentials = 2 };

// "query", "network", "credentials".
std::string_view service_capability_name(ServiceCapability capability);

// The finding of the floating-point environment probe of the distance arithmetic, carried
// unchanged and only rendered.
struct FloatEnvironmentFault {
  enum class Kind : uint8_t { FlushToZero, RoundingMode, DoubleRounding };
  enum class Evidence : uint8_t { Probe, Register };
  Kind kind = Kind::FlushToZero;
  Evidence evidence = Evidence::Probe;
  std::string_view name;  // the probed operation, or the register
  uint64_t expected = 0;  // Probe
  uint64_t observed = 0;  // Probe; the register's bits for Register
};

// Whether an error ends a query or an update; it only decides the fallback code.
enum class RequestKind : uint8_t { Query, Update };

inline constexpr std::string_view kHeldInUnconfiguredWhat =
    "heldIn requires a standpoint predicate configuration: supply the ontology's "
    "accordingTo/sharpens IRIs via NativeSparqlEngine::with_standpoint_predicates (or "
    "EvalCtx::with_standpoint_predicates); there is no built-in default";

class EvalError {
 public:
  EvalErrorKind kind() const { return kind_; }

  // Kinds with one owned text.
  static EvalError parse(std::string text) { return text_kind(EvalErrorKind::Parse, text); }
  static EvalError source_read(std::string text) {
    return text_kind(EvalErrorKind::SourceRead, text);
  }
  static EvalError internal(std::string text) { return text_kind(EvalErrorKind::Internal, text); }
  static EvalError remote(std::string text) { return text_kind(EvalErrorKind::Remote, text); }
  static EvalError service_unconfigured(std::string text) {
    return text_kind(EvalErrorKind::ServiceUnconfigured, text);
  }
  static EvalError data(std::string text) { return text_kind(EvalErrorKind::Data, text); }
  static EvalError function(std::string text) { return text_kind(EvalErrorKind::Function, text); }
  static EvalError config(std::string text) { return text_kind(EvalErrorKind::Config, text); }
  static EvalError composite_bound(std::string text) {
    return text_kind(EvalErrorKind::CompositeBound, text);
  }

  static EvalError exchange_id_exhausted() { return EvalError(EvalErrorKind::ExchangeIdExhausted); }
  static EvalError workspace_bound_overflow() {
    return EvalError(EvalErrorKind::WorkspaceBoundOverflow);
  }
  static EvalError workspace_unpriced(std::string_view item) {
    EvalError e(EvalErrorKind::WorkspaceUnpriced);
    e.fixed_ = item;
    return e;
  }
  static EvalError unsupported(std::string what, std::optional<UnsupportedKind> sub = std::nullopt) {
    EvalError e = text_kind(EvalErrorKind::Unsupported, what);
    e.unsupported_ = sub;
    return e;
  }
  static EvalError dataset(lex::RdfDiagnostic diagnostic) {
    EvalError e(EvalErrorKind::Dataset);
    e.diagnostic_ = std::make_shared<lex::RdfDiagnostic>(std::move(diagnostic));
    return e;
  }
  static EvalError service_denied(std::string endpoint, ServiceCapability withheld,
                                  std::string detail) {
    EvalError e = text_kind(EvalErrorKind::ServiceDenied, detail);
    e.subject_ = std::move(endpoint);
    e.capability_ = withheld;
    return e;
  }
  static EvalError service_host_denied(std::string endpoint, std::string message) {
    EvalError e = text_kind(EvalErrorKind::ServiceHostDenied, message);
    e.subject_ = std::move(endpoint);
    return e;
  }
  static EvalError service_host_fault(std::string endpoint, std::string message) {
    EvalError e = text_kind(EvalErrorKind::ServiceHostFault, message);
    e.subject_ = std::move(endpoint);
    return e;
  }
  // `intro` is one of "BIND target", "VALUES variable", "UNFOLD target".
  static EvalError exists_scope_collision(std::string variable, std::string_view intro) {
    EvalError e(EvalErrorKind::ExistsScopeCollision);
    e.subject_ = std::move(variable);
    e.fixed_ = intro;
    return e;
  }
  static EvalError relation_incomplete(std::string iri, std::string reason) {
    EvalError e = text_kind(EvalErrorKind::RelationIncomplete, reason);
    e.subject_ = std::move(iri);
    return e;
  }
  static EvalError float_environment(FloatEnvironmentFault fault) {
    EvalError e(EvalErrorKind::FloatEnvironment);
    e.float_fault_ = fault;
    return e;
  }
  // `construct` names what was being evaluated ("OPTIONAL", "query algebra", ...).
  static EvalError stack_exhausted(std::string_view construct) {
    EvalError e(EvalErrorKind::StackExhausted);
    e.fixed_ = construct;
    return e;
  }
  static EvalError host_stack_exhausted(std::string_view construct) {
    EvalError e(EvalErrorKind::HostStackExhausted);
    e.fixed_ = construct;
    return e;
  }

  // The owned text of the kinds that carry one (message, `what`, detail, reason).
  const std::string& text() const { return text_; }
  // The endpoint, IRI or variable of the kinds that carry one.
  const std::string& subject() const { return subject_; }
  // The fixed phrase of `WorkspaceUnpriced`, `ExistsScopeCollision` and the stack kinds.
  std::string_view fixed() const { return fixed_; }
  std::optional<UnsupportedKind> unsupported_kind() const { return unsupported_; }
  ServiceCapability capability() const { return capability_; }
  const lex::RdfDiagnostic* diagnostic() const { return diagnostic_.get(); }
  const FloatEnvironmentFault& float_fault() const { return float_fault_; }

 private:
  explicit EvalError(EvalErrorKind kind) : kind_(kind) {}
  static EvalError text_kind(EvalErrorKind kind, std::string& text) {
    EvalError e(kind);
    e.text_ = std::move(text);
    return e;
  }

  EvalErrorKind kind_;
  std::string text_;
  std::string subject_;
  std::string_view fixed_;
  std::optional<UnsupportedKind> unsupported_;
  ServiceCapability capability_ = ServiceCapability::Query;
  std::shared_ptr<const lex::RdfDiagnostic> diagnostic_;
  FloatEnvironmentFault float_fault_;
};

// The kebab-case code of the error; `request` decides only the fallback.
std::string_view eval_error_code(const EvalError& error, RequestKind request);

// The full message text of the error.
std::string eval_error_message(const EvalError& error);

// Severity "error", the code, the message; no detail, location or presentation.
lex::RdfDiagnostic eval_error_to_diagnostic(const EvalError& error, RequestKind request);

// The text of another component's error, capped: at most 2033 bytes of it, cut back to a UTF-8
// character start, followed by "… [truncated]" when anything was cut (at most 2048 bytes).
std::string capped_error_text(std::string_view text);

// `SourceRead` with the capped text (`format_capped_error_message`).
EvalError format_capped_error_message(std::string_view text);

// The `SourceRead` error of a term the dataset cannot export.
EvalError term_export_failure();

// The diagnostic of a stage with a code of its own (the parse failure, the seams): severity
// "error", the given code and message.
lex::RdfDiagnostic stage_diagnostic(std::string_view code, std::string message);

inline constexpr std::string_view kCodeQueryParse = "native-sparql-query-parse";
inline constexpr std::string_view kCodeQueryEval = "native-sparql-query-eval";
inline constexpr std::string_view kCodeUnsupported = "native-sparql-unsupported";

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_ERROR_EVAL_ERROR_H_
