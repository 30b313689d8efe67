#include "rdf/codec/load_batch.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

#include "base/for_each_block.h"
#include "base/huge_pages.h"
#include "base/internal_failure.h"
#include "base/narrow.h"
#include "base/worker_pool.h"
#include "hash/fixed_hash.h"
#include "iri/base_scope.h"
#include "iri/literal_shape.h"
#include "lex/text/byte_scan.h"
#include "rdf-core/dataset/quad_index.h"
#include "rdf-core/dataset/spog_order.h"
#include "rdf/codec/parse_driver.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/rdfxml/rdfxml_parser.h"
#include "rdf/turtle/ntriples_parser.h"
#include "rdf/turtle/turtle_parser.h"

namespace korvan::rdf {

using rdf_core::QuadRow;
using rdf_core::TermTable;
using rdf_core::TermView;

namespace {
constexpr std::string_view kTermTableLimit = "term table exceeds u32::MAX entries";
}  // namespace

// ---- BatchInterner ----

namespace {

// A vector of `n` value-initialized elements whose block asks for huge pages before it is first
// touched: big transient arrays of a load fault once per 2 MiB rather than once per 4 KiB. A big
// block is first written on the worker pool (`on_pool`), so that its pages fault on several
// threads at once and the filling that follows runs over memory already there.
template <typename T>
std::vector<T> fresh_vector(size_t n, bool on_pool = true) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::vector<T> v;
  v.reserve(n);
  const size_t bytes = v.capacity() * sizeof(T);
  base::advise_huge_pages(v.data(), bytes);
  if (on_pool && bytes >= 2 * base::kHugePageBytes && base::several_threads()) {
    base::touch_pages_on_pool(v.data(), bytes);
  }
  v.resize(n);
  return v;
}

// The hash of a chunk's term by its content alone (a literal's datatype by the hash of its IRI,
// `hashes[datatype]`, since chunks number their datatypes apart), under the process's placement
// keys, as the shard tables of the merge place terms by it. An IRI's is its term-table hash.
// Rows are read in place: every term of the merge passes through here and through
// `same_content`.
uint64_t content_hash(const TermTable& table, const rdf_core::InternedTerm& row,
                      const std::vector<uint64_t>& hashes) {
  const hash::HashKeys& keys = hash::placement_keys();
  if (row.is_iri()) return hash::fixed_hash_iri_key(table.text(row.iri()), keys);
  if (row.is_blank()) return hash::fixed_hash_blank_key(table.text(row.blank_label()), 0, keys);
  const rdf_core::InternedLiteral l = row.literal();
  hash::FixedHasher h(keys);
  h.write_bytes(table.text(l.lexical_form));
  h.write_int(hashes[l.datatype]);
  h.write_int(l.language ? 1 : 0);
  if (l.language) h.write_bytes(table.text(*l.language));
  h.write_int(l.direction ? static_cast<uint64_t>(*l.direction) + 1 : 0);
  return h.finish();
}

}  // namespace

void BatchInterner::keep_content_hashes(std::vector<uint64_t>& hashes) {
  content_hashes_ = &hashes;
  hashes.assign(terms_.size() + 1, 0);
  for (size_t id = 1; id <= terms_.size(); ++id) {
    hashes[id] = content_hash(terms_, terms_.rows()[id - 1], hashes);
  }
}

rdf_core::TermId BatchInterner::added(rdf_core::TermTable::Interned interned) {
  if (content_hashes_ != nullptr && interned.inserted) {
    content_hashes_->push_back(
        content_hash(terms_, terms_.rows()[interned.id - 1], *content_hashes_));
  }
  return interned.id;
}

uint64_t BatchInterner::hash_iri(std::string_view text) {
  return rdf_core::term_view_hash(TermView::iri(text));
}

std::optional<BatchInterner::IriLookup> BatchInterner::find_iri(std::string_view text,
                                                                uint64_t hash) {
  if (hot_.empty()) hot_.resize(kHotIris);
  HotIri& hot = hot_[(hash ^ (hash >> 29)) & (kHotIris - 1)];
  if (hot.id != 0 && hot.hash == hash && terms_.text(hot.text) == text) {
    return IriLookup{hot.id, true};
  }
  const rdf_core::TermId id = terms_.find_hashed(TermView::iri(text), hash);
  if (id == rdf_core::kNoTerm) return std::nullopt;
  remember(hot, hash, id);
  return IriLookup{id, true};
}

uint64_t BatchInterner::intern_iri(std::string_view text, uint64_t hash) {
  if (hot_.empty()) hot_.resize(kHotIris);
  const rdf_core::TermTable::Interned interned = terms_.intern_hashed(TermView::iri(text), hash);
  if (content_hashes_ != nullptr && interned.inserted) content_hashes_->push_back(hash);
  const rdf_core::TermId id = interned.id;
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
    defaults_[which] = added(terms_.intern_iri(kIris[which]));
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
  return added(terms_.intern_literal(value, dt, language, dir));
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

// Sorts `rows` when their subjects already come in ascending order, as a document that lists
// each subject's statements together gives them: each run of one subject is sorted on its own,
// the runs by blocks on the worker pool unless `sequential`. False, with the rows untouched,
// when some subject comes after a greater one.
bool sort_subject_runs(std::vector<QuadRow>& rows, bool sequential) {
  constexpr size_t kBlock = size_t{1} << 14;
  const size_t n = rows.size();
  const size_t blocks = (n + kBlock - 1) / kBlock;
  auto for_blocks = [&](auto&& fn) {
    if (sequential) {
      for (size_t b = 0; b < blocks; ++b) fn(b);
    } else {
      tbb::parallel_for(size_t{0}, blocks, fn);
    }
  };
  std::atomic<bool> ascending{true};
  for_blocks([&](size_t b) {
    for (size_t i = std::max<size_t>(b * kBlock, 1); i < std::min(n, (b + 1) * kBlock); ++i) {
      if (rows[i].s < rows[i - 1].s) {
        ascending.store(false, std::memory_order_relaxed);
        return;
      }
    }
  });
  if (!ascending.load()) return false;
  // A block sorts the runs that start in it, the last of them perhaps reaching past its end.
  for_blocks([&](size_t b) {
    const size_t end = std::min(n, (b + 1) * kBlock);
    size_t i = b * kBlock;
    while (i != 0 && i < end && rows[i].s == rows[i - 1].s) ++i;
    while (i < end) {
      size_t j = i + 1;
      while (j < n && rows[j].s == rows[i].s) ++j;
      std::sort(rows.begin() + static_cast<std::ptrdiff_t>(i),
                rows.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  });
  return true;
}

// `rows` (subjects ids from 1 to `count`) ascending and without repeats.
std::vector<QuadRow> ordered_rows(std::vector<QuadRow> rows, uint32_t count, bool sequential) {
  sequential = sequential || !base::several_threads();
  if (sort_subject_runs(rows, sequential)) {
    // Sorted run by run.
  } else if (sequential || rows.size() < kParallelSortRows) {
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
  const uint32_t count = base::to_u32_or_fail(terms.size(), kTermTableLimit);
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
  // The chunk's terms while its lines are read; then only their arena and rows (`table`), which
  // is all the merge reads.
  TermTable terms;
  TermTable::Storage table;
  std::vector<QuadRow> rows;
  // The content hash of each term (`content_hash`), by id.
  std::vector<uint64_t> hashes;
  bool ok = false;
};

// A term of a chunk: its chunk and its id there.
struct ChunkTerm {
  uint32_t chunk;
  uint32_t id;
};

// A text of a chunk's table.
std::string_view chunk_text(const TermTable::Storage& table, rdf_core::StrRange range) {
  return {table.arena.data() + range.offset, range.len};
}

bool same_content(const std::vector<ChunkBatch>& parts, ChunkTerm a, ChunkTerm b) {
  const TermTable::Storage& ta = parts[a.chunk].table;
  const TermTable::Storage& tb = parts[b.chunk].table;
  const rdf_core::InternedTerm& ra = ta.rows[a.id - 1];
  const rdf_core::InternedTerm& rb = tb.rows[b.id - 1];
  // Chunks hold IRIs, blank nodes of scope 0 and literals; a row's tag tells them apart, and a
  // literal's tag whether it has a language.
  if (ra.w[0] != rb.w[0]) return false;
  if (ra.is_iri() || ra.is_blank()) return chunk_text(ta, ra.iri()) == chunk_text(tb, rb.iri());
  const rdf_core::InternedLiteral la = ra.literal();
  const rdf_core::InternedLiteral lb = rb.literal();
  if (la.direction != lb.direction || la.lexical_form.len != lb.lexical_form.len ||
      chunk_text(ta, la.lexical_form) != chunk_text(tb, lb.lexical_form)) {
    return false;
  }
  if (la.language && chunk_text(ta, *la.language) != chunk_text(tb, *lb.language)) return false;
  return chunk_text(ta, ta.rows[la.datatype - 1].iri()) ==
         chunk_text(tb, tb.rows[lb.datatype - 1].iri());
}

// The chunks' batches merged, in input order, into the numbering of one sequential read. A chunk
// numbers its terms in the order it first meets them, so the whole numbers the terms of chunk c
// that no earlier chunk holds after all those of earlier chunks, in the chunk's own order. Which
// chunk first holds a term is settled per shard of term hashes in parallel.
struct MergedChunks {
  // global[base[c] + id]: the whole's id of chunk c's term id.
  std::vector<uint32_t> global;
  std::vector<size_t> base;
  // before[c]: how many of the whole's terms chunks before c hold first; the terms chunk c holds
  // first take the ids after it (before[chunks]: all of them).
  std::vector<uint32_t> before;
  // text_before[c]: the bytes of the texts of those terms (text_before[chunks]: of all of them).
  std::vector<uint64_t> text_before;

  // The whole's ids of chunk c's terms, by their ids there.
  const uint32_t* global_of(size_t c) const { return global.data() + base[c]; }
};

// The arena bytes of a term row: its text, and a literal's language.
size_t row_text_bytes(const rdf_core::InternedTerm& row) {
  if (row.is_literal()) return size_t{row.w[5]} + (row.w[0] == row.kTagLangLiteral ? row.w[2] : 0);
  return row.is_triple() ? 0 : row.w[2];
}

MergedChunks merge_chunk_ids(std::vector<ChunkBatch>& parts) {
  // Shards are cut by the top bits of a term's hash; a shard's table is probed from the low bits.
  constexpr unsigned kShardBits = 8;
  constexpr size_t kShards = size_t{1} << kShardBits;
  const size_t chunks = parts.size();
  MergedChunks merged;
  // The arrays of every chunk's terms lie end to end: chunk c's term id at base[c] + id (its
  // place), its entries from entry_base[c] on.
  merged.base.assign(chunks + 1, 0);
  std::vector<size_t> entry_base(chunks + 1, 0);
  for (size_t c = 0; c < chunks; ++c) {
    const size_t n = parts[c].table.rows.size();
    if (parts[c].hashes.size() != n + 1) {
      base::throw_internal_failure("a chunk keeps the content hash of each of its terms");
    }
    merged.base[c + 1] = merged.base[c] + n + 1;
    entry_base[c + 1] = entry_base[c] + n;
  }
  // Places are 32-bit: every chunk term takes some bytes of a document shorter than 4 GiB.
  if (merged.base[chunks] >= std::numeric_limits<uint32_t>::max()) {
    base::throw_internal_failure(kTermTableLimit);
  }
  // A chunk's term by its hash: the entries of chunk c are grouped by shard, the entries of shard
  // s from entry_base[c] + first[c][s] on, each group in ascending id order. Twelve bytes each.
  struct Entry {
    uint32_t hash_low;
    uint32_t hash_high;
    uint32_t id;
    uint64_t hash() const { return uint64_t{hash_high} << 32 | hash_low; }
  };
  // owner[place]: the place of the chunk term that first holds the same term.
  std::vector<uint32_t> owner = fresh_vector<uint32_t>(merged.base[chunks]);
  std::vector<Entry> entries = fresh_vector<Entry>(entry_base[chunks]);
  std::vector<uint32_t> first(chunks * (kShards + 1), 0);
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    const uint32_t n = base::to_u32_or_fail(parts[c].table.rows.size(), kTermTableLimit);
    const std::vector<uint64_t>& hashes = parts[c].hashes;
    uint32_t* start = &first[c * (kShards + 1)];
    for (uint32_t id = 1; id <= n; ++id) ++start[(hashes[id] >> (64 - kShardBits)) + 1];
    for (size_t k = 0; k < kShards; ++k) start[k + 1] += start[k];
    std::vector<uint32_t> fill(start, start + kShards);
    Entry* out = entries.data() + entry_base[c];
    for (uint32_t id = 1; id <= n; ++id) {
      const uint64_t hash = hashes[id];
      out[fill[hash >> (64 - kShardBits)]++] =
          Entry{static_cast<uint32_t>(hash), static_cast<uint32_t>(hash >> 32), id};
    }
    std::vector<uint64_t>().swap(parts[c].hashes);
  });
  tbb::parallel_for(
      tbb::blocked_range<size_t>(0, kShards, 1), [&](const tbb::blocked_range<size_t>& range) {
        // An open-addressing table of the shard's distinct terms, at most half full: the hash and
        // the first chunk term holding it (id 0: an empty slot). Hashes that agree are told apart
        // by content.
        struct Slot {
          uint64_t hash;
          ChunkTerm term;
        };
        std::vector<Slot> table;
        for (size_t shard = range.begin(); shard < range.end(); ++shard) {
          size_t total = 0;
          for (size_t c = 0; c < chunks; ++c) {
            total += first[c * (kShards + 1) + shard + 1] - first[c * (kShards + 1) + shard];
          }
          size_t capacity = 16;
          while (capacity < 2 * total) capacity *= 2;
          table.assign(capacity, Slot{0, ChunkTerm{0, 0}});
          const size_t mask = capacity - 1;
          for (size_t c = 0; c < chunks; ++c) {
            const Entry* e = entries.data() + entry_base[c] + first[c * (kShards + 1) + shard];
            const Entry* end =
                entries.data() + entry_base[c] + first[c * (kShards + 1) + shard + 1];
            uint32_t* owner_of = owner.data() + merged.base[c];
            for (; e != end; ++e) {
              const ChunkTerm here{static_cast<uint32_t>(c), e->id};
              const uint64_t hash = e->hash();
              for (size_t i = hash & mask;; i = (i + 1) & mask) {
                Slot& slot = table[i];
                if (slot.term.id == 0) {
                  slot = Slot{hash, here};
                  owner_of[e->id] = static_cast<uint32_t>(merged.base[c] + e->id);
                  break;
                }
                if (slot.hash == hash && same_content(parts, slot.term, here)) {
                  owner_of[e->id] = static_cast<uint32_t>(merged.base[slot.term.chunk] +
                                                          slot.term.id);
                  break;
                }
              }
            }
          }
        }
      });
  std::vector<Entry>().swap(entries);
  // Each chunk numbers the terms it holds first, in its own order, after those of earlier chunks.
  merged.global = fresh_vector<uint32_t>(merged.base[chunks]);
  std::vector<uint32_t>& fresh = merged.before;
  fresh.assign(chunks + 1, 0);
  std::vector<uint64_t>& bytes = merged.text_before;
  bytes.assign(chunks + 1, 0);
  auto holds_first = [&](size_t c, uint32_t id) {
    return owner[merged.base[c] + id] == merged.base[c] + id;
  };
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    const TermTable::Storage& table = parts[c].table;
    uint32_t* global = merged.global.data() + merged.base[c];
    uint32_t count = 0;
    size_t text = 0;
    for (uint32_t id = 1; id <= table.rows.size(); ++id) {
      if (holds_first(c, id)) {
        global[id] = ++count;
        text += row_text_bytes(table.rows[id - 1]);
      }
    }
    fresh[c + 1] = count;
    bytes[c + 1] = text;
  });
  for (size_t c = 0; c < chunks; ++c) bytes[c + 1] += bytes[c];
  for (size_t c = 0; c < chunks; ++c) {
    if (uint64_t{fresh[c]} + fresh[c + 1] >= std::numeric_limits<uint32_t>::max()) {
      base::throw_internal_failure(kTermTableLimit);
    }
    fresh[c + 1] += fresh[c];
  }
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    uint32_t* global = merged.global.data() + merged.base[c];
    for (uint32_t id = 1; id < merged.base[c + 1] - merged.base[c]; ++id) {
      if (holds_first(c, id)) global[id] += fresh[c];
    }
  });
  // Terms first held by an earlier chunk take the id given there.
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    uint32_t* global = merged.global.data() + merged.base[c];
    for (uint32_t id = 1; id < merged.base[c + 1] - merged.base[c]; ++id) {
      const uint32_t o = owner[merged.base[c] + id];
      if (o != merged.base[c] + id) global[id] = merged.global[o];
    }
  });
  return merged;
}

// The whole's terms, in its id order, in one arena and one list of rows (the rows and texts a
// sequential read gives them): the terms each chunk holds first, in the chunk's order, each chunk
// writing its own stretch of both on the worker pool, a literal's datatype renamed to the whole's
// id. Each chunk's table is freed once copied.
TermTable::Storage whole_terms(std::vector<ChunkBatch>& parts, const MergedChunks& merged) {
  const size_t chunks = parts.size();
  const uint64_t arena_bytes = merged.text_before[chunks];
  if (arena_bytes >= std::numeric_limits<uint32_t>::max()) {
    base::throw_internal_failure("term arena exceeds u32::MAX bytes");
  }
  TermTable::Storage whole;
  whole.rows.grow_uninitialized(merged.before[chunks]);
  whole.arena.grow_uninitialized(static_cast<size_t>(arena_bytes));
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    const TermTable::Storage& table = parts[c].table;
    const uint32_t* global = merged.global_of(c);
    const uint32_t before = merged.before[c];
    const char* const texts = table.arena.data();
    const size_t texts_size = table.arena.size();
    char* const arena = whole.arena.data();
    rdf_core::InternedTerm* out = whole.rows.data() + before;
    auto at = static_cast<uint32_t>(merged.text_before[c]);
    auto copy_text = [&](uint32_t& offset, uint32_t len) {
      if (offset + uint64_t{len} > texts_size) {
        base::throw_internal_failure("a chunk's text lies outside its arena");
      }
      if (len != 0) std::memcpy(arena + at, texts + offset, len);
      offset = at;
      at += len;
    };
    const size_t n = table.rows.size();
    for (uint32_t id = 1; id <= n; ++id) {
      if (global[id] <= before) continue;  // first held by an earlier chunk
      rdf_core::InternedTerm row = table.rows[id - 1];
      if (row.is_literal()) {
        copy_text(row.w[4], row.w[5]);
        if (row.w[0] == rdf_core::InternedTerm::kTagLangLiteral) copy_text(row.w[1], row.w[2]);
        row.w[3] = global[row.w[3]];
      } else {
        copy_text(row.w[1], row.w[2]);
      }
      *out++ = row;
    }
    parts[c].table = TermTable::Storage();
  });
  return whole;
}

// The chunks' rows in the whole's ids, in input order; each chunk's rows are freed, and the
// whole's ids of the chunks' terms after them.
std::vector<QuadRow> merged_rows(std::vector<ChunkBatch>& parts, MergedChunks& merged) {
  const size_t chunks = parts.size();
  std::vector<size_t> offsets(chunks + 1, 0);
  for (size_t c = 0; c < chunks; ++c) offsets[c + 1] = offsets[c] + parts[c].rows.size();
  std::vector<QuadRow> rows = fresh_vector<QuadRow>(offsets[chunks]);
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    const uint32_t* map = merged.global_of(c);
    QuadRow* out = rows.data() + offsets[c];
    for (const QuadRow& r : parts[c].rows) *out++ = QuadRow{map[r.s], map[r.p], map[r.o], map[r.g]};
    std::vector<QuadRow>().swap(parts[c].rows);
  });
  std::vector<uint32_t>().swap(merged.global);
  return rows;
}

// The whole's terms and their texts: what `store_form` reads of them. The rows are let go once
// the store's rows are written.
struct WholeStorage {
  TermTable::Storage& whole;

  const rdf_core::InternedTerm& row(uint32_t g) const { return whole.rows[g - 1]; }
  std::string_view texts(uint32_t) const { return {whole.arena.data(), whole.arena.size()}; }
  void release_rows() const { whole.rows = base::PageArray<rdf_core::InternedTerm>(); }
};

// Room for the terms and rows of `text`, judged by its length (a common statement takes some
// 100 bytes and names one or two new terms), so that the tables seldom grow and copy.
void reserve_for(std::string_view text, TermTable& terms, std::vector<QuadRow>& rows) {
  rows.reserve(text.size() / 96);
  terms.reserve(text.size() / 128, text.size() / 3);
}

// Which of the whole's terms the store form holds, and in which order: `number[g]` is the store
// id of the whole's term g (0 when no row uses it), `origin[n]` the whole's term of store id n
// (`origin[0]` unused).
struct StoreNumbering {
  std::vector<uint32_t> number;
  std::vector<uint32_t> origin;
};

// Rows from this many on have their store form numbered on the worker pool.
constexpr size_t kParallelStoreRows = 4096;

// The numbering of the store form by meeting the rows one by one: each row's subject,
// predicate, object and graph (not the default graph), a literal's datatype just before the
// literal when the rows have not met it yet. `datatype_of(g)` is the whole's id of the datatype
// of the whole's term g when g is a literal, else 0.
template <typename DatatypeOf>
StoreNumbering number_one_by_one(size_t count, std::span<const QuadRow> rows,
                                 DatatypeOf&& datatype_of) {
  StoreNumbering out;
  out.number.assign(count + 1, 0);
  out.origin.assign(1, 0);
  auto add = [&](uint32_t g) {
    out.number[g] = static_cast<uint32_t>(out.origin.size());
    out.origin.push_back(g);
  };
  for (const QuadRow& r : rows) {
    for (const uint32_t x : {r.s, r.p, r.o, r.g}) {
      if (x == 0 || out.number[x] != 0) continue;
      const uint32_t datatype = datatype_of(x);
      if (datatype != 0 && out.number[datatype] == 0) add(datatype);
      add(x);
    }
  }
  return out;
}

// The numbering of `number_one_by_one`, worked out on the worker pool. Slot k (0 subject to 3
// graph) of row i is place 8i + 2k + 1, and a literal's datatype met through that slot is met at
// 8i + 2k, just before it: the walk one by one meets every term first at its least place, so
// the terms ranked by their least places are numbered as that walk numbers them. The least
// places are found in parallel (an atomic minimum per term), marked in a bitmap of places, and
// ranked by counting marks. None when the places do not fit 32 bits.
template <typename DatatypeOf>
std::optional<StoreNumbering> number_by_least_place(size_t count, std::span<const QuadRow> rows,
                                                    DatatypeOf&& datatype_of) {
  const size_t n = rows.size();
  if (n > (std::numeric_limits<uint32_t>::max() - 8) / 8) return std::nullopt;
  constexpr size_t kRowBlock = size_t{1} << 14;
  constexpr size_t kIdBlock = size_t{1} << 14;
  // least[g]: one plus the least place of the whole's term g, 0 while unmet; once the places
  // are ranked, the term's store id.
  std::vector<uint32_t> least = fresh_vector<uint32_t>(count + 1);
  auto lower = [&least](uint32_t g, uint32_t place) {
    std::atomic_ref<uint32_t> slot(least[g]);
    uint32_t seen = slot.load(std::memory_order_relaxed);
    while (seen == 0 || seen > place) {
      if (slot.compare_exchange_weak(seen, place, std::memory_order_relaxed)) return;
    }
  };
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kRowBlock),
                    [&](const tbb::blocked_range<size_t>& range) {
                      uint32_t last_subject = 0;
                      for (size_t i = range.begin(); i < range.end(); ++i) {
                        const QuadRow& r = rows[i];
                        const auto at = static_cast<uint32_t>(8 * i);
                        // Ordered rows repeat their subject: its first row in the range is the
                        // least place the range offers.
                        if (r.s != last_subject) lower(r.s, at + 2);
                        last_subject = r.s;
                        lower(r.p, at + 4);
                        lower(r.o, at + 6);
                        if (r.g != 0) lower(r.g, at + 8);
                      }
                    });
  // A literal's datatype is met just before the literal's first meeting, unless earlier.
  // Literals are never datatypes, so the entry a literal reads here is settled.
  tbb::parallel_for(tbb::blocked_range<size_t>(1, count + 1, kIdBlock),
                    [&](const tbb::blocked_range<size_t>& range) {
                      for (size_t g = range.begin(); g < range.end(); ++g) {
                        const uint32_t place =
                            std::atomic_ref<uint32_t>(least[g]).load(std::memory_order_relaxed);
                        if (place == 0) continue;
                        const uint32_t datatype = datatype_of(static_cast<uint32_t>(g));
                        if (datatype != 0) lower(datatype, place - 1);
                      }
                    });
  // The least places as bits of one bitmap of all places.
  const size_t words = n / 8 + 1;  // 8n places, 64 to a word
  std::vector<uint64_t> placed = fresh_vector<uint64_t>(words);
  tbb::parallel_for(tbb::blocked_range<size_t>(1, count + 1, kIdBlock),
                    [&](const tbb::blocked_range<size_t>& range) {
                      for (size_t g = range.begin(); g < range.end(); ++g) {
                        if (least[g] == 0) continue;
                        const uint32_t place = least[g] - 1;
                        std::atomic_ref<uint64_t>(placed[place >> 6])
                            .fetch_or(uint64_t{1} << (place & 63), std::memory_order_relaxed);
                      }
                    });
  // Marks before each block of words, then each mark numbered by its rank: the term met at the
  // place (the slot's term, or the datatype of the slot's literal) takes it.
  constexpr size_t kWordBlock = size_t{1} << 14;
  const size_t word_blocks = (words + kWordBlock - 1) / kWordBlock;
  std::vector<uint64_t> before(word_blocks + 1, 0);
  tbb::parallel_for(size_t{0}, word_blocks, [&](size_t b) {
    uint64_t marks = 0;
    for (size_t w = b * kWordBlock; w < std::min(words, (b + 1) * kWordBlock); ++w) {
      marks += static_cast<uint64_t>(std::popcount(placed[w]));
    }
    before[b + 1] = marks;
  });
  for (size_t b = 0; b < word_blocks; ++b) before[b + 1] += before[b];
  StoreNumbering out;
  out.origin.resize(before[word_blocks] + 1, 0);
  tbb::parallel_for(size_t{0}, word_blocks, [&](size_t b) {
    auto number = static_cast<uint32_t>(before[b]);
    for (size_t w = b * kWordBlock; w < std::min(words, (b + 1) * kWordBlock); ++w) {
      for (uint64_t bits = placed[w]; bits != 0; bits &= bits - 1) {
        const size_t place = w * 64 + static_cast<size_t>(std::countr_zero(bits));
        const QuadRow& r = rows[place >> 3];
        const unsigned slot = static_cast<unsigned>(place & 7) >> 1;
        uint32_t g = slot == 0 ? r.s : slot == 1 ? r.p : slot == 2 ? r.o : r.g;
        if ((place & 1) == 0) g = datatype_of(g);
        least[g] = ++number;
        out.origin[number] = g;
      }
    }
  });
  out.number = std::move(least);
  return out;
}

// The whole's terms held in one table (the whole's own ids): what `store_form` reads of them.
struct TableWhole {
  const TermTable& table;

  const rdf_core::InternedTerm& row(uint32_t g) const { return table.rows()[g - 1]; }
  std::string_view texts(uint32_t) const { return table.arena(); }
  void release_rows() const {}
};

// The store form of a batch whose rows (ordered, ids of the whole's `count` terms, whose texts
// take `arena_bytes`) are `rows`: `out` receives the terms in the order in which inserting the
// rows adds them, blank nodes in `scope`, and the rows are renamed by it. `whole.row(g)` is the
// row of the whole's term g (a literal's datatype a whole's id) and `whole.texts(g)` the arena its
// texts lie in; `whole.release_rows()` may let every row go once the store's rows are written,
// after which only texts are read. The terms of many rows are numbered on the worker pool. `out`
// is left without its index: the store that takes it builds that beside its checks of the rows.
template <typename Whole>
void store_form(size_t count, size_t arena_bytes, std::vector<QuadRow>& rows, const Whole& whole,
                rdf_core::BlankScope scope, bool sequential, TermTable& out) {
  const bool parallel = !sequential && rows.size() >= kParallelStoreRows && base::several_threads();
  auto datatype_of = [&whole](uint32_t g) -> uint32_t {
    const rdf_core::InternedTerm& row = whole.row(g);
    return row.is_literal() ? row.literal_datatype() : 0;
  };
  std::optional<StoreNumbering> numbering;
  if (parallel) numbering = number_by_least_place(count, rows, datatype_of);
  if (!numbering) numbering = number_one_by_one(count, rows, datatype_of);
  const std::vector<uint32_t>& final_of = numbering->number;
  const std::span<const uint32_t> origin = numbering->origin;
  const size_t terms = origin.size() - 1;
  // The rows take their store ids first: the copy of the terms then needs only the origins.
  auto rename = [&](size_t begin, size_t end, size_t) {
    for (size_t i = begin; i < end; ++i) {
      QuadRow& r = rows[i];
      r = QuadRow{final_of[r.s], final_of[r.p], final_of[r.o], final_of[r.g]};
    }
  };
  if (parallel) {
    base::for_each_block(rows.size(), 65536, rename);
  } else {
    rename(0, rows.size(), 0);
  }
  // The row of store id `id`: its source's row in the store's scope and numbering.
  auto store_row = [&](size_t id) {
    const uint32_t g = origin[id];
    rdf_core::InternedTerm row = whole.row(g);
    if (row.is_blank()) row.w[3] = scope;
    if (row.is_literal()) row.w[3] = final_of[row.literal_datatype()];
    return row;
  };
  if (parallel) {
    // Written by blocks on the pool, each row and text at the place the sizes before it give.
    // Once every row is written, the whole's rows and the numbering by whole ids go.
    class Source final : public TermTable::FillSource {
     public:
      Source(const Whole& whole, std::span<const uint32_t> origin,
             const decltype(store_row)& store_row, std::vector<uint32_t>& final_of)
          : whole_(whole), origin_(origin), store_row_(store_row), final_of_(final_of) {}
      rdf_core::InternedTerm row(size_t i) const override { return store_row_(i + 1); }
      std::string_view texts(size_t i) const override { return whole_.texts(origin_[i + 1]); }
      void prefetch(size_t i) const override { __builtin_prefetch(&whole_.row(origin_[i + 1])); }
      void rows_read() const override {
        whole_.release_rows();
        std::vector<uint32_t>().swap(final_of_);
      }

     private:
      const Whole& whole_;
      std::span<const uint32_t> origin_;
      const decltype(store_row)& store_row_;
      std::vector<uint32_t>& final_of_;
    };
    out.fill_unique_rows(terms, Source(whole, origin, store_row, numbering->number));
  } else {
    // One by one, each source row fetched some terms ahead and its text once the row is there.
    out.reserve(terms, arena_bytes);
    constexpr size_t kAhead = 16;
    for (size_t id = 1; id <= terms; ++id) {
      if (id + kAhead <= terms) __builtin_prefetch(&whole.row(origin[id + kAhead]));
      if (id + kAhead / 2 <= terms) {
        const uint32_t ahead = origin[id + kAhead / 2];
        const rdf_core::InternedTerm& r = whole.row(ahead);
        const std::string_view texts = whole.texts(ahead);
        const uint32_t offset = r.is_literal() ? r.w[4] : r.w[1];
        if (!r.is_triple() && offset < texts.size()) __builtin_prefetch(texts.data() + offset);
      }
      out.append_unique_row(store_row(id), whole.texts(origin[id]));
    }
  }
}

// Orders the rows of a batch whose table holds the whole's terms, then gives it the store form
// when `store_scope` is set.
void finish_batch(LoadBatch& batch, std::vector<QuadRow> rows,
                  const std::vector<uint32_t>& graph_ids,
                  std::optional<rdf_core::BlankScope> store_scope, bool sequential) {
  batch.rows = load_batch_order(batch.terms, std::move(rows), graph_ids);
  if (!store_scope) return;
  TermTable out;
  store_form(batch.terms.size(), batch.terms.arena().size(), batch.rows, TableWhole{batch.terms},
             *store_scope, sequential, out);
  batch.terms = std::move(out);
}
// Cuts `text` into chunks of whole lines as `line_chunks` does, without numbering their lines: a
// batch reports no error (a document that fails takes the ordinary road, which numbers them), so
// the walk that counts every line end of the text is spared.
std::vector<std::string_view> batch_chunks(std::string_view text) {
  const auto threads = static_cast<size_t>(base::max_concurrency());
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
  if (text.size() < kLineParallelMinBytes || sequential || !base::several_threads()) {
    if (utf8_check(text)) return false;
    std::vector<QuadRow> rows;
    reserve_for(text, batch.terms, rows);
    BatchInterner interner(batch.terms, rows);
    if (!parse_ntriples_lines_batched(text, quads, 1, bases, interner)) return false;
    finish_batch(batch, std::move(rows), {}, store_scope, sequential);
    return true;
  }
  const std::vector<std::string_view> chunks = batch_chunks(text);
  std::vector<ChunkBatch> parts(chunks.size());
  // Chunks end after a line end, an ASCII byte, so the text is UTF-8 exactly when every chunk is.
  tbb::parallel_for(size_t{0}, chunks.size(), [&](size_t i) {
    if (utf8_check(chunks[i])) return;
    reserve_for(chunks[i], parts[i].terms, parts[i].rows);
    BatchInterner interner(parts[i].terms, parts[i].rows);
    parts[i].hashes.reserve(chunks[i].size() / 128);
    interner.keep_content_hashes(parts[i].hashes);
    parts[i].ok = parse_ntriples_lines_batched(chunks[i], quads, 1, bases, interner);
  });
  for (const ChunkBatch& part : parts) {
    if (!part.ok) return false;
  }
  // The chunks' indexes served only their own interning.
  tbb::parallel_for(size_t{0}, parts.size(),
                    [&](size_t c) { parts[c].table = parts[c].terms.release_storage(); });
  MergedChunks merged = merge_chunk_ids(parts);
  TermTable::Storage whole = whole_terms(parts, merged);
  std::vector<QuadRow> rows = merged_rows(parts, merged);
  const uint32_t count = merged.before.back();
  batch.rows = ordered_rows(std::move(rows), count, false);
  if (!store_scope) {
    batch.terms.reserve(count, whole.arena.size());
    const std::string_view texts(whole.arena.data(), whole.arena.size());
    for (size_t i = 0; i < count; ++i) batch.terms.append_unique_row(whole.rows[i], texts);
    batch.terms.reindex();
  } else {
    // The store's table is copied straight from the whole's terms.
    store_form(count, whole.arena.size(), batch.rows, WholeStorage{whole}, *store_scope, false,
               batch.terms);
  }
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
        finish_batch(batch, std::move(rows), graph_ids, store_scope, sequential);
        break;
      }
      case RdfSyntax::RdfXml: {
        if (utf8_check(bytes)) return std::nullopt;
        std::vector<QuadRow> rows;
        reserve_for(bytes, batch.terms, rows);
        BatchInterner interner(batch.terms, rows);
        if (!parse_rdfxml_into_batch(bytes, options->bases, interner, batch.prefixes)) {
          return std::nullopt;
        }
        finish_batch(batch, std::move(rows), {}, store_scope, sequential);
        break;
      }
      default:
        return std::nullopt;
    }
  } catch (const base::InternalFailure&) {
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
