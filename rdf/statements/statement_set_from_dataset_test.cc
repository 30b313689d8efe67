#include "rdf/statements/statement_set_from_dataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvan::rdf {
namespace {

// The canonical order as a direct comparison of term texts: the reference the ranked sort must
// reproduce exactly, ties included.
void reference_sort(ParsedStatements& set) {
  const TripleMap map = triple_map_build(set.triple_rows);
  std::vector<std::string> texts(set.terms.size());
  for (uint64_t i = 0; i < set.terms.size(); ++i) {
    statement_term_write(set.terms, map, i, nullptr, false, texts[i]);
  }
  auto graph_less = [&](uint64_t ha, uint64_t ga, uint64_t hb, uint64_t gb) {
    if ((ha != 0) != (hb != 0)) return ha == 0;
    if (ha == 0) return false;
    return texts[ga] < texts[gb];
  };
  auto row_less = [&](const StatementRow& a, const StatementRow& b) {
    for (auto [x, y] : {std::pair{a.subject, b.subject}, std::pair{a.predicate, b.predicate},
                        std::pair{a.object, b.object}}) {
      const int c = texts[x].compare(texts[y]);
      if (c != 0) return c < 0;
    }
    return graph_less(a.has_graph, a.graph, b.has_graph, b.graph);
  };
  std::stable_sort(set.rows.begin(), set.rows.end(), row_less);
  std::stable_sort(
      set.triple_rows.begin(), set.triple_rows.end(), [&](const TripleRow& a, const TripleRow& b) {
        for (auto [x, y] : {std::pair{a.key, b.key}, std::pair{a.subject, b.subject},
                            std::pair{a.predicate, b.predicate}, std::pair{a.object, b.object}}) {
          const int c = texts[x].compare(texts[y]);
          if (c != 0) return c < 0;
        }
        return graph_less(a.has_graph, a.graph, b.has_graph, b.graph);
      });
  std::stable_sort(set.annotation_rows.begin(), set.annotation_rows.end(), row_less);
  std::stable_sort(set.graph_names.begin(), set.graph_names.end(),
                   [&](uint64_t a, uint64_t b) { return texts[a] < texts[b]; });
  set.graph_names.erase(std::unique(set.graph_names.begin(), set.graph_names.end()),
                        set.graph_names.end());
}

StatementTerm make(StatementTermKind kind, std::optional<std::string> value = {},
                   std::optional<uint64_t> datatype = {}, std::optional<std::string> language = {},
                   std::optional<std::string> direction = {},
                   std::optional<uint64_t> triple_key = {}) {
  StatementTerm t;
  t.kind = kind;
  t.value = std::move(value);
  t.datatype = datatype;
  t.language = std::move(language);
  t.direction = std::move(direction);
  t.triple_key = triple_key;
  return t;
}

StatementTerm iri(std::string text) { return make(StatementTermKind::Iri, std::move(text)); }

// A set over IRIs (one a prefix of another, one needing escapes), labelled and unlabelled blank
// nodes (the unlabelled one at index 5 writes "_:b5", the same text as the label "b5"), literals
// with languages, directions and datatypes, nested triple terms and reifier rows, in named and
// default graphs; rows drawn at random with many repeats, so ties are common.
ParsedStatements varied_set(uint32_t seed) {
  ParsedStatements set;
  auto add = [&](StatementTerm t) {
    set.terms.push_back(std::move(t));
    return set.terms.size() - 1;
  };
  std::vector<uint64_t> nodes, predicates, objects, graphs;
  for (const char* text : {"http://e/a", "http://e/ab", "http://e/a b", "urn:z", ""}) {
    nodes.push_back(add(iri(text)));
  }
  nodes.push_back(add(make(StatementTermKind::Bnode)));  // index 5: "_:b5"
  nodes.push_back(add(make(StatementTermKind::Bnode, "b5")));
  nodes.push_back(add(make(StatementTermKind::Bnode, "a")));
  for (const char* text : {"http://e/p", "http://e/q", "http://e/p2"}) {
    predicates.push_back(add(iri(text)));
  }
  const uint64_t integer = add(iri("http://www.w3.org/2001/XMLSchema#integer"));
  const uint64_t date = add(iri("http://e/dt"));
  objects = nodes;
  for (const char* lexical : {"", "x", "x\ty", "\"q\"", "\xC3\xA9", "10", "9"}) {
    objects.push_back(add(make(StatementTermKind::Literal, lexical)));
    objects.push_back(add(make(StatementTermKind::Literal, lexical, integer)));
    objects.push_back(add(make(StatementTermKind::Literal, lexical, date)));
    objects.push_back(add(make(StatementTermKind::Literal, lexical, {}, "en")));
    objects.push_back(add(make(StatementTermKind::Literal, lexical, {}, "en", "rtl")));
    objects.push_back(add(make(StatementTermKind::Literal, lexical, {}, "en-GB", "ltr")));
  }
  std::mt19937 rng(seed);
  auto pick = [&](const std::vector<uint64_t>& from) { return from[rng() % from.size()]; };
  auto triple_term = [&](uint64_t s, uint64_t p, uint64_t o) {
    const uint64_t own = set.terms.size();
    add(make(StatementTermKind::Triple, {}, {}, {}, {}, own));
    set.triple_rows.push_back({own, s, p, o, 0, 0});
    return own;
  };
  for (int i = 0; i < 12; ++i) {
    const uint64_t inner = triple_term(pick(nodes), pick(predicates), pick(objects));
    objects.push_back(inner);
    objects.push_back(triple_term(pick(nodes), pick(predicates), inner));
  }
  graphs = {nodes[0], nodes[1], nodes[5], nodes[6], nodes[7]};
  auto graph_of = [&](StatementRow& r) {
    if (rng() % 3 != 0) {
      r.has_graph = 1;
      r.graph = pick(graphs);
    }
  };
  for (int i = 0; i < 600; ++i) {
    StatementRow r{pick(nodes), pick(predicates), pick(objects), 0, 0};
    graph_of(r);
    set.rows.push_back(r);
  }
  for (int i = 0; i < 40; ++i) {
    StatementRow r{pick(nodes), pick(predicates), pick(objects), 0, 0};
    graph_of(r);
    set.annotation_rows.push_back(r);
    TripleRow t{pick(nodes), pick(nodes), pick(predicates), pick(objects), 0, 0};
    if (rng() % 2 != 0) {
      t.has_graph = 1;
      t.graph = pick(graphs);
    }
    set.triple_rows.push_back(t);
  }
  for (int i = 0; i < 12; ++i) set.graph_names.push_back(pick(graphs));
  return set;
}

template <typename Row>
std::vector<std::array<uint64_t, 6>> fields(const std::vector<Row>& rows) {
  std::vector<std::array<uint64_t, 6>> out;
  for (const Row& r : rows) {
    if constexpr (std::is_same_v<Row, TripleRow>) {
      out.push_back({r.key, r.subject, r.predicate, r.object, r.has_graph, r.graph});
    } else {
      out.push_back({r.subject, r.predicate, r.object, r.has_graph, r.graph, 0});
    }
  }
  return out;
}

TEST(ParsedStatementsSort, RankedOrderEqualsTextComparisonOrder) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    ParsedStatements ranked = varied_set(seed);
    ParsedStatements reference = varied_set(seed);
    parsed_statements_sort(ranked);
    reference_sort(reference);
    EXPECT_EQ(fields(ranked.rows), fields(reference.rows)) << "seed " << seed;
    EXPECT_EQ(fields(ranked.triple_rows), fields(reference.triple_rows)) << "seed " << seed;
    EXPECT_EQ(fields(ranked.annotation_rows), fields(reference.annotation_rows)) << "seed " << seed;
    EXPECT_EQ(ranked.graph_names, reference.graph_names) << "seed " << seed;
  }
}

TEST(ParsedStatementsSort, TermTexts) {
  ParsedStatements set = varied_set(1);
  const TripleMap map = triple_map_build(set.triple_rows);
  auto text = [&](uint64_t n) {
    std::string out = "[";
    statement_term_write(set.terms, map, n, nullptr, false, out);
    return out;
  };
  EXPECT_EQ(text(2), "[<http://e/a\\u0020b>");
  EXPECT_EQ(text(4), "[<>");
  EXPECT_EQ(text(5), "[_:b5");
  EXPECT_EQ(text(6), "[_:b5");
  const uint64_t first_literal = 13;
  EXPECT_EQ(text(first_literal + 6 + 2), "[\"x\"^^<http://e/dt>");
  EXPECT_EQ(text(first_literal + 6 * 2 + 4), "[\"x\\ty\"@en--rtl");
  EXPECT_EQ(text(first_literal + 6 * 3 + 5), "[\"\\\"q\\\"\"@en-GB--ltr");
}

}  // namespace
}  // namespace korvan::rdf
