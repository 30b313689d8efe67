// Structured diagnostics: the reports the system hands back instead of failing outright.
//
// `RdfDiagnostic` holds a severity, a kebab-case code that programs match on, a full-sentence
// English message, an optional detail, an optional source location (`RdfLocation`) and an
// optional presentation (`DiagnosticPresentation`: a message identifier and typed parameters
// from which the message was rendered, so that it can be rendered again in another language).
// It is a plain value: copied, moved and dropped like any other, holding no reference to the data
// it describes.
//
//   RdfDiagnostic d(DiagnosticSeverity::Error, "iri-empty");
//   d.message = "empty IRI/URI string";
//   d.to_string();  // "error iri-empty: empty IRI/URI string"
//
// Presentations are built from a template such as "scheme {scheme:?} is not allowed" and its
// parameters with `diagnostic_render_template` / `diagnostic_presentation_new`.
#ifndef KORVAN_LEX_DIAGNOSTIC_H_
#define KORVAN_LEX_DIAGNOSTIC_H_

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace korvan::lex {

// An optional value kept in its own heap allocation, copied deeply. Keeps rarely present parts
// of a record from widening it.
template <class T>
class HeapOptional {
 public:
  HeapOptional() = default;
  HeapOptional(T value) : p_(std::make_unique<T>(std::move(value))) {}
  HeapOptional(const HeapOptional& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  HeapOptional(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(const HeapOptional& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  HeapOptional& operator=(HeapOptional&&) noexcept = default;

  explicit operator bool() const { return p_ != nullptr; }
  bool has_value() const { return p_ != nullptr; }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_.get(); }
  T* get() const { return p_.get(); }
  void reset() { p_.reset(); }

  friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
    return a.p_ && b.p_ ? *a.p_ == *b.p_ : a.p_ == b.p_;
  }

 private:
  std::unique_ptr<T> p_;
};

enum class DiagnosticSeverity : uint8_t { Error = 0, Warning = 1, Note = 2, Info = 3 };

// "error", "warning", "note" or "info".
std::string_view diagnostic_severity_text(DiagnosticSeverity severity);

// Where in a source a problem lies. Every field is optional; a location with all of them absent
// is empty.
struct RdfLocation {
  std::optional<std::string> path;
  std::optional<uint64_t> line;    // 1-based
  std::optional<uint32_t> column;  // 1-based, in characters
  std::optional<std::string> logical;
  std::optional<std::string> subject;
  std::optional<uint64_t> gts_term_id;
  std::optional<uint64_t> gts_quad_index;
  std::optional<uint64_t> gts_reifier_id;
  std::optional<uint64_t> gts_frame_index;
  std::optional<uint64_t> gts_segment_index;

  bool empty() const;
  bool operator==(const RdfLocation&) const = default;
};

// The text form of a location: the path, else the logical name, else "<unknown>"; then ":line"
// and ":column" when present; then " term#", " quad#", " reifier#", " frame#", " segment#" with
// the GTS positions that are present, and " subject=" with the subject.
void loss_location_render(std::string& out, const RdfLocation& location);
std::string loss_location_render(const RdfLocation& location);

// A typed value named by a message template.
struct DiagnosticParameter {
  using Value = std::variant<uint64_t, int64_t, bool, char32_t, std::string>;
  std::string name;
  Value value;
  bool operator==(const DiagnosticParameter&) const = default;
};

// The text of a parameter value: plain (integers in decimal, booleans as "true"/"false", a
// character or text as itself) or quoted (a character in apostrophes and a text in double quotes,
// escaped as lex/quote.h does; numbers and booleans as in the plain form).
std::string diagnostic_value_to_text(const DiagnosticParameter::Value& value, bool quoted);

// The identifier and parameters from which a message was rendered.
struct DiagnosticPresentation {
  std::string message_id;
  std::vector<DiagnosticParameter> parameters;
  std::string english;
  HeapOptional<DiagnosticPresentation> detail;
  bool operator==(const DiagnosticPresentation&) const = default;
};

// Errors of message templates. A template and its parameters are fixed by the code that builds
// them, so every one of these is a broken invariant of that code.
struct DiagnosticTemplateError {
  enum class Kind : uint8_t {
    EmptyIdentity,
    InvalidParameter,
    DuplicateParameter,
    InvalidTemplate,
    MissingParameter,
    UnusedParameter,
    NestedDetail,
  };
  Kind kind;
  std::string name;  // the parameter concerned, where there is one
  bool operator==(const DiagnosticTemplateError&) const = default;
  std::string message() const;
};

// Renders `message_template` with its parameters: "{{" and "}}" write single braces, "{name}"
// the plain form of a parameter and "{name:?}" its quoted form. Every parameter must be used.
[[nodiscard]] std::expected<std::string, DiagnosticTemplateError> diagnostic_render_template(
    std::string_view message_template, const std::vector<DiagnosticParameter>& parameters);

// A presentation whose `english` is the rendered template. The identifier must not be empty
// (EmptyIdentity), and a detail must not carry a detail of its own (NestedDetail).
[[nodiscard]] std::expected<DiagnosticPresentation, DiagnosticTemplateError>
diagnostic_presentation_new(std::string message_id, std::string_view message_template,
                            std::vector<DiagnosticParameter> parameters,
                            std::optional<DiagnosticPresentation> detail = std::nullopt);

struct RdfDiagnostic {
  DiagnosticSeverity severity = DiagnosticSeverity::Error;
  std::string code;
  std::string message;
  std::optional<std::string> detail;
  HeapOptional<RdfLocation> location;
  HeapOptional<DiagnosticPresentation> presentation;

  RdfDiagnostic() = default;
  RdfDiagnostic(DiagnosticSeverity severity, std::string code)
      : severity(severity), code(std::move(code)) {}

  // Attaches a non-empty location, replacing an earlier one; an empty location changes nothing.
  RdfDiagnostic& set_location(RdfLocation location);
  // Takes message and detail from the presentation's English texts (clearing the detail when the
  // presentation has none) and keeps the presentation.
  RdfDiagnostic& with_presentation(DiagnosticPresentation presentation);

  // "{severity} {code}: {message}", then " at {location}" and " ({detail})" when present.
  std::string to_string() const;
  // The structural debug text of the record, compact or multi-line.
  std::string debug_text(bool alternate = false) const;

  bool operator==(const RdfDiagnostic&) const = default;
};

inline RdfDiagnostic rdf_diagnostic_set_location(RdfDiagnostic diagnostic, RdfLocation location) {
  diagnostic.set_location(std::move(location));
  return diagnostic;
}
inline RdfDiagnostic rdf_diagnostic_with_presentation(RdfDiagnostic diagnostic,
                                                      DiagnosticPresentation presentation) {
  diagnostic.with_presentation(std::move(presentation));
  return diagnostic;
}

}  // namespace korvan::lex

#endif  // KORVAN_LEX_DIAGNOSTIC_H_
