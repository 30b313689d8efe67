#include "rdf/load_batch.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <limits>

#include "hash/fixed_hash.h"
#include "iri/base_scope.h"
#include "iri/literal_shape.h"
#include "lex/byte_scan.h"
#include "lex/internal_failure.h"
#include "rdf-core/spog_order.h"
#include "rdf/ntriples_parser.h"
#include "rdf/parse_driver.h"
#include "rdf/parse_entry.h"
#include "rdf/turtle_parser.h"

namespace korvan::rdf {

using rdf_core::QuadRow;
using rdf_core::TermTable;
using rdf_core::TermView;

// ---- BatchInterner ----

uint64_t BatchInterner::hash_iri(std::string_view text) { return hash::fixed_hash_iri_key(text); }

std::optional<BatchInterner::IriLookup> BatchInterner::find_iri(std::string_view text,
                                                                uint64_t hash) {
  if (hot_.empty()) hot_.resize(kHotIris);
  HotIri& hot = hot_[(hash ^ (hash >> 29)) & (kHotIris - 1)];
  if (hot.id != 0 && hot.hash == hash && terms_.text(hot.text) == text) {
    return IriLookup{hot.id, true};
  }
  const rdf_core::TermId id = terms_.find(TermView::iri(text));
  if (id == rdf_core::kNoTerm) return std::nullopt;
  remember(hot, hash, id);
  return IriLookup{id, true};
}

uint64_t BatchInterner::intern_iri(std::string_view text, uint64_t hash) {
  if (hot_.empty()) hot_.resize(kHotIris);
  const rdf_core::TermId id = terms_.intern_iri(text).id;
  remember(hot_[(hash ^ (hash >> 29)) & (kHotIris - 1)], hash, id);
  return id;
}

uint32_t BatchInterner::checked_iri(std::string_view text) {
  // An empty IRI is refused by the dataset fold, and the absolute-IRI check is the builder's.
  if (text.empty()) return stop();
  const uint64_t hash = hash_iri(text);
  if (std::optional<IriLookup> hit = find_iri(text, hash)) return static_cast<uint32_t>(hit->index);
  if (iri::iri_absolute_error(text)) return stop();
  return static_cast<uint32_t>(intern_iri(text, hash));
}

uint32_t BatchInterner::effective_datatype(std::optional<std::string_view> language,
                                           bool direction) {
  const size_t which = !language ? 0 : direction ? 2 : 1;
  if (defaults_[which] == 0) {
    static constexpr std::string_view kIris[] = {rdf_core::kXsdString, rdf_core::kRdfLangString,
                                                 rdf_core::kRdfDirLangString};
    defaults_[which] = terms_.intern_iri(kIris[which]).id;
  }
  return defaults_[which];
}

uint64_t BatchInterner::intern_literal(std::string_view value,
                                       std::optional<std::string_view> language,
                                       std::optional<std::string_view> direction,
                                       std::optional<uint64_t> datatype) {
  // The fold's direction check, then the builder's shape check.
  std::optional<rdf_core::BaseDirection> dir;
  if (direction) {
    if (*direction == "ltr") {
      dir = rdf_core::BaseDirection::Ltr;
    } else if (*direction == "rtl") {
      dir = rdf_core::BaseDirection::Rtl;
    } else {
      return stop();
    }
    if (!language || language->empty()) return stop();
  }
  if (datatype && language) return stop();
  if (datatype && (*datatype == 0 || *datatype > terms_.size())) return stop();
  const uint32_t dt =
      datatype ? static_cast<uint32_t>(*datatype) : effective_datatype(language, dir.has_value());
  if (language) {
    // Tags are few; a tag (with its direction) found well shaped once is not checked again.
    std::string key(*language);
    key += dir ? (*dir == rdf_core::BaseDirection::Ltr ? "\x01" : "\x02") : "";
    bool known = false;
    for (const std::string& k : shaped_tags_) {
      if (k == key) {
        known = true;
        break;
      }
    }
    if (!known) {
      std::optional<iri::BaseDirection> shape_direction;
      if (dir) {
        shape_direction = *dir == rdf_core::BaseDirection::Ltr ? iri::BaseDirection::kLtr
                                                               : iri::BaseDirection::kRtl;
      }
      const std::string_view effective =
          dir ? rdf_core::kRdfDirLangString : rdf_core::kRdfLangString;
      if (iri::literal_check_shape(effective, language, shape_direction)) return stop();
      if (shaped_tags_.size() < 64) shaped_tags_.push_back(std::move(key));
    }
  } else if (datatype) {
    const std::string_view text = terms_.text(terms_.rows()[dt - 1].iri());
    if (text == rdf_core::kRdfLangString || text == rdf_core::kRdfDirLangString) return stop();
  }
  return terms_.intern_literal(value, dt, language, dir).id;
}

void BatchInterner::add_row(uint64_t s, uint64_t p, uint64_t o, std::optional<uint64_t> g) {
  rows_.push_back(QuadRow{static_cast<uint32_t>(s), static_cast<uint32_t>(p),
                          static_cast<uint32_t>(o), g ? static_cast<uint32_t>(*g) : 0});
}

uint32_t BatchInterner::atom(const ParsedTerm& term) {
  switch (term.kind) {
    case ParsedTermKind::Iri:
      return checked_iri(term.value);
    case ParsedTermKind::Blank:
      return static_cast<uint32_t>(intern_blank(term.value));
    case ParsedTermKind::Literal: {
      std::optional<uint64_t> datatype;
      if (term.datatype) {
        const uint32_t dt = checked_iri(*term.datatype);
        if (dt == 0) return 0;
        datatype = dt;
      }
      std::optional<std::string_view> language, direction;
      if (term.language) language = *term.language;
      if (term.direction) direction = *term.direction;
      return static_cast<uint32_t>(intern_literal(term.value, language, direction, datatype));
    }
    case ParsedTermKind::Triple:
      break;
  }
  return stop();
}

uint32_t BatchInterner::intern_resource(const ParsedTerm& term) {
  if (!term.is_iri() && !term.is_blank()) return stop();
  return atom(term);
}

bool BatchInterner::add_statement(const ParsedTerm& s, const ParsedTerm& p, const ParsedTerm& o,
                                  const ParsedTerm* g) {
  if (stopped_) return false;
  if (!s.is_iri() && !s.is_blank()) return stop();
  if (!p.is_iri()) return stop();
  if (g != nullptr && !g->is_iri() && !g->is_blank()) return stop();
  const uint32_t si = atom(s);
  const uint32_t pi = atom(p);
  const uint32_t oi = atom(o);
  const uint32_t gi = g != nullptr ? atom(*g) : 0;
  if (stopped_) return false;
  rows_.push_back(QuadRow{si, pi, oi, gi});
  return true;
}

// ---- Row order ----

namespace {

// Rows from this many on are sorted on the worker pool.
constexpr size_t kParallelSortRows = 65536;

// `rows` (subjects ids from 1 to `count`) ascending and without repeats.
std::vector<QuadRow> ordered_rows(std::vector<QuadRow> rows, uint32_t count, bool sequential) {
  if (sequential || rows.size() < kParallelSortRows ||
      tbb::this_task_arena::max_concurrency() <= 1) {
    std::vector<QuadRow> scratch(rows.size());
    rdf_core::sort_in_spog_order(rows, scratch, count);
  } else {
    tbb::parallel_sort(rows.begin(), rows.end());
  }
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // Repeats leave written capacity behind; a store keeps these rows, so a list much larger than
  // its rows is cut to size.
  if (rows.capacity() - rows.size() > rows.size() / 64 + 64) rows.shrink_to_fit();
  return rows;
}

}  // namespace

std::vector<QuadRow> load_batch_order(const TermTable& terms, std::vector<QuadRow> rows,
                                      const std::vector<uint32_t>& graph_names) {
  const auto count = static_cast<uint32_t>(terms.size());
  // The table met its terms as the builder meets them: its ids are the builder's.
  if (graph_names.empty()) return ordered_rows(std::move(rows), count, true);
  std::vector<QuadRow> out;
  out.reserve(rows.size());
  auto keep = [&out](const QuadRow& r) {
    if (out.empty() || !(out.back() == r)) out.push_back(r);
  };
  // The builder meets the declared graph names first: rank every term by the builder's meeting
  // order, sort by ranks, and name the rows by table ids again.
  std::vector<uint32_t> rank(size_t{count} + 1, 0);
  uint32_t next = 0;
  const std::span<const rdf_core::InternedTerm> table = terms.rows();
  auto meet = [&](uint32_t id) {
    if (id == 0 || rank[id] != 0) return;
    if (table[id - 1].is_literal()) {
      const uint32_t dt = table[id - 1].literal_datatype();
      if (rank[dt] == 0) rank[dt] = ++next;
    }
    rank[id] = ++next;
  };
  for (uint32_t g : graph_names) meet(g);
  for (const QuadRow& r : rows) {
    meet(r.s);
    meet(r.p);
    meet(r.o);
    meet(r.g);
  }
  for (uint32_t id = 1; id <= count; ++id) meet(id);
  std::vector<uint32_t> id_of(size_t{count} + 1, 0);
  for (uint32_t id = 1; id <= count; ++id) id_of[rank[id]] = id;
  for (QuadRow& r : rows) r = QuadRow{rank[r.s], rank[r.p], rank[r.o], rank[r.g]};
  rdf_core::for_each_in_spog_order(rows, count, [&](const QuadRow& r) {
    keep(QuadRow{id_of[r.s], id_of[r.p], id_of[r.o], id_of[r.g]});
  });
  return out;
}

namespace {

// The batch of one chunk of lines.
struct ChunkBatch {
  TermTable terms;
  std::vector<QuadRow> rows;
  bool ok = false;
};

// A term of a chunk: its chunk and its id there.
struct ChunkTerm {
  uint32_t chunk;
  uint32_t id;
};

// The hash of a chunk's term by its content alone (a literal's datatype by the hash of its IRI,
// `hashes[datatype]`, since chunks number their datatypes apart). Rows are read in place: every
// term of the merge passes through here and through `same_content`.
uint64_t content_hash(const TermTable& table, const rdf_core::InternedTerm& row,
                      const std::vector<uint64_t>& hashes) {
  if (row.is_iri()) return hash::fixed_hash_iri_key(table.text(row.iri()));
  if (row.is_blank()) return hash::fixed_hash_blank_key(table.text(row.blank_label()), 0);
  const rdf_core::InternedLiteral l = row.literal();
  hash::FixedHasher h;
  h.write_bytes(table.text(l.lexical_form));
  h.write_int(hashes[l.datatype]);
  h.write_int(l.language ? 1 : 0);
  if (l.language) h.write_bytes(table.text(*l.language));
  h.write_int(l.direction ? static_cast<uint64_t>(*l.direction) + 1 : 0);
  return h.finish();
}

bool same_content(const std::vector<ChunkBatch>& parts, ChunkTerm a, ChunkTerm b) {
  const TermTable& ta = parts[a.chunk].terms;
  const TermTable& tb = parts[b.chunk].terms;
  const rdf_core::InternedTerm& ra = ta.rows()[a.id - 1];
  const rdf_core::InternedTerm& rb = tb.rows()[b.id - 1];
  // Chunks hold IRIs, blank nodes of scope 0 and literals; a row's tag tells them apart, and a
  // literal's tag whether it has a language.
  if (ra.w[0] != rb.w[0]) return false;
  if (ra.is_iri() || ra.is_blank()) return ta.text(ra.iri()) == tb.text(rb.iri());
  const rdf_core::InternedLiteral la = ra.literal();
  const rdf_core::InternedLiteral lb = rb.literal();
  if (la.direction != lb.direction || la.lexical_form.len != lb.lexical_form.len ||
      ta.text(la.lexical_form) != tb.text(lb.lexical_form)) {
    return false;
  }
  if (la.language && ta.text(*la.language) != tb.text(*lb.language)) return false;
  return ta.text(ta.rows()[la.datatype - 1].iri()) == tb.text(tb.rows()[lb.datatype - 1].iri());
}

// The chunks' batches merged, in input order, into the numbering of one sequential read. A chunk
// numbers its terms in the order it first meets them, so the whole numbers the terms of chunk c
// that no earlier chunk holds after all those of earlier chunks, in the chunk's own order. Which
// chunk first holds a term is settled per shard of term hashes in parallel.
struct MergedChunks {
  // global[c][id]: the whole's id of chunk c's term id.
  std::vector<std::vector<uint32_t>> global;
  // source[g]: the chunk term that first holds the whole's term g (source[0] unused).
  std::vector<ChunkTerm> source;
  // The bytes of the whole's term texts.
  size_t arena_bytes = 0;
};

MergedChunks merge_chunk_ids(std::vector<ChunkBatch>& parts) {
  constexpr uint32_t kShards = 64;
  const size_t chunks = parts.size();
  std::vector<std::vector<uint64_t>> hashes(chunks);
  std::vector<std::vector<ChunkTerm>> owner(chunks);
  // buckets[c * kShards + s]: the ids of chunk c whose hash falls in shard s, ascending.
  std::vector<std::vector<uint32_t>> buckets(chunks * kShards);
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    const TermTable& local = parts[c].terms;
    const auto n = static_cast<uint32_t>(local.size());
    hashes[c].assign(size_t{n} + 1, 0);
    owner[c].assign(size_t{n} + 1, ChunkTerm{0, 0});
    const std::span<const rdf_core::InternedTerm> rows = local.rows();
    for (uint32_t id = 1; id <= n; ++id) {
      hashes[c][id] = content_hash(local, rows[id - 1], hashes[c]);
      buckets[c * kShards + (hashes[c][id] >> 58)].push_back(id);
    }
  });
  tbb::parallel_for(uint32_t{0}, kShards, [&](uint32_t shard) {
    hash::FlatHashMap<uint64_t, uint32_t> heads;
    std::vector<ChunkTerm> firsts;
    std::vector<uint32_t> next;
    constexpr uint32_t kEnd = std::numeric_limits<uint32_t>::max();
    for (uint32_t c = 0; c < chunks; ++c) {
      for (uint32_t id : buckets[c * kShards + shard]) {
        const ChunkTerm here{c, id};
        auto [it, inserted] = heads.try_emplace(hashes[c][id], kEnd);
        uint32_t i = it->second;
        while (i != kEnd && !same_content(parts, firsts[i], here)) i = next[i];
        if (i != kEnd) {
          owner[c][id] = firsts[i];
          continue;
        }
        owner[c][id] = here;
        next.push_back(it->second);
        it->second = static_cast<uint32_t>(firsts.size());
        firsts.push_back(here);
      }
    }
  });
  buckets = {};
  MergedChunks merged;
  std::vector<std::vector<uint32_t>>& global = merged.global;
  global.resize(chunks);
  std::vector<uint32_t> fresh(chunks + 1, 0);
  std::vector<size_t> bytes(chunks, 0);
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    std::vector<uint64_t>().swap(hashes[c]);
    global[c].assign(owner[c].size(), 0);
    const TermTable& local = parts[c].terms;
    uint32_t count = 0;
    for (uint32_t id = 1; id < owner[c].size(); ++id) {
      if (owner[c][id].chunk == c && owner[c][id].id == id) {
        global[c][id] = ++count;
        const TermView v = local.get(id);
        bytes[c] += v.text.size() + (v.language ? v.language->size() : 0);
      }
    }
    fresh[c + 1] = count;
  });
  for (const size_t b : bytes) merged.arena_bytes += b;
  for (size_t c = 0; c < chunks; ++c) {
    if (uint64_t{fresh[c]} + fresh[c + 1] >= std::numeric_limits<uint32_t>::max()) {
      lex::throw_internal_failure("term table exceeds u32::MAX entries");
    }
    fresh[c + 1] += fresh[c];
  }
  merged.source.resize(size_t{fresh[chunks]} + 1);
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    for (uint32_t id = 1; id < owner[c].size(); ++id) {
      if (owner[c][id].chunk == c && owner[c][id].id == id) {
        global[c][id] += fresh[c];
        merged.source[global[c][id]] = ChunkTerm{static_cast<uint32_t>(c), id};
      }
    }
  });
  // Terms first held by an earlier chunk take the id given there.
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    for (uint32_t id = 1; id < owner[c].size(); ++id) {
      const ChunkTerm o = owner[c][id];
      if (o.chunk != c || o.id != id) global[c][id] = global[o.chunk][o.id];
    }
    std::vector<ChunkTerm>().swap(owner[c]);
  });
  return merged;
}

// The chunks' rows in the whole's ids, in input order; each chunk's rows are freed.
std::vector<QuadRow> merged_rows(std::vector<ChunkBatch>& parts, const MergedChunks& merged) {
  const size_t chunks = parts.size();
  std::vector<size_t> offsets(chunks + 1, 0);
  for (size_t c = 0; c < chunks; ++c) offsets[c + 1] = offsets[c] + parts[c].rows.size();
  std::vector<QuadRow> rows(offsets[chunks]);
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    const std::vector<uint32_t>& map = merged.global[c];
    QuadRow* out = rows.data() + offsets[c];
    for (const QuadRow& r : parts[c].rows) *out++ = QuadRow{map[r.s], map[r.p], map[r.o], map[r.g]};
    std::vector<QuadRow>().swap(parts[c].rows);
  });
  return rows;
}

// One copy of each distinct term of the chunks into `terms`, in the whole's id order.
void merged_table(const std::vector<ChunkBatch>& parts, const MergedChunks& merged,
                  TermTable& terms) {
  terms.reserve(merged.source.size() - 1, merged.arena_bytes);
  for (size_t g = 1; g < merged.source.size(); ++g) {
    const ChunkTerm src = merged.source[g];
    TermView view = parts[src.chunk].terms.get(src.id);
    if (view.kind == rdf_core::TermKind::Literal) {
      view.datatype = merged.global[src.chunk][view.datatype];
    }
    terms.append_unique(view);
  }
  terms.reindex();
}

// Room for the terms and rows of `text`, judged by its length (a common statement takes some
// 100 bytes and names one or two new terms), so that the tables seldom grow and copy.
void reserve_for(std::string_view text, TermTable& terms, std::vector<QuadRow>& rows) {
  rows.reserve(text.size() / 96);
  terms.reserve(text.size() / 128, text.size() / 3);
}

// The store form of a batch whose rows (ordered, ids of the whole's `count` terms, whose texts
// take `arena_bytes`) are `rows`: `out` receives the terms in the order in which inserting the
// rows adds them, blank nodes in `scope`, and the rows are renamed by it. `view_of(g)` is the
// view of the whole's term g, a literal's datatype given as the whole's id. `out` is left
// without its index: the store that takes it builds that beside the rows' index.
template <typename ViewOf>
void store_form(size_t count, size_t arena_bytes, std::vector<QuadRow>& rows, ViewOf&& view_of,
                rdf_core::BlankScope scope, TermTable& out) {
  std::vector<uint32_t> final_of(count + 1, 0);
  out.reserve(count, arena_bytes);
  auto add = [&](uint32_t g, TermView v) {
    if (v.kind == rdf_core::TermKind::Blank) v.scope = scope;
    if (v.kind == rdf_core::TermKind::Literal) v.datatype = final_of[v.datatype];
    final_of[g] = out.append_unique(v);
  };
  for (const QuadRow& r : rows) {
    for (const uint32_t x : {r.s, r.p, r.o, r.g}) {
      if (x == 0 || final_of[x] != 0) continue;
      const TermView v = view_of(x);
      if (v.kind == rdf_core::TermKind::Literal && final_of[v.datatype] == 0) {
        add(v.datatype, view_of(v.datatype));
      }
      add(x, v);
    }
  }
  tbb::parallel_for(tbb::blocked_range<size_t>(0, rows.size(), 65536),
                    [&](const tbb::blocked_range<size_t>& range) {
                      for (size_t i = range.begin(); i < range.end(); ++i) {
                        QuadRow& r = rows[i];
                        r = QuadRow{final_of[r.s], final_of[r.p], final_of[r.o], final_of[r.g]};
                      }
                    });
}

// Orders the rows of a batch whose table holds the whole's terms, then gives it the store form
// when `store_scope` is set.
void finish_batch(LoadBatch& batch, std::vector<QuadRow> rows,
                  const std::vector<uint32_t>& graph_ids,
                  std::optional<rdf_core::BlankScope> store_scope) {
  batch.rows = load_batch_order(batch.terms, std::move(rows), graph_ids);
  if (!store_scope) return;
  TermTable out;
  const TermTable& whole = batch.terms;
  store_form(
      whole.size(), whole.arena().size(), batch.rows, [&](uint32_t g) { return whole.get(g); },
      *store_scope, out);
  batch.terms = std::move(out);
}

// Cuts `text` into chunks of whole lines as `line_chunks` does, without numbering their lines: a
// batch reports no error (a document that fails takes the ordinary road, which numbers them), so
// the walk that counts every line end of the text is spared.
std::vector<std::string_view> batch_chunks(std::string_view text) {
  const auto threads = static_cast<size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  const size_t chunk_size = std::clamp<size_t>(text.size() / (4 * threads), 262144, 4194304);
  std::vector<std::string_view> chunks;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.size();
    if (start + chunk_size < text.size()) {
      if (std::optional<size_t> at =
              lex::scan_find_byte_pair(text.substr(start + chunk_size), '\r', '\n')) {
        end = start + chunk_size + *at;
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        ++end;  // past the line end (both bytes of a CRLF)
      }
    }
    chunks.push_back(text.substr(start, end - start));
    start = end;
  }
  return chunks;
}

// Reads N-Triples or N-Quads lines into `batch` and finishes it: on the calling thread for small
// inputs, else in parallel chunks, each read into a batch of its own and merged in input order.
bool read_lines(std::string_view text, bool quads, const iri::BaseStack& bases, bool sequential,
                std::optional<rdf_core::BlankScope> store_scope, LoadBatch& batch) {
  if (text.size() < kLineParallelMinBytes || sequential ||
      tbb::this_task_arena::max_concurrency() <= 1) {
    if (utf8_check(text)) return false;
    std::vector<QuadRow> rows;
    reserve_for(text, batch.terms, rows);
    BatchInterner interner(batch.terms, rows);
    if (!parse_ntriples_lines_batched(text, quads, 1, bases, interner)) return false;
    finish_batch(batch, std::move(rows), {}, store_scope);
    return true;
  }
  const std::vector<std::string_view> chunks = batch_chunks(text);
  std::vector<ChunkBatch> parts(chunks.size());
  // Chunks end after a line end, an ASCII byte, so the text is UTF-8 exactly when every chunk is.
  tbb::parallel_for(size_t{0}, chunks.size(), [&](size_t i) {
    if (utf8_check(chunks[i])) return;
    reserve_for(chunks[i], parts[i].terms, parts[i].rows);
    BatchInterner interner(parts[i].terms, parts[i].rows);
    parts[i].ok = parse_ntriples_lines_batched(chunks[i], quads, 1, bases, interner);
  });
  for (const ChunkBatch& part : parts) {
    if (!part.ok) return false;
  }
  const MergedChunks merged = merge_chunk_ids(parts);
  std::vector<QuadRow> rows = merged_rows(parts, merged);
  const auto count = static_cast<uint32_t>(merged.source.size() - 1);
  if (!store_scope) {
    merged_table(parts, merged, batch.terms);
    batch.rows = ordered_rows(std::move(rows), count, false);
  } else {
    // The store's table is copied straight from the chunks' tables.
    batch.rows = ordered_rows(std::move(rows), count, false);
    store_form(
        count, merged.arena_bytes, batch.rows,
        [&](uint32_t g) {
          const ChunkTerm src = merged.source[g];
          TermView v = parts[src.chunk].terms.get(src.id);
          if (v.kind == rdf_core::TermKind::Literal) {
            v.datatype = merged.global[src.chunk][v.datatype];
          }
          return v;
        },
        *store_scope, batch.terms);
  }
  tbb::parallel_for(size_t{0}, parts.size(), [&](size_t c) { parts[c].terms = TermTable(); });
  return true;
}

std::optional<LoadBatch> read_batch(std::string_view bytes, RdfSyntax syntax,
                                    const std::optional<std::string_view>& base, bool sequential,
                                    std::optional<rdf_core::BlankScope> store_scope) {
  if (bytes.size() >= std::numeric_limits<uint32_t>::max()) return std::nullopt;
  auto options = parse_options_from_base(base);
  if (!options) return std::nullopt;
  LoadBatch batch;
  try {
    switch (syntax) {
      case RdfSyntax::NTriples:
      case RdfSyntax::NQuads:
        if (!read_lines(bytes, syntax == RdfSyntax::NQuads, options->bases, sequential, store_scope,
                        batch)) {
          return std::nullopt;
        }
        break;
      case RdfSyntax::Turtle:
      case RdfSyntax::TriG: {
        if (utf8_check(bytes)) return std::nullopt;
        std::vector<QuadRow> rows;
        std::vector<uint32_t> graph_ids;
        BatchInterner interner(batch.terms, rows);
        std::vector<ParsedTerm> graph_names;
        const TurtleStatementSink sink = [&](const ParsedTerm& s, const ParsedTerm& p,
                                             const ParsedTerm& o, const ParsedTerm* g) {
          interner.add_statement(s, p, o, g);
        };
        auto parsed = turtle_parse_document_into(bytes, options->bases, syntax == RdfSyntax::TriG,
                                                 batch.prefixes, graph_names, {}, sink);
        if (!parsed || interner.stopped()) return std::nullopt;
        for (const ParsedTerm& g : graph_names) {
          const uint32_t id = interner.intern_resource(g);
          if (id == 0) return std::nullopt;
          graph_ids.push_back(id);
        }
        finish_batch(batch, std::move(rows), graph_ids, store_scope);
        break;
      }
      default:
        return std::nullopt;
    }
  } catch (const lex::InternalFailure&) {
    return std::nullopt;
  }
  return batch;
}

}  // namespace

std::optional<LoadBatch> load_batch_read(std::string_view bytes, RdfSyntax syntax,
                                         const std::optional<std::string_view>& base,
                                         bool sequential) {
  return read_batch(bytes, syntax, base, sequential, std::nullopt);
}

std::optional<LoadBatch> load_batch_read_for_store(std::string_view bytes, RdfSyntax syntax,
                                                   const std::optional<std::string_view>& base,
                                                   rdf_core::BlankScope scope, bool sequential) {
  return read_batch(bytes, syntax, base, sequential, scope);
}

}  // namespace korvan::rdf
