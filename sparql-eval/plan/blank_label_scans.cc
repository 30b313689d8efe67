#include "sparql-eval/plan/blank_label_scans.h"

#include <utility>

#include "lex/small_vector.h"
#include "rdf-core/query/blank_label_scan.h"

namespace korvan::sparql_eval {
namespace {

namespace alg = sparql_algebra;

// Walks `root` and its nested triple patterns, subject before object, calling `visit` with the
// label of each blank node the mode looks at; stops when `visit` answers false.
template <class Visit>
void walk_term_labels(const alg::TermPattern& root, BlankScanMode mode, Visit visit) {
  lex::SmallVector<const alg::TermPattern*, 8> work;
  work.push_back(&root);
  while (!work.empty()) {
    const alg::TermPattern* t = work.back();
    work.pop_back();
    switch (t->kind()) {
      case alg::TermPatternKind::Triple: {
        const alg::TriplePattern& inner = t->as<alg::TermPattern::Triple>().get();
        work.push_back(&inner.object);
        work.push_back(&inner.subject);
        break;
      }
      case alg::TermPatternKind::BlankNode:
        if (mode == BlankScanMode::Terms && !visit(t->as<alg::BlankNode>().label.view())) return;
        break;
      case alg::TermPatternKind::Variable:
        if (mode == BlankScanMode::Placeholders) {
          if (std::optional<std::string_view> label =
                  rdf_core::blank_placeholder_label(t->as<alg::Variable>().name.view())) {
            if (!visit(*label)) return;
          }
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

void term_pattern_blank_labels(const alg::TermPattern& term, BlankScanMode mode,
                               std::vector<std::string_view>& out) {
  walk_term_labels(term, mode, [&](std::string_view label) {
    out.push_back(label);
    return true;
  });
}

void term_pattern_blank_terms(const alg::TermPattern& term, std::vector<std::string_view>& out) {
  term_pattern_blank_labels(term, BlankScanMode::Terms, out);
}

bool term_pattern_has_blank(const alg::TermPattern& term, BlankScanMode mode) {
  bool found = false;
  walk_term_labels(term, mode, [&](std::string_view) {
    found = true;
    return false;
  });
  return found;
}

bool graph_pattern_has_blank(const alg::GraphPattern& pattern) {
  lex::SmallVector<std::pair<const alg::GraphPattern*, BlankScanMode>, 8> work;
  work.emplace_back(&pattern, BlankScanMode::Terms);
  while (!work.empty()) {
    const auto [p, mode] = work.back();
    work.pop_back();
    switch (p->kind()) {
      case alg::GraphPatternKind::Bgp:
        for (const alg::TriplePattern& t : p->as<alg::GraphPattern::Bgp>().patterns) {
          if (term_pattern_has_blank(t.subject, mode) || term_pattern_has_blank(t.object, mode)) {
            return true;
          }
        }
        break;
      case alg::GraphPatternKind::Path: {
        const auto& path = p->as<alg::GraphPattern::Path>();
        if (term_pattern_has_blank(path.subject, mode) ||
            term_pattern_has_blank(path.object, mode)) {
          return true;
        }
        break;
      }
      case alg::GraphPatternKind::Union: {
        const auto& arms = p->as<alg::GraphPattern::Union>().arms;
        for (auto arm = arms.rbegin(); arm != arms.rend(); ++arm) {
          work.emplace_back(&*arm, BlankScanMode::Placeholders);
        }
        break;
      }
      case alg::GraphPatternKind::PropertyFunction: {
        const auto& call = p->as<alg::GraphPattern::PropertyFunction>();
        for (const auto* list : {&call.subject_args, &call.object_args}) {
          for (const alg::TermPattern& t : *list) {
            if (term_pattern_has_blank(t, mode)) return true;
          }
        }
        break;
      }
      default:
        // Join, OPTIONAL, LATERAL and MINUS: both children, in the same mode.
        std::visit(
            [&](const auto& n) {
              if constexpr (requires {
                              n.left;
                              n.right;
                            }) {
                work.emplace_back(&n.right.get(), mode);
                work.emplace_back(&n.left.get(), mode);
              }
            },
            p->node);
        break;
    }
  }
  return false;
}

}  // namespace korvan::sparql_eval
