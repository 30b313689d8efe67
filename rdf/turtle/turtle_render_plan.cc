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

// One piece of a stored signature: a child signature, or (child kNone) a byte run.
struct SignaturePiece {
  uint32_t child = UINT32_MAX;
  std::string bytes;
};

// Signature texts, stored as shared ropes: each distinct signature is one node, a sequence of
// byte runs and other nodes, so a description that reuses a sub-description holds it once
// however many times its text repeats it. Nodes are interned by their pieces (adjacent byte runs
// merged), so equal descriptions are one node. Texts are compared byte by byte without being
// written out: the two cursors step over a node both stand at the start of, and descend
// otherwise.
class SignatureStore {
 public:
  using Id = uint32_t;
  static constexpr Id kNone = UINT32_MAX;

  // A node's pieces under construction.
  class Builder {
   public:
    void bytes(std::string_view text) {
      if (text.empty()) return;
      if (pieces_.empty() || pieces_.back().child != kNone) pieces_.emplace_back();
      pieces_.back().bytes += text;
    }
    void child(Id id) { pieces_.push_back({id, {}}); }

   private:
    friend class SignatureStore;
    std::vector<SignaturePiece> pieces_;
  };

  Id intern(Builder&& builder) {
    std::string key;
    for (const SignaturePiece& piece : builder.pieces_) {
      if (piece.child != kNone) {
        key += 'c';
        key.append(reinterpret_cast<const char*>(&piece.child), sizeof(piece.child));
      } else {
        const uint64_t size = piece.bytes.size();
        key += 'b';
        key.append(reinterpret_cast<const char*>(&size), sizeof(size));
        key += piece.bytes;
      }
    }
    auto [at, inserted] = index_.try_emplace(std::move(key), static_cast<Id>(nodes_.size()));
    if (inserted) {
      if (nodes_.size() >= kNone) base::throw_internal_failure("too many signature nodes");
      nodes_.push_back(std::move(builder.pieces_));
    }
    return at->second;
  }

  // The bytewise order of two texts (kNone is the empty text): negative, zero or positive.
  int compare(Id a, Id b) const {
    if (a == b) return 0;
    Cursor x(*this, a), y(*this, b);
    for (;;) {
      x.settle();
      y.settle();
      if (x.at_end() || y.at_end()) return x.at_end() == y.at_end() ? 0 : (x.at_end() ? -1 : 1);
      if (x.child_start != kNone && x.child_start == y.child_start) {
        x.skip_child();
        y.skip_child();
        continue;
      }
      if (x.child_start != kNone || y.child_start != kNone) {
        if (x.child_start != kNone) x.descend();
        if (y.child_start != kNone) y.descend();
        continue;
      }
      const size_t n = std::min(x.run.size(), y.run.size());
      if (int c = x.run.substr(0, n).compare(y.run.substr(0, n)); c != 0) return c;
      x.run.remove_prefix(n);
      y.run.remove_prefix(n);
    }
  }

 private:
  // A place in a text: inside a byte run, at the start of a child node, or at the end.
  struct Cursor {
    Cursor(const SignatureStore& store, Id root) : store(store) {
      if (root != kNone) child_start = root;
    }
    // Moves past finished nodes and empty runs to the next byte run or child start.
    void settle() {
      while (run.empty() && child_start == kNone && !open.empty()) {
        auto& [node, next] = open.back();
        const std::vector<SignaturePiece>& pieces = store.nodes_[node];
        if (next == pieces.size()) {
          open.pop_back();
          continue;
        }
        const SignaturePiece& piece = pieces[next++];
        if (piece.child != kNone) {
          child_start = piece.child;
        } else {
          run = piece.bytes;
        }
      }
    }
    bool at_end() const { return run.empty() && child_start == kNone && open.empty(); }
    void skip_child() { child_start = kNone; }
    void descend() {
      open.emplace_back(child_start, 0);
      child_start = kNone;
    }

    const SignatureStore& store;
    std::vector<std::pair<Id, size_t>> open;  // nodes entered, with their next piece
    std::string_view run;
    Id child_start = kNone;
  };

  std::vector<std::vector<SignaturePiece>> nodes_;
  hash::FlatHashMap<std::string, Id> index_;
};

using SignatureId = SignatureStore::Id;
constexpr SignatureId kNoSignature = SignatureStore::kNone;

// Signatures of blank nodes and triple terms, computed over an explicit stack.
//
// The walk follows the signature rules exactly; only its cost differs. A description that
// leads back into itself, or deeper than the depth limit, never becomes cacheable, so a
// walk over branching blank nodes would meet the same non-cacheable node at the same depth
// again and again. Each such evaluation is recorded with the memo state it began and ended
// in: when a node is met at a depth whose last evaluation changed nothing and nothing was
// memoized in its part of the graph since, the evaluation would repeat itself exactly, and
// its answer (not cacheable) is taken at once. The memo grows at most once per node, so the
// walk stays polynomial in the graph.
class SignatureComputer {
 public:
  SignatureComputer(const TermTable& terms, const Grouped& grouped, SignatureStore& store,
                    hash::FlatHashMap<TermId, SignatureId>& memo)
      : terms_(terms), grouped_(grouped), store_(store), memo_(memo) {
    link_components();
  }

  void compute(TermId root) {
    struct Frame {
      enum class Kind : uint8_t { Eval, FinishTriple, FinishBlank } kind;
      TermId term;
      uint32_t depth;
      uint64_t memo_version = 0;  // Finish frames: the component's version when it began
    };
    struct Value {
      SignatureId signature;
      bool cacheable;
    };
    const Value kNotCacheable{kNoSignature, false};
    std::vector<Frame> stack{{Frame::Kind::Eval, root, 0}};
    std::vector<Value> values;
    // Records an evaluation that ended without a cacheable signature.
    auto settle_uncacheable = [&](const Frame& frame) {
      visits_.insert_or_assign(visit_key(frame.term, frame.depth),
                               Visit{frame.memo_version, version_of(frame.term)});
    };
    auto memoize = [&](TermId term, SignatureId signature) {
      memo_.insert_or_assign(term, signature);
      ++versions_[component_of(term)];
    };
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
          if (view.kind == TermKind::Iri || view.kind == TermKind::Literal) {
            values.push_back({leaf_signature(frame.term, view), true});
            break;
          }
          if (view.kind == TermKind::Blank &&
              (frame.depth > 39 || path_.contains(frame.term))) {
            values.push_back(kNotCacheable);
            break;
          }
          const uint64_t version = version_of(frame.term);
          if (auto visit = visits_.find(visit_key(frame.term, frame.depth));
              visit != visits_.end() && visit->second.began == visit->second.ended &&
              visit->second.ended == version) {
            values.push_back(kNotCacheable);
            break;
          }
          if (view.kind == TermKind::Triple) {
            stack.push_back({Frame::Kind::FinishTriple, frame.term, frame.depth, version});
            stack.push_back({Frame::Kind::Eval, view.o, frame.depth + 1});
            stack.push_back({Frame::Kind::Eval, view.p, frame.depth + 1});
            stack.push_back({Frame::Kind::Eval, view.s, frame.depth + 1});
            break;
          }
          path_.insert(frame.term);
          stack.push_back({Frame::Kind::FinishBlank, frame.term, frame.depth, version});
          if (const auto* pairs = grouped_.of(frame.term)) {
            for (auto it = pairs->rbegin(); it != pairs->rend(); ++it) {
              stack.push_back({Frame::Kind::Eval, it->second, frame.depth + 1});
            }
          }
          break;
        }
        case Frame::Kind::FinishTriple: {
          const Value o = values.back();
          values.pop_back();
          const Value p = values.back();
          values.pop_back();
          const Value s = values.back();
          values.pop_back();
          if (!(s.cacheable && p.cacheable && o.cacheable)) {
            settle_uncacheable(frame);
            values.push_back(kNotCacheable);
            break;
          }
          SignatureStore::Builder text;
          text.bytes("T<");
          text.child(s.signature);
          text.bytes("\x01");
          text.child(p.signature);
          text.bytes("\x01");
          text.child(o.signature);
          text.bytes(">");
          const SignatureId signature = store_.intern(std::move(text));
          memoize(frame.term, signature);
          values.push_back({signature, true});
          break;
        }
        case Frame::Kind::FinishBlank: {
          path_.erase(frame.term);
          const auto* pairs = grouped_.of(frame.term);
          const size_t count = pairs == nullptr ? 0 : pairs->size();
          const size_t first = values.size() - count;
          bool cacheable = true;
          for (size_t i = first; i < values.size(); ++i) cacheable = cacheable && values[i].cacheable;
          if (!cacheable) {
            values.resize(first);
            settle_uncacheable(frame);
            values.push_back(kNotCacheable);
            break;
          }
          auto by_text = [this](SignatureId a, SignatureId b) { return store_.compare(a, b) < 0; };
          std::vector<SignatureId> entries;
          for (size_t i = 0; i < count;) {
            const TermId predicate = (*pairs)[i].first;
            std::vector<SignatureId> objects;
            for (; i < count && (*pairs)[i].first == predicate; ++i) {
              objects.push_back(values[first + i].signature);
            }
            std::sort(objects.begin(), objects.end(), by_text);
            SignatureStore::Builder entry;
            const TermView p = terms_.get(predicate);
            if (p.kind == TermKind::Iri) entry.bytes(p.text);
            entry.bytes("\x02");
            for (size_t k = 0; k < objects.size(); ++k) {
              if (k > 0) entry.bytes("\x03");
              entry.child(objects[k]);
            }
            entries.push_back(store_.intern(std::move(entry)));
          }
          values.resize(first);
          std::sort(entries.begin(), entries.end(), by_text);
          SignatureStore::Builder text;
          text.bytes("B[");
          for (size_t k = 0; k < entries.size(); ++k) {
            if (k > 0) text.bytes("\x04");
            text.child(entries[k]);
          }
          text.bytes("]");
          const SignatureId signature = store_.intern(std::move(text));
          memoize(frame.term, signature);
          values.push_back({signature, true});
          break;
        }
      }
    }
  }

 private:
  struct Visit {
    uint64_t began;
    uint64_t ended;
  };

  static uint64_t visit_key(TermId term, uint32_t depth) {
    // Blank nodes stop at depth 40 and triple terms nest at most a few dozen levels below.
    return (static_cast<uint64_t>(term) << 16) | std::min<uint32_t>(depth, 0xFFFF);
  }

  // "I" and the IRI, or "L" and the literal's key: one byte run, made once per term.
  SignatureId leaf_signature(TermId term, const TermView& view) {
    if (auto known = leaves_.find(term); known != leaves_.end()) return known->second;
    std::string text = view.kind == TermKind::Iri ? "I" : "L";
    if (view.kind == TermKind::Iri) {
      text += view.text;
    } else {
      append_literal_key(terms_, view, text);
    }
    SignatureStore::Builder leaf;
    leaf.bytes(text);
    const SignatureId signature = store_.intern(std::move(leaf));
    leaves_.insert_or_assign(term, signature);
    return signature;
  }

  // The parts of the graph a walk can move between: blank nodes joined to the blank nodes and
  // triple terms of their objects, triple terms to their blank and triple parts. An evaluation
  // depends only on the memo entries of its own part.
  void link_components() {
    auto walkable = [this](TermId t) {
      const TermKind kind = terms_.get(t).kind;
      return kind == TermKind::Blank || kind == TermKind::Triple;
    };
    std::vector<TermId> triples;
    for (size_t i = 0; i < grouped_.subjects.size(); ++i) {
      const TermId s = grouped_.subjects[i];
      if (!walkable(s)) continue;
      for (const auto& [predicate, object] : grouped_.pairs[i]) {
        if (!walkable(object)) continue;
        unite(s, object);
        if (terms_.get(object).kind == TermKind::Triple) triples.push_back(object);
      }
      if (terms_.get(s).kind == TermKind::Triple) triples.push_back(s);
    }
    hash::FlatHashSet<TermId> seen;
    while (!triples.empty()) {
      const TermId t = triples.back();
      triples.pop_back();
      if (!seen.insert(t).second) continue;
      const TermView view = terms_.get(t);
      for (TermId part : {view.s, view.o}) {
        if (!walkable(part)) continue;
        unite(t, part);
        if (terms_.get(part).kind == TermKind::Triple) triples.push_back(part);
      }
    }
  }

  TermId component_of(TermId t) {
    TermId root = t;
    for (auto up = parent_.find(root); up != parent_.end() && up->second != root;
         up = parent_.find(root)) {
      root = up->second;
    }
    // Path compression: every node on the way points at the root.
    while (t != root) {
      auto up = parent_.find(t);
      const TermId next = up->second;
      up->second = root;
      t = next;
    }
    return root;
  }

  void unite(TermId a, TermId b) {
    parent_.try_emplace(a, a);
    parent_.try_emplace(b, b);
    const TermId ra = component_of(a), rb = component_of(b);
    if (ra != rb) parent_.insert_or_assign(std::max(ra, rb), std::min(ra, rb));
  }

  uint64_t version_of(TermId t) {
    auto found = versions_.find(component_of(t));
    return found == versions_.end() ? 0 : found->second;
  }

  const TermTable& terms_;
  const Grouped& grouped_;
  SignatureStore& store_;
  hash::FlatHashMap<TermId, SignatureId>& memo_;
  hash::FlatHashSet<TermId> path_;
  hash::FlatHashMap<TermId, SignatureId> leaves_;
  hash::FlatHashMap<TermId, TermId> parent_;     // union-find over the walkable terms
  hash::FlatHashMap<TermId, uint64_t> versions_;  // memo insertions per component root
  hash::FlatHashMap<uint64_t, Visit> visits_;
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
  SignatureStore store;
  hash::FlatHashMap<TermId, SignatureId> memo;
  SignatureComputer signatures(terms, grouped, store, memo);
  for (const rdf_core::QuadRow& q : d.quads()) {
    for (TermId t : {q.s, q.o}) {
      const TermKind kind = terms.get(t).kind;
      if ((kind == TermKind::Blank || kind == TermKind::Triple) && !memo.contains(t)) {
        signatures.compute(t);
      }
    }
  }
  // A term's memoized signature, or kNoSignature (the empty text).
  auto memo_of = [&](TermId t) {
    auto found = memo.find(t);
    return found == memo.end() ? kNoSignature : found->second;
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
            break;
          case TermKind::Triple:
            key.kind_class = 3;
            break;
        }
        po.objects.push_back(std::move(key));
      }
      // Blank nodes and triple terms order by their memoized signatures, compared in the store.
      std::stable_sort(po.objects.begin(), po.objects.end(),
                       [&](const ObjectOrderKey& a, const ObjectOrderKey& b) {
                         if (a.kind_class != b.kind_class) return a.kind_class < b.kind_class;
                         const int c = a.kind_class >= 2
                                           ? store.compare(memo_of(a.id), memo_of(b.id))
                                           : a.key.compare(b.key);
                         if (c != 0) return c < 0;
                         return a.id < b.id;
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
    if (const int c = store.compare(memo_of(labelled[a]), memo_of(labelled[b])); c != 0) {
      return c < 0;
    }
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
