#include "rdf/codec/store_rows_writer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/huge_pages.h"
#include "base/internal_failure.h"
#include "base/try.h"
#include "lex/escape/label_escape.h"
#include "lex/escape/ntriples_escape.h"
#include "rdf-core/dataset/quad_index.h"
#include "rdf-core/dataset/reifier_statements.h"
#include "rdf-core/dataset/spog_order.h"
#include "rdf/statements/parsed_statements.h"
#include "rdf/statements/statement_set_from_dataset.h"

namespace korvan::rdf {
namespace {

using rdf_core::MutableDatasetState;
using rdf_core::QuadRow;
using rdf_core::TermKind;
using rdf_core::TermView;

constexpr uint64_t kUnwritten = ~uint64_t{0};

// More pending parts than any triple term that nests within the dataset limit can need; a
// longer stack means the term table holds a cycle.
constexpr size_t kPendingPartsLimit = 4096;

// The N-Triples-family texts of a state's terms, each written once into one buffer: IRIs
// bracketed and escaped (relative to `base` when one is given; "rdf:reifies" for that IRI when
// abbreviating), blank-node labels as the Turtle family's label grammar admits them, literals
// quoted with their language (lower case) and direction or their datatype other than
// xsd:string, triple terms as "<<( s p o )>>".
class TermTexts {
 public:
  TermTexts(const MutableDatasetState& state, size_t id_count, const iri::ParsedIri* base,
            bool abbreviate_reifies)
      : state_(state),
        base_(base),
        abbreviate_(abbreviate_reifies),
        spans_(id_count, Span{kUnwritten, 0}) {}

  // The text of a term written before.
  std::string_view view(uint32_t id) const {
    const Span span = spans_[id];
    return std::string_view(arena_.data() + span.begin, span.end - span.begin);
  }

  // Writes the text of term `root` unless it is written already.
  void write(uint32_t root) {
    if (written(root)) return;
    const TermView root_view = state_.term_view(root);
    if (root_view.kind != TermKind::Triple) {
      leaf(root, root_view);
      return;
    }
    // Triple terms are written after their parts, so their text is a copy of ready slices.
    struct Pending {
      uint32_t id;
      bool expanded;
    };
    std::vector<Pending> stack{{root, false}};
    while (!stack.empty()) {
      const Pending pending = stack.back();
      if (written(pending.id)) {
        stack.pop_back();
        continue;
      }
      const TermView v = state_.term_view(pending.id);
      if (v.kind != TermKind::Triple) {
        leaf(pending.id, v);
        stack.pop_back();
        continue;
      }
      if (!pending.expanded) {
        stack.back().expanded = true;
        stack.push_back({v.o, false});
        stack.push_back({v.p, false});
        stack.push_back({v.s, false});
        if (stack.size() > kPendingPartsLimit) {
          base::throw_internal_failure("a stored triple term nests within the dataset limit");
        }
        continue;
      }
      stack.pop_back();
      const uint64_t begin = arena_.size();
      arena_ += "<<( ";
      append_written(v.s);
      arena_ += ' ';
      append_written(v.p);
      arena_ += ' ';
      append_written(v.o);
      arena_ += " )>>";
      finish(pending.id, begin);
    }
  }

 private:
  // Where a term's text lies in the arena; begin kUnwritten while it is not written.
  struct Span {
    uint64_t begin;
    uint64_t end;
  };

  bool written(uint32_t id) const { return spans_[id].begin != kUnwritten; }

  void finish(uint32_t id, uint64_t begin) { spans_[id] = Span{begin, arena_.size()}; }

  // Appends the text of a written term (a slice of the arena itself).
  void append_written(uint32_t id) {
    if (!written(id)) base::throw_internal_failure("a triple term's parts are written before it");
    arena_.append(arena_, spans_[id].begin, spans_[id].end - spans_[id].begin);
  }

  void iri(std::string_view text) {
    if (abbreviate_ && text == kRdfReifiesIri) {
      arena_ += "rdf:reifies";
    } else if (base_ == nullptr) {
      lex::write_iri_ref_escaped(text, arena_);
    } else {
      lex::write_iri_ref_escaped(iri_text_for_write(text, base_), arena_);
    }
  }

  void leaf(uint32_t id, const TermView& v) {
    switch (v.kind) {
      case TermKind::Iri: {
        const uint64_t begin = arena_.size();
        iri(v.text);
        finish(id, begin);
        return;
      }
      case TermKind::Blank: {
        // The label a blank node gets on its way through an owned term: escaped for any text,
        // decoded back, then made safe for the label grammar.
        const lex::CowText any =
            lex::escape_label_if_unsafe(v.text, v.scope, lex::LabelKind::AnyText);
        const lex::DecodedLabel decoded =
            lex::decode_escaped_label(any.view(), lex::LabelKind::AnyText);
        const uint64_t begin = arena_.size();
        arena_ += "_:";
        arena_ += lex::escape_label_if_unsafe(decoded.label.view(), decoded.scope,
                                              lex::LabelKind::BlankNodeLabel)
                      .view();
        finish(id, begin);
        return;
      }
      case TermKind::Literal: {
        bool typed = false;
        if (!v.language) {
          const TermView datatype = state_.term_view(v.datatype);
          if (datatype.kind != TermKind::Iri) {
            base::throw_internal_failure("a stored literal's datatype is an IRI");
          }
          typed = datatype.text != lex::kXsdString;
          if (typed && !written(v.datatype)) leaf(v.datatype, datatype);
        }
        const uint64_t begin = arena_.size();
        arena_ += '"';
        lex::write_literal_string_escaped(v.text, arena_);
        arena_ += '"';
        if (v.language) {
          arena_ += '@';
          for (char c : *v.language) arena_ += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
          if (v.direction) {
            arena_ += "--";
            arena_ += rdf_core::base_direction_string(*v.direction);
          }
        } else if (typed) {
          arena_ += "^^";
          append_written(v.datatype);
        }
        finish(id, begin);
        return;
      }
      case TermKind::Triple:
        base::throw_internal_failure("a triple term is written from its parts");
    }
  }

  const MutableDatasetState& state_;
  const iri::ParsedIri* base_;
  bool abbreviate_;
  rdf_core::LargeArray<Span> spans_;
  std::string arena_;
};

// Calls `fn(row)` for every effective row of `state`, in the order a verbatim copy visits them:
// base quads, base reifier rows as rdf:reifies rows, base annotation rows (suppressed rows left
// out), then the live inserted rows.
template <typename Fn>
void for_each_effective_row(const MutableDatasetState& state, Fn&& fn) {
  const rdf_core::RdfDataset& base = *state.base();
  auto base_row = [&](const QuadRow& q) {
    if (!state.is_suppressed(q)) fn(q);
  };
  const rdf_core::TermId reifies = rdf_core::rdf_dataset_reifies_id(base);
  for (const QuadRow& q : base.quads()) base_row(q);
  for (const rdf_core::ReifierRow& r : base.reifiers()) {
    base_row({r.reifier, reifies, r.triple, r.graph});
  }
  for (const rdf_core::AnnotationRow& a : base.annotations()) {
    base_row({a.reifier, a.predicate, a.object, a.graph});
  }
  for (const QuadRow& q : state.inserted_slots()) {
    if (q.s != 0) fn(q);  // 0: removed again
  }
}

// One entry of the text sort: a term's text and its id.
struct RankEntry {
  const char* data;
  uint64_t size;
  uint32_t id;
};

bool text_less(const RankEntry& a, const RankEntry& b) {
  const int c = std::memcmp(a.data, b.data, std::min(a.size, b.size));
  return c != 0 ? c < 0 : a.size < b.size;
}

bool text_equal(const RankEntry& a, const RankEntry& b) {
  return a.size == b.size && std::memcmp(a.data, b.data, a.size) == 0;
}

// Counts the bytes a document takes.
struct MeasuringOutput {
  uint64_t size = 0;
  void put(std::string_view text) { size += text.size(); }
  void put(char) { ++size; }
};

// Copies a document into a buffer measured for it.
struct CopyingOutput {
  char* at;
  void put(std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  }
  void put(char c) { *at++ = c; }
};

}  // namespace

struct StoreRowsDocument::Lines {
  Lines(const MutableDatasetState& state, size_t id_count)
      : texts(state, id_count, nullptr, false) {}

  // The sort texts of every used term; the written texts too, unless `relative` holds those.
  TermTexts texts;
  std::optional<TermTexts> relative;
  // by_rank[r]: a term of rank r.
  std::vector<uint32_t> by_rank;
  // The rows to write in order: subject, predicate and graph as ranks (graph 0: none), the
  // object as its term id.
  rdf_core::LargeArray<QuadRow> rows;
  RdfSyntax syntax = RdfSyntax::NTriples;
  std::optional<std::string> base_text;

  std::string_view text_of(uint32_t id) const {
    return relative ? relative->view(id) : texts.view(id);
  }
  std::string_view text(uint32_t rank) const { return text_of(by_rank[rank]); }

  // The whole document, piece by piece, into `out`; measuring and copying share it, so the
  // measured size is the written size.
  template <typename Output>
  void emit(Output& out) const {
    if (rows.empty()) return;
    const bool trig = syntax == RdfSyntax::TriG;
    if (syntax == RdfSyntax::Turtle || trig) {
      if (base_text) {
        out.put("@base ");
        out.put(*base_text);
        out.put(" .\n");
      }
      out.put("@prefix rdf: <");
      out.put(kRdfNamespace);
      if (trig) {
        out.put("> .\n\n");
      } else {
        out.put("> .\n@prefix xsd: <");
        out.put(kXsdNamespace);
        out.put("> .\n\n");
      }
    }
    if (trig) {
      // Consecutive rows of one named graph form one block; a default-graph row closes the
      // open block and stands outside.
      std::optional<std::string_view> open;
      for (const QuadRow& q : rows) {
        if (q.g == 0) {
          if (open) out.put("}\n");
          open.reset();
        } else {
          const std::string_view name = text(q.g);
          if (!open || *open != name) {
            if (open) out.put("}\n");
            out.put(name);
            out.put(" {\n");
            open = name;
          }
          out.put("  ");
        }
        out.put(text(q.s));
        out.put(' ');
        out.put(text(q.p));
        out.put(' ');
        out.put(text_of(q.o));
        out.put(" .\n");
      }
      if (open) out.put("}\n");
      return;
    }
    for (const QuadRow& q : rows) {
      out.put(text(q.s));
      out.put(' ');
      out.put(text(q.p));
      out.put(' ');
      out.put(text_of(q.o));
      if (q.g != 0) {
        out.put(' ');
        out.put(text(q.g));
      }
      out.put(" .\n");
    }
  }
};

StoreRowsDocument::StoreRowsDocument(std::unique_ptr<Lines> lines, uint64_t size,
                                     SerializedWithLoss counts)
    : lines_(std::move(lines)), size_(size), counts_(std::move(counts)) {}
StoreRowsDocument::StoreRowsDocument(StoreRowsDocument&&) noexcept = default;
StoreRowsDocument& StoreRowsDocument::operator=(StoreRowsDocument&&) noexcept = default;
StoreRowsDocument::~StoreRowsDocument() = default;

void StoreRowsDocument::write(char* out) const {
  base::advise_huge_pages(out, size_);
  CopyingOutput copy{out};
  lines_->emit(copy);
  if (copy.at != out + size_) {
    base::throw_internal_failure("a store document fills exactly the bytes measured for it");
  }
}

bool store_rows_writes(RdfSyntax syntax) {
  return syntax == RdfSyntax::Turtle || syntax == RdfSyntax::TriG ||
         syntax == RdfSyntax::NTriples || syntax == RdfSyntax::NQuads;
}

[[nodiscard]] std::expected<StoreRowsDocument, lex::RdfDiagnostic> prepare_store_rows(
    const MutableDatasetState& state, RdfSyntax syntax, bool default_graph_only,
    std::optional<std::string_view> base) {
  if (!store_rows_writes(syntax)) {
    base::throw_internal_failure("store rows are written only in the Turtle family");
  }
  const auto base_option = KORVAN_TRY(serialize_base_option(syntax, base));
  const iri::ParsedIri* parsed_base = base_option ? &*base_option : nullptr;
  const SyntaxRow& syntax_info = syntax_row(syntax);
  const bool named_graphs = syntax_info.named_graphs == 1;
  const bool trig = syntax == RdfSyntax::TriG;

  // The rows, and every term a row uses, in first-use order. Subjects, predicates and graph
  // names are ranked by their texts; objects are only ever compared within one subject and
  // predicate, where there are few, so they are compared by text there and need no rank.
  const size_t id_count = size_t{state.base_term_count()} + state.delta_terms().size() + 1;
  auto lines = std::make_unique<StoreRowsDocument::Lines>(state, id_count);
  lines->syntax = syntax;
  TermTexts& texts = lines->texts;
  constexpr uint32_t kUnused = 0;
  constexpr uint32_t kUsed = ~uint32_t{0};
  rdf_core::LargeArray<uint32_t> rank(id_count, kUnused);
  std::vector<uint32_t> ranked;
  rdf_core::LargeArray<QuadRow> rows;
  auto rank_later = [&](uint32_t id) {
    if (rank[id] == kUnused) {
      rank[id] = kUsed;
      ranked.push_back(id);
      texts.write(id);
    }
  };
  for_each_effective_row(state, [&](const QuadRow& q) {
    if (default_graph_only && q.g != 0) return;
    rank_later(q.s);
    rank_later(q.p);
    texts.write(q.o);
    if (q.g != 0) rank_later(q.g);
    rows.push_back(q);
  });

  // Ranks from 1, equal texts sharing one, so ranks order as the texts do.
  std::vector<RankEntry> entries;
  entries.reserve(ranked.size());
  for (uint32_t id : ranked) {
    const std::string_view t = texts.view(id);
    entries.push_back({t.data(), t.size(), id});
  }
  ranked = std::vector<uint32_t>();
  std::sort(entries.begin(), entries.end(), text_less);
  std::vector<uint32_t>& by_rank = lines->by_rank;
  by_rank.assign(entries.size() + 1, 0);
  uint32_t ranks = 0;
  for (size_t k = 0; k < entries.size(); ++k) {
    if (k == 0 || !text_equal(entries[k], entries[k - 1])) by_rank[++ranks] = entries[k].id;
    rank[entries[k].id] = ranks;
  }
  entries = std::vector<RankEntry>();
  for (QuadRow& q : rows) q = {rank[q.s], rank[q.p], q.o, q.g == 0 ? 0 : rank[q.g]};
  rank = rdf_core::LargeArray<uint32_t>();

  // The rows in order, each distinct one once. Rows come out of the bucket order grouped by
  // subject and predicate rank; each group of more than one row is then ordered by object text
  // and graph rank, and repeats (equal texts throughout) are dropped.
  rdf_core::LargeArray<QuadRow>& ordered = lines->rows;
  ordered.reserve(rows.size());
  auto object_text = [&](const QuadRow& q) { return texts.view(q.o); };
  auto row_less = [&](const QuadRow& a, const QuadRow& b) {
    const int c = object_text(a).compare(object_text(b));
    return c != 0 ? c < 0 : a.g < b.g;
  };
  auto row_same = [&](const QuadRow& a, const QuadRow& b) {
    return a.g == b.g && (a.o == b.o || object_text(a) == object_text(b));
  };
  size_t group = 0;  // where the current subject and predicate group starts in `ordered`
  auto close_group = [&] {
    const auto begin = ordered.begin() + static_cast<std::ptrdiff_t>(group);
    if (ordered.end() - begin > 1) {
      std::sort(begin, ordered.end(), row_less);
      ordered.erase(std::unique(begin, ordered.end(), row_same), ordered.end());
    }
    group = ordered.size();
  };
  rdf_core::for_each_in_spog_order(rows, ranks, [&](const QuadRow& q) {
    if (group < ordered.size() && (ordered[group].s != q.s || ordered[group].p != q.p)) {
      close_group();
    }
    ordered.push_back(q);
  });
  close_group();
  rows = rdf_core::LargeArray<QuadRow>();

  // Counted and, for a syntax without named graphs, left out: rows of named graphs.
  SerializedWithLoss counts;
  if (syntax_info.writes_base_direction == 0) {
    for (const QuadRow& q : ordered) {
      const TermView v = state.term_view(q.o);
      if (v.kind == TermKind::Literal && v.direction) ++counts.directional_literals_dropped;
    }
  }
  if (!named_graphs) {
    const auto kept =
        std::remove_if(ordered.begin(), ordered.end(), [](const QuadRow& q) { return q.g != 0; });
    counts.named_graph_rows_dropped = static_cast<uint64_t>(ordered.end() - kept);
    ordered.erase(kept, ordered.end());
  }

  // The written form of each term is its sort text unless a base or the rdf:reifies
  // abbreviation changes it; those forms are written now, so the document only reads texts.
  if (parsed_base != nullptr || trig) {
    lines->relative.emplace(state, id_count, parsed_base, trig);
    TermTexts& relative = *lines->relative;
    for (const QuadRow& q : ordered) {
      relative.write(by_rank[q.s]);
      relative.write(by_rank[q.p]);
      relative.write(q.o);
      if (q.g != 0) relative.write(by_rank[q.g]);
    }
  }
  if (parsed_base != nullptr) {
    std::string escaped;
    lex::write_iri_ref_escaped(parsed_base->text(), escaped);
    lines->base_text = std::move(escaped);
  }
  MeasuringOutput measure;
  lines->emit(measure);
  return StoreRowsDocument(std::move(lines), measure.size, std::move(counts));
}

[[nodiscard]] std::expected<SerializedWithLoss, lex::RdfDiagnostic> serialize_store_rows(
    const MutableDatasetState& state, RdfSyntax syntax, bool default_graph_only,
    std::optional<std::string_view> base) {
  const auto document = KORVAN_TRY(prepare_store_rows(state, syntax, default_graph_only, base));
  SerializedWithLoss out = document.counts();
  // The length kept is the document's own, not the one the operation is handed: libstdc++ 12
  // hands over the grown capacity (a 26-byte document in a string that had 15 bytes of room
  // is offered 30), and returning that would keep bytes the document never wrote.
  const size_t length = document.size();
  out.bytes.resize_and_overwrite(length, [&](char* buffer, size_t) {
    document.write(buffer);
    return length;
  });
  return out;
}

}  // namespace korvan::rdf
