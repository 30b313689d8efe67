#include "rdf-core/dataset/dataset_validation.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "lex/escape/quote.h"

namespace korvan::rdf_core {
namespace {

lex::RdfDiagnostic violation(std::string_view code, std::string message) {
  return dataset_error_diagnostic(code, std::move(message));
}

// A position named in messages, "{item} #{n} {position}" (e.g. "quad #3 predicate"); the
// text is made only when a check fails.
struct Where {
  std::string_view item;
  uint64_t n;
  std::string_view position;

  std::string text() const {
    std::string text(item);
    text += " #";
    text += std::to_string(n);
    if (!position.empty()) {
      text += ' ';
      text += position;
    }
    return text;
  }
};

// The checks of one pass, reading the builder's term table.
class Checker {
 public:
  explicit Checker(const TermTable& terms) : terms_(terms) {}

  // A term id where a term is required must name a row of the table.
  std::optional<lex::RdfDiagnostic> in_range(TermId id, const Where& where) const {
    if (id != kNoTerm && id <= terms_.size()) return std::nullopt;
    if (id == kNoTerm) {
      // Id 0 names no term at all, so there is no row number to show.
      return violation("rdf-ir-term-out-of-range",
                       where.text() + " references no term (id 0) where a term is required");
    }
    return violation("rdf-ir-term-out-of-range",
                     where.text() + " references term #" + std::to_string(term_id_row(id)) +
                         " but only " + std::to_string(terms_.size()) + " terms are interned");
  }

  TermKind kind(TermId id) const { return terms_.row(id).kind(); }

  // The subject position of a statement or triple term: an IRI or a blank node.
  std::optional<lex::RdfDiagnostic> subject(TermId id, const Where& where,
                                            std::string_view triple_reason) const {
    switch (kind(id)) {
      case TermKind::Literal:
        return literal_subject_error(where.text());
      case TermKind::Triple:
        return violation("rdf-ir-triple-subject", where.text() + " must be an IRI or blank node; " +
                                                      std::string(triple_reason));
      default:
        return std::nullopt;
    }
  }

  std::optional<lex::RdfDiagnostic> predicate(TermId id, const Where& where) const {
    const TermKind k = kind(id);
    if (k == TermKind::Iri) return std::nullopt;
    return violation("rdf-ir-predicate-not-iri", where.text() +
                                                     " must be an IRI, but resolves to " +
                                                     std::string(term_kind_article_name(k)));
  }

  // A graph position other than the default graph: in range, and an IRI or a blank node.
  std::optional<lex::RdfDiagnostic> graph(TermId id, const Where& where) const {
    if (id == kNoTerm) return std::nullopt;
    if (auto bad = in_range(id, where)) return bad;
    const TermKind k = kind(id);
    if (k == TermKind::Iri || k == TermKind::Blank) return std::nullopt;
    return violation("rdf-ir-graph-name-invalid",
                     where.text() + " must be an IRI or blank node, but resolves to " +
                         std::string(term_kind_article_name(k)));
  }

 private:
  const TermTable& terms_;
};

std::optional<lex::RdfDiagnostic> first_violation(const RdfDatasetBuilder& b) {
  // Findings kept while the builder was filled.
  if (const auto& bad_iri = b.uninternable_iri()) {
    return violation(bad_iri->error.code(),
                     "IRI term " + lex::quote_text(bad_iri->text) +
                         " cannot be interned into the RDF IR: " + bad_iri->error.message());
  }
  if (const auto& shape = b.pending_literal_shape()) return *shape;

  const TermTable& terms = b.terms();
  const Checker check(terms);
  std::optional<lex::RdfDiagnostic> bad;

  // Triple-term rows, in row order.
  const std::span<const InternedTerm> rows = terms.rows();
  for (size_t row = 0; row < rows.size(); ++row) {
    if (!rows[row].is_triple()) continue;
    const Where s{"triple term", row, "subject"};
    const Where p{"triple term", row, "predicate"};
    const Where o{"triple term", row, "object"};
    if ((bad = check.in_range(rows[row].s(), s)) || (bad = check.in_range(rows[row].p(), p)) ||
        (bad = check.in_range(rows[row].o(), o)) ||
        (bad = check.subject(rows[row].s(), s, kNestedTripleReason)) ||
        (bad = check.predicate(rows[row].p(), p))) {
      return bad;
    }
  }

  // Cycles and nesting, from every triple-term row in row order.
  TripleNestingCheck nesting(terms);
  for (size_t row = 0; row < rows.size(); ++row) {
    if (rows[row].is_triple() && (bad = nesting.check(term_id_from_row(row)))) return bad;
  }

  // Quads. The common case (every check passes) is tested on ids and row tags alone; only a
  // quad that fails it goes through the checks that name the violation.
  const std::span<const QuadRow> quads = b.quads();
  const size_t count = rows.size();
  auto named = [&](TermId id) { return id != kNoTerm && id <= count; };
  auto resource = [&](TermId id) {  // an IRI or a blank node
    return rows[id - 1].is_iri() || rows[id - 1].is_blank();
  };
  for (size_t n = 0; n < quads.size(); ++n) {
    const QuadRow& q = quads[n];
    if (named(q.s) && named(q.p) && named(q.o) && resource(q.s) && rows[q.p - 1].is_iri() &&
        (q.g == kNoTerm || (named(q.g) && resource(q.g)))) {
      continue;
    }
    const Where s{"quad", n, "subject"};
    const Where p{"quad", n, "predicate"};
    const Where o{"quad", n, "object"};
    const Where g{"quad", n, "graph"};
    if ((bad = check.in_range(q.s, s)) || (bad = check.in_range(q.p, p)) ||
        (bad = check.in_range(q.o, o)) || (q.g != kNoTerm && (bad = check.in_range(q.g, g))) ||
        (bad = check.subject(q.s, s, kAssertedTripleReason)) || (bad = check.predicate(q.p, p)) ||
        (bad = check.graph(q.g, g))) {
      return bad;
    }
  }

  // Reifier rows.
  const std::span<const ReifierRow> reifiers = b.reifiers();
  for (size_t n = 0; n < reifiers.size(); ++n) {
    const ReifierRow& r = reifiers[n];
    const Where resource{"reifier", n, "resource"};
    if ((bad = check.in_range(r.reifier, resource)) ||
        (bad = check.in_range(r.triple, Where{"reifier", n, "target"})) ||
        (bad = check.subject(r.reifier, resource, kAssertedTripleReason)) ||
        (bad = check.graph(r.graph, Where{"reifier", n, "graph"}))) {
      return bad;
    }
    if (const TermKind k = check.kind(r.triple); k != TermKind::Triple) {
      return violation("rdf-ir-reifier-not-triple",
                       Where{"reifier", n, ""}.text() +
                           " must bind a triple term, but its target resolves to " +
                           std::string(term_kind_article_name(k)));
    }
  }

  // Annotation rows.
  const std::span<const AnnotationRow> annotations = b.annotations();
  for (size_t n = 0; n < annotations.size(); ++n) {
    const AnnotationRow& a = annotations[n];
    const Where reifier{"annotation", n, "reifier"};
    const Where predicate{"annotation", n, "predicate"};
    if ((bad = check.in_range(a.reifier, reifier)) ||
        (bad = check.in_range(a.predicate, predicate)) ||
        (bad = check.in_range(a.object, Where{"annotation", n, "object"})) ||
        (bad = check.predicate(a.predicate, predicate)) ||
        (bad = check.subject(a.reifier, reifier, kAssertedTripleReason)) ||
        (bad = check.graph(a.graph, Where{"annotation", n, "graph"}))) {
      return bad;
    }
  }
  return std::nullopt;
}

}  // namespace

lex::RdfDiagnostic dataset_error_diagnostic(std::string_view code, std::string message) {
  lex::RdfDiagnostic diagnostic(lex::DiagnosticSeverity::Error, std::string(code));
  diagnostic.message = std::move(message);
  return diagnostic;
}

lex::RdfDiagnostic literal_subject_error(std::string_view where) {
  return dataset_error_diagnostic("rdf-ir-literal-subject",
                                  std::string(where) + " must not be a literal");
}

lex::RdfDiagnostic triple_nesting_limit_error() {
  return dataset_error_diagnostic(
      "rdf-ir-triple-nesting-limit",
      "triple-term nesting depth exceeds the limit of " + std::to_string(kTripleNestingLimit));
}

[[nodiscard]] std::expected<RdfDatasetBuilder, lex::RdfDiagnostic> dataset_builder_validate(
    RdfDatasetBuilder builder) {
  if (std::optional<lex::RdfDiagnostic> bad = first_violation(builder)) {
    return std::unexpected(std::move(*bad));
  }
  return builder;
}

TripleNestingCheck::TripleNestingCheck(const TermTable& terms)
    : terms_(terms), marks_(terms.size(), kUnvisited) {}

std::optional<lex::RdfDiagnostic> TripleNestingCheck::check(TermId start) {
  auto too_deep = [] { return triple_nesting_limit_error(); };
  // One frame per triple term being checked; the descent never goes deeper than the limit, so
  // the stack has a fixed size.
  struct Frame {
    uint32_t row;
    uint8_t next_part;  // 0 subject, 1 predicate, 2 object, 3 all checked
    uint8_t height;     // the greatest height of the parts checked so far
  };
  Frame stack[kTripleNestingLimit + 1];
  size_t size = 0;
  std::optional<lex::RdfDiagnostic> failure;

  // Looks at the triple term `id` at descent depth `depth`: its height when known, or a new
  // frame, or a failure.
  enum class Seen { kHeight, kPushed, kFailed };
  auto enter = [&](TermId id, size_t depth, uint8_t& height) {
    if (depth > kTripleNestingLimit) {
      failure = too_deep();
      return Seen::kFailed;
    }
    const uint32_t row = term_id_row(id);
    uint8_t& mark = marks_[row];
    if (mark == kInProgress) {
      failure = violation("rdf-ir-triple-cycle",
                          "triple term participates in a reference cycle (a triple cannot "
                          "contain itself)");
      return Seen::kFailed;
    }
    if (mark != kUnvisited) {
      height = mark;
      return Seen::kHeight;
    }
    if (!terms_.rows()[row].is_triple()) {
      mark = 0;
      height = 0;
      return Seen::kHeight;
    }
    mark = kInProgress;
    stack[size++] = {row, 0, 0};
    return Seen::kPushed;
  };

  uint8_t height = 0;
  if (enter(start, 0, height) == Seen::kFailed) return failure;
  while (size > 0) {
    Frame& frame = stack[size - 1];
    if (frame.next_part < 3) {
      const InternedTerm& row = terms_.rows()[frame.row];
      const TermId part = frame.next_part == 0 ? row.s() : frame.next_part == 1 ? row.p() : row.o();
      ++frame.next_part;
      if (!terms_.row(part).is_triple()) continue;
      const Seen seen = enter(part, size, height);
      if (seen == Seen::kFailed) return failure;
      if (seen == Seen::kHeight) frame.height = std::max(frame.height, height);
      continue;
    }
    const uint32_t own_height = uint32_t{frame.height} + 1;
    if (own_height > kTripleNestingLimit) return too_deep();
    marks_[frame.row] = static_cast<uint8_t>(own_height);
    --size;
    if (size > 0) {
      stack[size - 1].height = std::max<uint8_t>(stack[size - 1].height, own_height);
    }
  }
  return std::nullopt;
}

}  // namespace korvan::rdf_core
