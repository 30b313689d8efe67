#include "lex/diagnostic.h"

#include <charconv>

#include "base/try.h"
#include "lex/escape/quote.h"
#include "lex/text/utf8.h"
#include "lex/walk.h"

namespace korvan::lex {
namespace {

void append_decimal(std::string& out, uint64_t v) {
  char buf[20];
  auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, end);
}

bool is_identifier(std::string_view name) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (name.empty() || !letter(name[0])) return false;
  for (char c : name.substr(1)) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

void append_parameter(std::string& out, const DiagnosticParameter::Value& value, bool quoted) {
  if (const auto* u = std::get_if<uint64_t>(&value)) {
    append_decimal(out, *u);
  } else if (const auto* i = std::get_if<int64_t>(&value)) {
    if (*i < 0) out.push_back('-');
    append_decimal(out, *i < 0 ? 0 - static_cast<uint64_t>(*i) : static_cast<uint64_t>(*i));
  } else if (const auto* b = std::get_if<bool>(&value)) {
    out.append(*b ? "true" : "false");
  } else if (const auto* c = std::get_if<char32_t>(&value)) {
    if (quoted) {
      append_quoted_char(out, *c);
    } else {
      utf8_append(out, *c);
    }
  } else {
    const std::string& text = std::get<std::string>(value);
    if (quoted) {
      append_quoted_text(out, text);
    } else {
      out.append(text);
    }
  }
}

using TemplateError = DiagnosticTemplateError;
using TemplateKind = DiagnosticTemplateError::Kind;

std::unexpected<TemplateError> template_error(TemplateKind kind, std::string_view name = {}) {
  return std::unexpected(TemplateError{kind, std::string(name)});
}

// ---- Debug text of the record ----

using E = DebugEvent;

void optional_text(DebugWalkWriter& w, const std::optional<std::string>& v) {
  if (!v) {
    w.apply(E::raw("None"));
    return;
  }
  w.apply(E::open_tuple("Some"));
  w.apply(E::quoted(*v));
  w.apply(E::close_tuple());
}

void optional_number(DebugWalkWriter& w, const std::optional<uint64_t>& v) {
  if (!v) {
    w.apply(E::raw("None"));
    return;
  }
  w.apply(E::open_tuple("Some"));
  w.apply(E::unsigned_number(*v));
  w.apply(E::close_tuple());
}

void write_char_leaf(const DebugEvent& e, DebugWalkWriter& out) {
  std::string text;
  append_quoted_char(text, static_cast<char32_t>(e.number));
  out.write_str(text);
}

void write_signed_leaf(const DebugEvent& e, DebugWalkWriter& out) {
  std::string text;
  append_parameter(text, static_cast<int64_t>(e.number), false);
  out.write_str(text);
}

void debug_location(DebugWalkWriter& w, const RdfLocation& l) {
  w.apply(E::open_struct("RdfLocation"));
  w.apply(E::field("path"));
  optional_text(w, l.path);
  w.apply(E::field("line"));
  optional_number(w, l.line);
  w.apply(E::field("column"));
  optional_number(w, l.column);
  w.apply(E::field("logical"));
  optional_text(w, l.logical);
  w.apply(E::field("subject"));
  optional_text(w, l.subject);
  w.apply(E::field("gts_term_id"));
  optional_number(w, l.gts_term_id);
  w.apply(E::field("gts_quad_index"));
  optional_number(w, l.gts_quad_index);
  w.apply(E::field("gts_reifier_id"));
  optional_number(w, l.gts_reifier_id);
  w.apply(E::field("gts_frame_index"));
  optional_number(w, l.gts_frame_index);
  w.apply(E::field("gts_segment_index"));
  optional_number(w, l.gts_segment_index);
  w.apply(E::close_struct());
}

void debug_parameter_value(DebugWalkWriter& w, const DiagnosticParameter::Value& v) {
  static constexpr std::string_view kNames[] = {"U64", "I64", "Bool", "Char", "Text"};
  w.apply(E::open_tuple(kNames[v.index()]));
  if (const auto* u = std::get_if<uint64_t>(&v)) {
    w.apply(E::unsigned_number(*u));
  } else if (const auto* i = std::get_if<int64_t>(&v)) {
    w.apply(E::leaf(write_signed_leaf, nullptr, {}, static_cast<uint64_t>(*i)));
  } else if (const auto* b = std::get_if<bool>(&v)) {
    w.apply(E::raw(*b ? "true" : "false"));
  } else if (const auto* c = std::get_if<char32_t>(&v)) {
    w.apply(E::leaf(write_char_leaf, nullptr, {}, *c));
  } else {
    w.apply(E::quoted(std::get<std::string>(v)));
  }
  w.apply(E::close_tuple());
}

// A presentation and the chain of its details, without recursion.
void debug_presentation(DebugWalkWriter& w, const DiagnosticPresentation& first) {
  size_t depth = 0;
  for (const DiagnosticPresentation* p = &first; p != nullptr; p = p->detail.get(), ++depth) {
    if (depth > 0) w.apply(E::open_tuple("Some"));
    w.apply(E::open_struct("DiagnosticPresentation"));
    w.apply(E::field("message_id"));
    w.apply(E::quoted(p->message_id));
    w.apply(E::field("parameters"));
    w.apply(E::open_list());
    for (const DiagnosticParameter& param : p->parameters) {
      w.apply(E::open_struct("DiagnosticParameter"));
      w.apply(E::field("name"));
      w.apply(E::quoted(param.name));
      w.apply(E::field("value"));
      debug_parameter_value(w, param.value);
      w.apply(E::close_struct());
    }
    w.apply(E::close_list());
    w.apply(E::field("english"));
    w.apply(E::quoted(p->english));
    w.apply(E::field("detail"));
    if (!p->detail) w.apply(E::raw("None"));
  }
  for (size_t i = 0; i < depth; ++i) {
    w.apply(E::close_struct());
    if (i + 1 < depth) w.apply(E::close_tuple());
  }
}

}  // namespace

std::string diagnostic_value_to_text(const DiagnosticParameter::Value& value, bool quoted) {
  std::string out;
  append_parameter(out, value, quoted);
  return out;
}

std::string_view diagnostic_severity_text(DiagnosticSeverity severity) {
  switch (severity) {
    case DiagnosticSeverity::Error:
      return "error";
    case DiagnosticSeverity::Warning:
      return "warning";
    case DiagnosticSeverity::Note:
      return "note";
    case DiagnosticSeverity::Info:
      return "info";
  }
  return "error";
}

bool RdfLocation::empty() const {
  return !path && !line && !column && !logical && !subject && !gts_term_id && !gts_quad_index &&
         !gts_reifier_id && !gts_frame_index && !gts_segment_index;
}

void loss_location_render(std::string& out, const RdfLocation& l) {
  if (l.path) {
    out.append(*l.path);
  } else if (l.logical) {
    out.append(*l.logical);
  } else {
    out.append("<unknown>");
  }
  if (l.line) {
    out.push_back(':');
    append_decimal(out, *l.line);
  }
  if (l.column) {
    out.push_back(':');
    append_decimal(out, *l.column);
  }
  const std::pair<const char*, const std::optional<uint64_t>*> gts[] = {
      {" term#", &l.gts_term_id},          {" quad#", &l.gts_quad_index},
      {" reifier#", &l.gts_reifier_id},    {" frame#", &l.gts_frame_index},
      {" segment#", &l.gts_segment_index},
  };
  for (const auto& [label, value] : gts) {
    if (*value) {
      out.append(label);
      append_decimal(out, **value);
    }
  }
  if (l.subject) {
    out.append(" subject=");
    out.append(*l.subject);
  }
}

std::string loss_location_render(const RdfLocation& location) {
  std::string out;
  loss_location_render(out, location);
  return out;
}

std::string DiagnosticTemplateError::message() const {
  switch (kind) {
    case Kind::EmptyIdentity:
      return "a diagnostic presentation needs a message identifier";
    case Kind::InvalidParameter:
      return "diagnostic parameter name " + quote_text(name) + " is not an identifier";
    case Kind::DuplicateParameter:
      return "diagnostic parameter " + quote_text(name) + " is given twice";
    case Kind::InvalidTemplate:
      return "diagnostic message template is malformed";
    case Kind::MissingParameter:
      return "diagnostic message template names the missing parameter " + quote_text(name);
    case Kind::UnusedParameter:
      return "diagnostic parameter " + quote_text(name) + " is not used by its template";
    case Kind::NestedDetail:
      return "the detail of a diagnostic presentation has no detail of its own";
  }
  return "diagnostic message template is malformed";
}

[[nodiscard]] std::expected<std::string, DiagnosticTemplateError> diagnostic_render_template(
    std::string_view tmpl, const std::vector<DiagnosticParameter>& parameters) {
  for (size_t i = 0; i < parameters.size(); ++i) {
    const std::string& name = parameters[i].name;
    if (!is_identifier(name)) return template_error(TemplateKind::InvalidParameter, name);
    for (size_t j = 0; j < i; ++j) {
      if (parameters[j].name == name) return template_error(TemplateKind::DuplicateParameter, name);
    }
  }
  std::vector<bool> used(parameters.size(), false);
  std::string out;
  out.reserve(tmpl.size());
  for (size_t i = 0; i < tmpl.size();) {
    char c = tmpl[i];
    if (c == '}') {
      if (i + 1 < tmpl.size() && tmpl[i + 1] == '}') {
        out.push_back('}');
        i += 2;
        continue;
      }
      return template_error(TemplateKind::InvalidTemplate);
    }
    if (c != '{') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < tmpl.size() && tmpl[i + 1] == '{') {
      out.push_back('{');
      i += 2;
      continue;
    }
    size_t close = tmpl.find_first_of("{}", i + 1);
    if (close == std::string_view::npos || tmpl[close] != '}') {
      return template_error(TemplateKind::InvalidTemplate);
    }
    std::string_view name = tmpl.substr(i + 1, close - i - 1);
    bool quoted = name.ends_with(":?");
    if (quoted) name.remove_suffix(2);
    if (name.empty() || name.find(':') != std::string_view::npos) {
      return template_error(TemplateKind::InvalidTemplate);
    }
    size_t k = 0;
    while (k < parameters.size() && parameters[k].name != name) ++k;
    if (k == parameters.size()) return template_error(TemplateKind::MissingParameter, name);
    used[k] = true;
    append_parameter(out, parameters[k].value, quoted);
    i = close + 1;
  }
  for (size_t k = 0; k < parameters.size(); ++k) {
    if (!used[k]) return template_error(TemplateKind::UnusedParameter, parameters[k].name);
  }
  return out;
}

[[nodiscard]] std::expected<DiagnosticPresentation, DiagnosticTemplateError>
diagnostic_presentation_new(std::string message_id, std::string_view message_template,
                            std::vector<DiagnosticParameter> parameters,
                            std::optional<DiagnosticPresentation> detail) {
  if (message_id.empty()) return template_error(TemplateKind::EmptyIdentity);
  if (detail && detail->detail) return template_error(TemplateKind::NestedDetail);
  auto english = KORVAN_TRY(diagnostic_render_template(message_template, parameters));
  DiagnosticPresentation p;
  p.message_id = std::move(message_id);
  p.parameters = std::move(parameters);
  p.english = std::move(english);
  if (detail) p.detail = std::move(*detail);
  return p;
}

RdfDiagnostic& RdfDiagnostic::set_location(RdfLocation l) {
  if (!l.empty()) location = std::move(l);
  return *this;
}

RdfDiagnostic& RdfDiagnostic::with_presentation(DiagnosticPresentation p) {
  message = p.english;
  if (p.detail) {
    detail = p.detail->english;
  } else {
    detail.reset();
  }
  presentation = std::move(p);
  return *this;
}

std::string RdfDiagnostic::to_string() const {
  std::string out(diagnostic_severity_text(severity));
  out.push_back(' ');
  out.append(code);
  out.append(": ");
  out.append(message);
  if (location) {
    out.append(" at ");
    loss_location_render(out, *location);
  }
  if (detail) {
    out.append(" (");
    out.append(*detail);
    out.push_back(')');
  }
  return out;
}

std::string RdfDiagnostic::debug_text(bool alternate) const {
  static constexpr std::string_view kSeverity[] = {"Error", "Warning", "Note", "Info"};
  std::string out;
  DebugWalkWriter w(out, alternate);
  w.apply(E::open_struct("RdfDiagnostic"));
  w.apply(E::field("severity"));
  w.apply(E::raw(kSeverity[static_cast<int>(severity) & 3]));
  w.apply(E::field("code"));
  w.apply(E::quoted(code));
  w.apply(E::field("message"));
  w.apply(E::quoted(message));
  w.apply(E::field("detail"));
  optional_text(w, detail);
  w.apply(E::field("location"));
  if (location) {
    w.apply(E::open_tuple("Some"));
    debug_location(w, *location);
    w.apply(E::close_tuple());
  } else {
    w.apply(E::raw("None"));
  }
  w.apply(E::field("presentation"));
  if (presentation) {
    w.apply(E::open_tuple("Some"));
    debug_presentation(w, *presentation);
    w.apply(E::close_tuple());
  } else {
    w.apply(E::raw("None"));
  }
  w.apply(E::close_struct());
  return out;
}

}  // namespace korvan::lex
