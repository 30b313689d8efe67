#include "rdf/turtle/turtle_render_plan.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>

#include "base/internal_failure.h"
#include "hash/flat_hash_map.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/terms/term_lookup.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf {
namespace {

using rdf_core::RdfDataset;
using rdf_core::TermId;
using rdf_core::TermKind;
using rdf_core::TermTable;
using rdf_core::TermView;

constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

uint64_t rotl(uint64_t value, unsigned bits) { return (value << bits) | (value >> (64 - bits)); }

uint64_t fnv1a(std::string_view bytes, uint64_t start) {
  uint64_t h = start;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= kFnvPrime;
  }
  return h;
}

// The datatype IRI text of a literal view, empty when the datatype is not an IRI.
std::string_view literal_datatype_text(const TermTable& terms, const TermView& literal) {
  if (!terms.contains(literal.datatype)) return {};
  TermView datatype = terms.get(literal.datatype);
  return datatype.kind == TermKind::Iri ? datatype.text : std::string_view{};
}

// The literal's key: datatype IRI, 0x01, language, 0x01, lexical form.
void append_literal_key(const TermTable& terms, const TermView& literal, std::string& out) {
  out += literal_datatype_text(terms, literal);
  out += '\x01';
  if (literal.language) out += *literal.language;
  out += '\x01';
  out += literal.text;
}

// The merged statements, grouped by subject; each subject's (predicate, object) pairs sorted
// stably by predicate id, duplicates kept.
struct Grouped {
  std::vector<TermId> subjects;
  hash::FlatHashMap<TermId, uint32_t> index;
  std::vector<std::vector<std::pair<TermId, TermId>>> pairs;

  const std::vector<std::pair<TermId, TermId>>* of(TermId subject) const {
    auto found = index.find(subject);
    return found == index.end() ? nullptr : &pairs[found->second];
  }
};

// Signatures of blank nodes and triple terms, computed over an explicit stack.
class SignatureComputer {
 public:
  SignatureComputer(const TermTable& terms, const Grouped& grouped,
                    hash::FlatHashMap<TermId, std::string>& memo)
      : terms_(terms), grouped_(grouped), memo_(memo) {}

  void compute(TermId root) {
    struct Frame {
      enum class Kind : uint8_t { Eval, FinishTriple, FinishBlank } kind;
      TermId term;
      uint32_t depth;
    };
    struct Value {
      std::string text;
      bool cacheable;
    };
    std::vector<Frame> stack{{Frame::Kind::Eval, root, 0}};
    std::vector<Value> values;
    while (!stack.empty()) {
      const Frame frame = stack.back();
      stack.pop_back();
      switch (frame.kind) {
        case Frame::Kind::Eval: {
          if (auto memo = memo_.find(frame.term); memo != memo_.end()) {
            values.push_back({memo->second, true});
            break;
          }
          const TermView view = terms_.get(frame.term);
          switch (view.kind) {
            case TermKind::Iri:
              values.push_back({"I" + std::string(view.text), true});
              break;
            case TermKind::Literal: {
              std::string text = "L";
              append_literal_key(terms_, view, text);
              values.push_back({std::move(text), true});
              break;
            }
            case TermKind::Triple:
              stack.push_back({Frame::Kind::FinishTriple, frame.term, frame.depth});
              stack.push_back({Frame::Kind::Eval, view.o, frame.depth + 1});
              stack.push_back({Frame::Kind::Eval, view.p, frame.depth + 1});
              stack.push_back({Frame::Kind::Eval, view.s, frame.depth + 1});
              break;
            case TermKind::Blank: {
              if (frame.depth > 39 || path_.contains(frame.term)) {
                values.push_back({"^", false});
                break;
              }
              path_.insert(frame.term);
              stack.push_back({Frame::Kind::FinishBlank, frame.term, frame.depth});
              if (const auto* pairs = grouped_.of(frame.term)) {
                for (auto it = pairs->rbegin(); it != pairs->rend(); ++it) {
                  stack.push_back({Frame::Kind::Eval, it->second, frame.depth + 1});
                }
              }
              break;
            }
          }
          break;
        }
        case Frame::Kind::FinishTriple: {
          Value o = std::move(values.back());
          values.pop_back();
          Value p = std::move(values.back());
          values.pop_back();
          Value s = std::move(values.back());
          values.pop_back();
          std::string text = "T<" + s.text + '\x01' + p.text + '\x01' + o.text + ">";
          const bool cacheable = s.cacheable && p.cacheable && o.cacheable;
          if (cacheable) memo_.insert_or_assign(frame.term, text);
          values.push_back({std::move(text), cacheable});
          break;
        }
        case Frame::Kind::FinishBlank: {
          const auto* pairs = grouped_.of(frame.term);
          const size_t count = pairs == nullptr ? 0 : pairs->size();
          const size_t first = values.size() - count;
          bool cacheable = true;
          std::vector<std::string> entries;
          for (size_t i = 0; i < count;) {
            const TermId predicate = (*pairs)[i].first;
            std::vector<std::string> objects;
            for (; i < count && (*pairs)[i].first == predicate; ++i) {
              cacheable = cacheable && values[first + i].cacheable;
              objects.push_back(std::move(values[first + i].text));
            }
            std::sort(objects.begin(), objects.end());
            std::string entry;
            const TermView p = terms_.get(predicate);
            if (p.kind == TermKind::Iri) entry += p.text;
            entry += '\x02';
            for (size_t k = 0; k < objects.size(); ++k) {
              if (k > 0) entry += '\x03';
              entry += objects[k];
            }
            entries.push_back(std::move(entry));
          }
          values.resize(first);
          std::sort(entries.begin(), entries.end());
          std::string text = "B[";
          for (size_t k = 0; k < entries.size(); ++k) {
            if (k > 0) text += '\x04';
            text += entries[k];
          }
          text += ']';
          path_.erase(frame.term);
          if (cacheable) memo_.insert_or_assign(frame.term, text);
          values.push_back({std::move(text), cacheable});
          break;
        }
      }
    }
  }

 private:
  const TermTable& terms_;
  const Grouped& grouped_;
  hash::FlatHashMap<TermId, std::string>& memo_;
  hash::FlatHashSet<TermId> path_;
};

// Every blank node that occurs, at any depth, inside a triple term used by a statement.
hash::FlatHashSet<TermId> blanks_inside_triple_terms(const TermTable& terms,
                                                     const Grouped& grouped) {
  hash::FlatHashSet<TermId> blanks;
  hash::FlatHashSet<TermId> seen_triples;
  std::vector<TermId> stack;
  auto visit = [&](TermId root) {
    if (terms.get(root).kind != TermKind::Triple || !seen_triples.insert(root).second) return;
    stack.push_back(root);
    while (!stack.empty()) {
      const TermView triple = terms.get(stack.back());
      stack.pop_back();
      for (TermId part : {triple.s, triple.o}) {
        const TermKind kind = terms.get(part).kind;
        if (kind == TermKind::Blank) {
          blanks.insert(part);
        } else if (kind == TermKind::Triple && seen_triples.insert(part).second) {
          stack.push_back(part);
        }
      }
    }
  };
  for (size_t i = 0; i < grouped.subjects.size(); ++i) {
    visit(grouped.subjects[i]);
    for (const auto& [predicate, object] : grouped.pairs[i]) visit(object);
  }
  return blanks;
}

}  // namespace

void prefix_list_sort(std::vector<PrefixPair>& pairs) {
  std::stable_sort(pairs.begin(), pairs.end(), [](const PrefixPair& a, const PrefixPair& b) {
    if (a.second.size() != b.second.size()) return a.second.size() > b.second.size();
    return a.first < b.first;
  });
}

uint64_t refinement_term_hash(const TermTable& terms, TermId term, uint32_t depth) {
  const TermView view = terms.get(term);
  switch (view.kind) {
    case TermKind::Iri:
      return fnv1a(view.text, 0xcbf29ce484222325ULL);
    case TermKind::Literal:
      return fnv1a(view.text, 0x10000001ULL);
    case TermKind::Blank:
      return 0;
    case TermKind::Triple:
      // Depth is capped at 8, so this recursion is bounded whatever the input's nesting.
      if (depth >= 8) return 0;
      return rotl(refinement_term_hash(terms, view.p, depth + 1), 11) ^
             rotl(refinement_term_hash(terms, view.o, depth + 1), 23) ^
             (refinement_term_hash(terms, view.s, depth + 1) * kFnvPrime) ^ 0x30000001ULL;
  }
  return 0;
}

const std::vector<PredicateObjects>* TurtleRenderPlan::predicates_of(TermId subject) const {
  auto found = subject_index_.find(subject);
  return found == subject_index_.end() ? nullptr : &predicates_[found->second];
}

uint64_t TurtleRenderPlan::reference_count(TermId blank) const {
  auto found = reference_counts_.find(blank);
  return found == reference_counts_.end() ? 0 : found->second;
}

const std::string* TurtleRenderPlan::label_of(TermId blank) const {
  auto found = labels_.find(blank);
  return found == labels_.end() ? nullptr : &found->second;
}

bool TurtleRenderPlan::is_single_reference_blank(TermId term) const {
  return dataset->terms().get(term).kind == TermKind::Blank && reference_count(term) == 1;
}

bool TurtleRenderPlan::is_inline_blank(TermId term) const {
  return is_single_reference_blank(term) && label_of(term) == nullptr;
}

TurtleRenderPlan turtle_plan_build(std::shared_ptr<const RdfDataset> dataset,
                                   std::vector<PrefixPair> sorted_prefixes) {
  const RdfDataset& d = *dataset;
  const TermTable& terms = d.terms();
  TurtleRenderPlan plan;

  // 1. The statement layer needs rdf:reifies in the term table.
  const TermId reifies = rdf_core::rdf_dataset_find_iri(terms, rdf_core::kRdfReifies);
  if (!d.reifiers().empty() && reifies == rdf_core::kNoTerm) {
    base::throw_internal_failure(
        "broken invariant: " + std::to_string(d.reifiers().size()) +
        " reifier row(s) stored but `rdf:reifies` was never interned — every construction path "
        "that populates the reifier table must intern the predicate (see "
        "`RdfDatasetBuilder::push_reifier_in_graph`)");
  }

  // 2. Grouping: every graph merged, duplicates kept; reference counts of blank objects, and
  // the subject of the statement that last referenced each blank node.
  std::vector<std::tuple<TermId, TermId, TermId>> statements;
  statements.reserve(d.quad_count() + d.reifiers().size() + d.annotations().size());
  for (const rdf_core::QuadRow& q : d.quads()) statements.emplace_back(q.s, q.p, q.o);
  if (reifies != rdf_core::kNoTerm) {
    for (const rdf_core::ReifierRow& r : d.reifiers()) {
      statements.emplace_back(r.reifier, reifies, r.triple);
    }
  }
  for (const rdf_core::AnnotationRow& a : d.annotations()) {
    statements.emplace_back(a.reifier, a.predicate, a.object);
  }
  hash::FlatHashMap<TermId, TermId> referrer;
  for (const auto& [s, p, o] : statements) {
    if (terms.get(o).kind == TermKind::Blank) {
      ++plan.reference_counts_[o];
      referrer.insert_or_assign(o, s);
    }
  }
  std::stable_sort(statements.begin(), statements.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
  });
  Grouped grouped;
  for (const auto& [s, p, o] : statements) {
    if (grouped.subjects.empty() || grouped.subjects.back() != s) {
      grouped.index.insert_or_assign(s, static_cast<uint32_t>(grouped.subjects.size()));
      grouped.subjects.push_back(s);
      grouped.pairs.emplace_back();
    }
    grouped.pairs.back().emplace_back(p, o);
  }
  statements = {};

  // 3. Signatures of the blank nodes and triple terms of the quads.
  hash::FlatHashMap<TermId, std::string> memo;
  SignatureComputer signatures(terms, grouped, memo);
  for (const rdf_core::QuadRow& q : d.quads()) {
    for (TermId t : {q.s, q.o}) {
      const TermKind kind = terms.get(t).kind;
      if ((kind == TermKind::Blank || kind == TermKind::Triple) && !memo.contains(t)) {
        signatures.compute(t);
      }
    }
  }
  auto memo_text = [&](TermId t) -> std::string_view {
    auto found = memo.find(t);
    return found == memo.end() ? std::string_view{} : std::string_view(found->second);
  };

  // 4. Ordered, duplicate-free object sets.
  plan.subjects_ = grouped.subjects;
  plan.predicates_.reserve(grouped.subjects.size());
  for (size_t i = 0; i < grouped.subjects.size(); ++i) {
    plan.subject_index_.insert_or_assign(grouped.subjects[i], static_cast<uint32_t>(i));
    std::vector<PredicateObjects>& predicates = plan.predicates_.emplace_back();
    const auto& pairs = grouped.pairs[i];
    for (size_t k = 0; k < pairs.size();) {
      PredicateObjects& po = predicates.emplace_back();
      po.predicate = pairs[k].first;
      for (; k < pairs.size() && pairs[k].first == po.predicate; ++k) {
        const TermId o = pairs[k].second;
        const TermView view = terms.get(o);
        ObjectOrderKey key;
        key.id = o;
        switch (view.kind) {
          case TermKind::Iri:
            key.kind_class = 0;
            key.key = view.text;
            break;
          case TermKind::Literal:
            key.kind_class = 1;
            append_literal_key(terms, view, key.key);
            break;
          case TermKind::Blank:
            key.kind_class = 2;
            key.key = memo_text(o);
            break;
          case TermKind::Triple:
            key.kind_class = 3;
            key.key = memo_text(o);
            break;
        }
        po.objects.push_back(std::move(key));
      }
      std::stable_sort(po.objects.begin(), po.objects.end(),
                       [](const ObjectOrderKey& a, const ObjectOrderKey& b) {
                         return std::tie(a.kind_class, a.key, a.id) <
                                std::tie(b.kind_class, b.key, b.id);
                       });
      po.objects.erase(std::unique(po.objects.begin(), po.objects.end(),
                                   [](const ObjectOrderKey& a, const ObjectOrderKey& b) {
                                     return a.id == b.id;
                                   }),
                       po.objects.end());
    }
  }

  // 5. Labelled blank nodes: every blank subject or object not referenced exactly once; every
  // blank node inside a triple term; and one node of each ring of singly referenced nodes that
  // no block reaches.
  const hash::FlatHashSet<TermId> in_triple_terms = blanks_inside_triple_terms(terms, grouped);
  std::vector<TermId> labelled;
  for (TermId s : grouped.subjects) {
    if (terms.get(s).kind == TermKind::Blank && plan.reference_count(s) != 1) labelled.push_back(s);
  }
  std::vector<TermId> single;
  for (const auto& [blank, count] : plan.reference_counts_) {
    if (count != 1) {
      labelled.push_back(blank);
    } else if (!in_triple_terms.contains(blank)) {
      single.push_back(blank);
    }
  }
  for (TermId blank : in_triple_terms) labelled.push_back(blank);
  std::sort(single.begin(), single.end());
  {
    hash::FlatHashSet<TermId> single_set;
    for (TermId t : single) single_set.insert(t);
    hash::FlatHashSet<TermId> promoted;
    // 0 unvisited, 1 on the current chain, 2 settled
    hash::FlatHashMap<TermId, uint8_t> state;
    std::vector<TermId> chain;
    for (TermId start : single) {
      if (state[start] == 2) continue;
      chain.clear();
      TermId x = start;
      while (single_set.contains(x) && !promoted.contains(x)) {
        uint8_t& st = state[x];
        if (st == 2) break;
        if (st == 1) {
          // A ring: every node on it is referenced only from the ring itself.
          const auto ring = std::find(chain.begin(), chain.end(), x);
          const TermId pick = *std::min_element(ring, chain.end());
          promoted.insert(pick);
          labelled.push_back(pick);
          break;
        }
        st = 1;
        chain.push_back(x);
        x = referrer.find(x)->second;
      }
      for (TermId t : chain) state[t] = 2;
    }
  }
  std::sort(labelled.begin(), labelled.end());
  labelled.erase(std::unique(labelled.begin(), labelled.end()), labelled.end());

  // 6. Two passes of hash refinement over the labelled blank nodes.
  hash::FlatHashMap<TermId, uint32_t> position;
  for (size_t i = 0; i < labelled.size(); ++i) {
    position.insert_or_assign(labelled[i], static_cast<uint32_t>(i));
  }
  std::vector<uint64_t> previous(labelled.size(), 1);
  std::vector<uint64_t> current(labelled.size());
  for (uint64_t pass = 1; pass <= 2; ++pass) {
    for (size_t i = 0; i < labelled.size(); ++i) {
      uint64_t h = pass;
      if (const auto* predicates = plan.predicates_of(labelled[i])) {
        for (const PredicateObjects& po : *predicates) {
          const uint64_t hp = refinement_term_hash(terms, po.predicate) * kFnvPrime;
          for (const ObjectOrderKey& o : po.objects) {
            auto at = position.find(o.id);
            const uint64_t c =
                at != position.end() ? previous[at->second] : refinement_term_hash(terms, o.id);
            h ^= hp ^ rotl(c, 17);
          }
        }
      }
      current[i] = h;
    }
    previous.swap(current);
  }

  // 7. Labels in refinement order.
  std::vector<uint32_t> order(labelled.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (previous[a] != previous[b]) return previous[a] < previous[b];
    const std::string_view sa = memo_text(labelled[a]);
    const std::string_view sb = memo_text(labelled[b]);
    if (sa != sb) return sa < sb;
    return a < b;
  });
  for (size_t k = 0; k < order.size(); ++k) {
    plan.labels_.insert_or_assign(labelled[order[k]], "_:b" + std::to_string(k));
  }

  // 8. Prefix map: later pairs (shorter namespaces) replace earlier ones of the same name.
  for (const PrefixPair& pair : sorted_prefixes)
    plan.prefix_map.insert_or_assign(pair.first, pair.second);
  plan.prefixes = std::move(sorted_prefixes);

  // 9. The special predicates.
  plan.rdf_type = rdf_core::rdf_dataset_find_iri(terms, std::string(kRdfNs) + "type");
  plan.rdf_reifies = reifies;
  plan.rdf_rest = rdf_core::rdf_dataset_find_iri(terms, std::string(kRdfNs) + "rest");
  plan.dataset = std::move(dataset);
  return plan;
}

}  // namespace korvan::rdf
