#include "lex/diagnostic.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvan::lex {
namespace {

RdfLocation file_location() {
  RdfLocation l;
  l.path = "data.ttl";
  l.line = 3;
  l.column = 7;
  return l;
}

TEST(DiagnosticTest, Display) {
  RdfDiagnostic e(DiagnosticSeverity::Error, "iri-empty");
  e.message = "empty IRI/URI string";
  EXPECT_EQ(e.to_string(), "error iri-empty: empty IRI/URI string");

  RdfDiagnostic d(DiagnosticSeverity::Error, "c");
  d.message = "m";
  d.detail = "d";
  d.set_location(file_location());
  EXPECT_EQ(d.to_string(), "error c: m at data.ttl:3:7 (d)");

  RdfDiagnostic w(DiagnosticSeverity::Warning, "c");
  w.message = "m";
  EXPECT_EQ(w.to_string(), "warning c: m");
}

TEST(DiagnosticTest, LocationText) {
  RdfLocation l;
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(loss_location_render(l), "<unknown>");
  l.logical = "inline";
  l.column = 4;
  EXPECT_EQ(loss_location_render(l), "inline:4");
  l.gts_term_id = 1;
  l.gts_segment_index = 5;
  l.subject = "<s>";
  EXPECT_EQ(loss_location_render(l), "inline:4 term#1 segment#5 subject=<s>");
  l.path = "p";
  l.line = 2;
  l.gts_quad_index = 2;
  l.gts_reifier_id = 3;
  l.gts_frame_index = 4;
  EXPECT_EQ(loss_location_render(l), "p:2:4 term#1 quad#2 reifier#3 frame#4 segment#5 subject=<s>");
}

TEST(DiagnosticTest, SetLocationAndPresentation) {
  RdfDiagnostic d(DiagnosticSeverity::Note, "c");
  d.set_location(file_location());
  d.set_location(RdfLocation{});
  ASSERT_TRUE(d.location);
  EXPECT_EQ(d.location->path, "data.ttl");
  RdfLocation other;
  other.logical = "x";
  d.set_location(other);
  EXPECT_EQ(*d.location, other);

  d.detail = "old detail";
  auto p =
      diagnostic_presentation_new("c.caller", "scheme {s:?} refused", {{"s", std::string("ftp")}});
  ASSERT_TRUE(p);
  d.with_presentation(*p);
  EXPECT_EQ(d.message, "scheme \"ftp\" refused");
  EXPECT_FALSE(d.detail);
  ASSERT_TRUE(d.presentation);
  EXPECT_EQ(d.presentation->message_id, "c.caller");

  auto detail = diagnostic_presentation_new("c.detail", "at {n}", {{"n", uint64_t{4}}});
  auto with_detail = diagnostic_presentation_new("c.top", "top", {}, *detail);
  ASSERT_TRUE(with_detail);
  d.with_presentation(*with_detail);
  EXPECT_EQ(d.detail, "at 4");
  RdfDiagnostic copy = d;
  EXPECT_EQ(copy, d);
  EXPECT_EQ(diagnostic_presentation_new("c.nested", "x", {}, *with_detail).error().kind,
            DiagnosticTemplateError::Kind::NestedDetail);
  EXPECT_EQ(diagnostic_presentation_new("", "x", {}).error().kind,
            DiagnosticTemplateError::Kind::EmptyIdentity);
}

TEST(DiagnosticTest, Templates) {
  using K = DiagnosticTemplateError::Kind;
  using P = std::vector<DiagnosticParameter>;
  struct Case {
    std::string tmpl;
    P params;
    std::expected<std::string, DiagnosticTemplateError> want;
  };
  auto err = [](K k, std::string name = "") {
    return std::unexpected(DiagnosticTemplateError{k, std::move(name)});
  };
  const Case cases[] = {
      {"x {a:?} {{b}}", {{"a", std::string("q")}}, "x \"q\" {b}"},
      {"{u} {i} {b} {c} {c:?} {t}",
       {{"u", uint64_t{7}},
        {"i", int64_t{-3}},
        {"b", true},
        {"c", U'é'},
        {"t", std::string("a\tb")}},
       "7 -3 true é 'é' a\tb"},
      {"{t:?}", {{"t", std::string("a\tb\"")}}, "\"a\\tb\\\"\""},
      {"{b}", {{"a", uint64_t{1}}}, err(K::MissingParameter, "b")},
      {"{a}", {{"a", uint64_t{1}}, {"z", uint64_t{2}}}, err(K::UnusedParameter, "z")},
      {"{a}", {{"a", uint64_t{1}}, {"a", uint64_t{2}}}, err(K::DuplicateParameter, "a")},
      {"{1a}", {{"1a", uint64_t{1}}}, err(K::InvalidParameter, "1a")},
      {"{}", {}, err(K::InvalidTemplate)},
      {"{a:x}", {{"a", uint64_t{1}}}, err(K::InvalidTemplate)},
      {"a}", {}, err(K::InvalidTemplate)},
      {"{a", {{"a", uint64_t{1}}}, err(K::InvalidTemplate)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(diagnostic_render_template(c.tmpl, c.params), c.want) << c.tmpl;
  }
}

TEST(DiagnosticTest, ValueText) {
  using V = DiagnosticParameter::Value;
  struct Case {
    V value;
    std::string plain;
    std::string quoted;
  };
  const Case cases[] = {
      {std::string("a\"b"), "a\"b", "\"a\\\"b\""},
      {int64_t{std::numeric_limits<int64_t>::min()}, "-9223372036854775808",
       "-9223372036854775808"},
      {false, "false", "false"},
      {U'\'', "'", "'\\''"},
      {uint64_t{42}, "42", "42"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(diagnostic_value_to_text(c.value, false), c.plain);
    EXPECT_EQ(diagnostic_value_to_text(c.value, true), c.quoted);
  }
}

TEST(DiagnosticTest, DebugText) {
  RdfDiagnostic d(DiagnosticSeverity::Warning, "c");
  d.message = "m";
  EXPECT_EQ(d.debug_text(),
            "RdfDiagnostic { severity: Warning, code: \"c\", message: \"m\", detail: None, "
            "location: None, presentation: None }");
  auto detail = diagnostic_presentation_new("d", "x", {});
  d.with_presentation(*diagnostic_presentation_new("p", "{n}", {{"n", int64_t{-1}}}, *detail));
  EXPECT_EQ(d.debug_text(),
            "RdfDiagnostic { severity: Warning, code: \"c\", message: \"-1\", detail: Some(\"x\"), "
            "location: None, presentation: Some(DiagnosticPresentation { message_id: \"p\", "
            "parameters: [DiagnosticParameter { name: \"n\", value: I64(-1) }], english: \"-1\", "
            "detail: Some(DiagnosticPresentation { message_id: \"d\", parameters: [], english: "
            "\"x\", detail: None }) }) }");
}

}  // namespace
}  // namespace korvan::lex
