#include "rdf-core/rdf_list_members.h"

#include <utility>

#include "lex/internal_failure.h"
#include "rdf-core/eval_view_terms.h"
#include "rdf-core/layered_scan.h"
#include "rdf-core/rdf_list_defect.h"
#include "rdf-core/term_export.h"
#include "rdf-core/term_ntriples.h"
#include "rdf-core/term_ops.h"

namespace korvan::rdf_core {
namespace {

constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kCycleRewalk =
    "internal error: entered unreachable code: the walk validated every cell on the cycle";
constexpr size_t kErrorMessageLimit = 2048;
constexpr std::string_view kTruncated = "\u2026 [truncated]";

std::string rdf_iri(std::string_view local) {
  std::string out(kRdfNs);
  out.append(local);
  return out;
}

// The answer of one sole-value lookup in a walk over cells of type C.
template <typename C>
struct Sole {
  SoleValue::Count count = SoleValue::Count::None;
  C value{};
};

struct WalkDefect {
  RdfListDefect kind;
  size_t at;  // index into the walk's cell log: the cell where the defect was found
  uint64_t members;
};

// Walks the list from `head` over a source of cells: `is_nil(c)`, `first(c)` and `rest(c)`
// (sole values), `eq(a, b)`. Collects the members into `out`; answers the defect, if any, with
// the cell where it was found written into `cell`.
template <typename C, typename Src>
std::optional<WalkDefect> walk_list(const C& head, Src& src, std::vector<C>& out, C& cell) {
  using Count = SoleValue::Count;
  C c = src.copy(head);
  C witness = src.copy(head);
  uint64_t power = 1, k = 0;
  auto defect = [&](RdfListDefect kind, const C& at) {
    cell = src.copy(at);
    return WalkDefect{kind, 0, out.size()};
  };
  while (true) {
    if (src.is_nil(c)) {
      if (src.first(c).count != Count::None || src.rest(c).count != Count::None) {
        return defect(RdfListDefect::NilHasLinks, c);
      }
      return std::nullopt;
    }
    Sole<C> f = src.first(c);
    if (f.count == Count::None) return defect(RdfListDefect::MissingFirst, c);
    if (f.count == Count::Many) return defect(RdfListDefect::MultipleFirst, c);
    Sole<C> r = src.rest(c);
    if (r.count != Count::One) {
      out.push_back(std::move(f.value));
      return defect(
          r.count == Count::None ? RdfListDefect::MissingRest : RdfListDefect::MultipleRest, c);
    }
    out.push_back(std::move(f.value));
    ++k;
    if (src.eq(r.value, witness)) {
      // The chain returns to a walked cell: the cycle has length k; find its first cell by
      // walking two references k cells apart from the head until they meet.
      const uint64_t lambda = k;
      auto step = [&](const C& from) {
        Sole<C> next = src.rest(from);
        if (next.count != Count::One) lex::throw_internal_failure(kCycleRewalk);
        return std::move(next.value);
      };
      C tortoise = src.copy(head);
      C hare = src.copy(head);
      for (uint64_t i = 0; i < lambda; ++i) hare = step(hare);
      uint64_t mu = 0;
      while (!src.eq(tortoise, hare)) {
        tortoise = step(tortoise);
        hare = step(hare);
        ++mu;
      }
      cell = std::move(tortoise);
      return WalkDefect{RdfListDefect::Cycle, 0, mu + lambda};
    }
    if (k == power) {
      power *= 2;
      witness = src.copy(r.value);
      k = 0;
    }
    c = std::move(r.value);
  }
}

std::string defect_message(RdfListDefect kind, const std::string& cell, uint64_t members) {
  std::string out = "malformed rdf:List: ";
  rdf_list_defect_message(kind, out);
  out += " (at " + cell + ", after " + std::to_string(members) + " member(s))";
  return out;
}

// Cells of the view.
struct ViewSource {
  const RdfListContext& ctx;
  LocalSlot first_p, rest_p, nil;
  bool is_nil(LocalSlot c) const { return nil.is_bound() && c == nil; }
  Sole<LocalSlot> lookup(LocalSlot c, LocalSlot p) const {
    const SoleValue v = delta_view_sole_value(ctx, c, p);
    return {v.count, v.value};
  }
  Sole<LocalSlot> first(LocalSlot c) const { return lookup(c, first_p); }
  Sole<LocalSlot> rest(LocalSlot c) const { return lookup(c, rest_p); }
  bool eq(LocalSlot a, LocalSlot b) const { return a == b; }
  LocalSlot copy(LocalSlot c) const { return c; }
};

// Cells of the context triples.
struct TripleSource {
  std::span<const ContextTriple> triples;
  RdfTerm first_p, rest_p, nil;
  bool is_nil(const RdfTerm& c) const { return rdf_term_eq_nonrecursive(c, nil); }
  Sole<RdfTerm> lookup(const RdfTerm& c, const RdfTerm& p) const {
    Sole<RdfTerm> out;
    for (const ContextTriple& t : triples) {
      if (!rdf_term_eq_nonrecursive(t.subject, c) || !rdf_term_eq_nonrecursive(t.predicate, p)) {
        continue;
      }
      if (out.count == SoleValue::Count::None) {
        out = {SoleValue::Count::One, rdf_term_clone(t.object)};
      } else if (!rdf_term_eq_nonrecursive(out.value, t.object)) {
        out.count = SoleValue::Count::Many;
        return out;
      }
    }
    return out;
  }
  Sole<RdfTerm> first(const RdfTerm& c) const { return lookup(c, first_p); }
  Sole<RdfTerm> rest(const RdfTerm& c) const { return lookup(c, rest_p); }
  bool eq(const RdfTerm& a, const RdfTerm& b) const { return rdf_term_eq_nonrecursive(a, b); }
  RdfTerm copy(const RdfTerm& c) const { return rdf_term_clone(c); }
};

std::string cut_message(std::string text) {
  if (text.size() > kErrorMessageLimit) {
    size_t keep = kErrorMessageLimit - kTruncated.size();
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    text.resize(keep);
    text.append(kTruncated);
  }
  return text;
}

}  // namespace

SoleValue delta_view_sole_value(const RdfListContext& ctx, LocalSlot s, LocalSlot p,
                                SoleValue acc) {
  if (!p.is_bound() || !s.is_bound()) return acc;
  auto read = [&](LocalSlot graph) {
    LocalQuadCursor cursor = delta_view_layer_cursor(*ctx.view, ScanLayer::Asserted,
                                                     {s, p, LocalSlot::unbound(), graph});
    LocalQuad q;
    while (cursor.next(q)) {
      if (acc.count == SoleValue::Count::None) {
        acc = {SoleValue::Count::One, q.o};
      } else if (acc.value != q.o) {
        acc.count = SoleValue::Count::Many;
      }
    }
  };
  if (ctx.graph.origin == LocalSlot::kDefaultOnly && ctx.graphs) {
    for (LocalSlot g : *ctx.graphs) read(g);
  } else {
    read(ctx.graph);
  }
  return acc;
}

std::string view_term_ref_debug(LocalSlot ref, bool alternate) {
  const std::string variant = ref.origin == LocalSlot::kDelta ? "Delta" : "Base";
  const std::string id = std::to_string(ref.id);
  if (!alternate) return variant + "(TermId(" + id + "))";
  return variant + "(\n    TermId(\n        " + id + ",\n    ),\n)";
}

std::expected<std::optional<std::vector<RdfTerm>>, RdfListError> rdf_list_members(
    const RdfListContext& ctx, const RdfTerm& head) {
  const std::string nil_iri = rdf_iri("nil");
  if (head.is_iri() && head.as_iri().text == nil_iri) return std::vector<RdfTerm>{};

  const DeltaView& view = *ctx.view;
  const LocalSlot head_ref = delta_view_lookup_term(view, head);
  if (head_ref.is_bound()) {
    ViewSource src{ctx, delta_view_lookup_term(view, RdfTerm::iri(rdf_iri("first"))),
                   delta_view_lookup_term(view, RdfTerm::iri(rdf_iri("rest"))),
                   delta_view_lookup_term(view, RdfTerm::iri(nil_iri))};
    std::vector<LocalSlot> members;
    members.reserve(4);
    LocalSlot cell;
    std::optional<WalkDefect> d = walk_list(head_ref, src, members, cell);
    if (!d) {
      std::vector<RdfTerm> out;
      out.reserve(members.size());
      for (LocalSlot m : members) {
        std::optional<RdfTerm> t = eval_view_export_term(view, m);
        if (!t) {
          return std::unexpected(RdfListError{RdfListError::Kind::SourceRead,
                                              cut_message(std::string(kExportListFailure))});
        }
        out.push_back(std::move(*t));
      }
      return out;
    }
    if (!(d->kind == RdfListDefect::MissingFirst && d->members == 0 && cell == head_ref)) {
      return std::unexpected(RdfListError{
          RdfListError::Kind::Data,
          cut_message(defect_message(d->kind, view_term_ref_debug(cell), d->members))});
    }
  }

  TripleSource src{ctx.triples, RdfTerm::iri(rdf_iri("first")), RdfTerm::iri(rdf_iri("rest")),
                   RdfTerm::iri(nil_iri)};
  std::vector<RdfTerm> members;
  RdfTerm cell;
  std::optional<WalkDefect> d = walk_list(head, src, members, cell);
  if (!d) return members;
  if (d->kind == RdfListDefect::MissingFirst && d->members == 0 &&
      rdf_term_eq_nonrecursive(cell, head)) {
    return std::optional<std::vector<RdfTerm>>{};
  }
  return std::unexpected(RdfListError{
      RdfListError::Kind::Data,
      cut_message(defect_message(d->kind, term_to_ntriples_string(cell), d->members))});
}

}  // namespace korvan::rdf_core
