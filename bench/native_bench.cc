// Native benchmarks of the term table and the dataset stores, on seeded synthetic data.
//
//   korvan_native_bench           full sizes: 5M IRIs, 10M quads (a delta of 1M changes)
//   korvan_native_bench --quick   a twentieth of that
//
// Each stage runs in a child process of its own, so the peak resident size a stage reports is
// its own and not that of an earlier stage. Prints one table: measure, figure, target.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/mutable/delta_view.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/mutable/mutable_dataset_freeze.h"
#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/term_export.h"
#include "rdf-core/terms/term_lookup.h"
#include "rdf-core/terms/term_table.h"

namespace {

using namespace korvan::rdf_core;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU seconds of this process so far: the rates of the single-threaded stages are taken from it,
// since wall time on a shared machine measures the other work as much as this one.
double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Peak resident set of this process, in bytes.
double peak_rss() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// Current resident set of this process, in bytes.
double current_rss() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void row(const char* measure, double value, const char* unit, const char* target) {
  std::printf("| %-48s | %14.2f %-8s | %-16s |\n", measure, value, unit, target);
  std::fflush(stdout);
}

// ---- (a) interning distinct IRIs ----

void bench_intern(std::size_t n) {
  // The IRIs, 40 to 60 bytes each, laid out before the clock starts.
  std::mt19937_64 rng(42);
  std::string text;
  std::vector<std::uint32_t> ends;
  ends.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t len = 40 + rng() % 21;
    std::size_t start = text.size();
    text += "http://example.org/r/";
    text += std::to_string(i);
    text += '/';
    while (text.size() - start < len) text += static_cast<char>('a' + rng() % 26);
    ends.push_back(static_cast<std::uint32_t>(text.size()));
  }

  TermTable table;
  const double start = cpu_now();
  std::uint32_t begin = 0;
  for (std::uint32_t end : ends) {
    table.intern_iri(std::string_view(text).substr(begin, end - begin));
    begin = end;
  }
  const double elapsed = cpu_now() - start;
  if (table.size() != n)
    std::printf("warning: %zu terms interned, %zu expected\n", table.size(), n);

  row("intern distinct IRIs (CPU time)", n / elapsed / 1e6, "M/s", ">= 5 M/s");
  row("  term table bytes per term beyond text",
      (static_cast<double>(table.memory_bytes()) - text.size()) / n, "B/term", "<= 40 B");
  table.shrink_to_fit();
  row("  ... after shrink_to_fit", (static_cast<double>(table.memory_bytes()) - text.size()) / n,
      "B/term", "<= 40 B");
}

// ---- synthetic quads ----

// A seeded stream of quads over entities, 20 predicates of falling frequency (the first one
// rdf:type-like, to one of 50 classes), entity links and literal values.
struct QuadGen {
  static constexpr int kPredicates = 20;
  static constexpr int kClasses = 50;
  enum Kind { kClass, kEntity, kLiteral };
  struct Quad {
    std::uint32_t s, p;
    Kind kind;
    std::uint32_t o;
  };

  explicit QuadGen(std::size_t n) : entities(n / 10), literals(n / 2) {
    std::vector<double> weights;
    for (int k = 0; k < kPredicates; ++k) weights.push_back(1.0 / (k + 1));
    pick = std::discrete_distribution<int>(weights.begin(), weights.end());
  }

  Quad next() {
    Quad q{static_cast<std::uint32_t>(rng() % entities), static_cast<std::uint32_t>(pick(rng)),
           kLiteral, 0};
    if (q.p == 0) {
      q.kind = kClass, q.o = rng() % kClasses;
    } else if (q.p % 3 == 0) {
      q.kind = kEntity, q.o = rng() % entities;
    } else {
      q.o = rng() % literals;
    }
    return q;
  }

  static std::string entity(std::uint32_t k) {
    return "http://example.org/entity/" + std::to_string(k);
  }
  static std::string predicate(std::uint32_t k) {
    return "http://example.org/vocab#p" + std::to_string(k);
  }
  static std::string klass(std::uint32_t k) {
    return "http://example.org/vocab#C" + std::to_string(k);
  }
  static std::string literal(std::uint32_t k) { return "value number " + std::to_string(k); }

  std::size_t entities, literals;
  std::mt19937_64 rng{7};
  std::discrete_distribution<int> pick;
};

// ---- (b) frozen dataset: permutation build and bound-predicate scans ----

void bench_frozen(std::size_t n) {
  QuadGen gen(n);
  RdfDatasetBuilder b;
  std::vector<TermId> entity, predicate, klass, literal;
  for (std::uint32_t k = 0; k < gen.entities; ++k)
    entity.push_back(b.intern_iri(QuadGen::entity(k)));
  for (std::uint32_t k = 0; k < QuadGen::kPredicates; ++k)
    predicate.push_back(b.intern_iri(QuadGen::predicate(k)));
  for (std::uint32_t k = 0; k < QuadGen::kClasses; ++k)
    klass.push_back(b.intern_iri(QuadGen::klass(k)));
  for (std::uint32_t k = 0; k < gen.literals; ++k) {
    literal.push_back(
        b.intern_literal(QuadGen::literal(k), std::nullopt, std::nullopt, std::nullopt));
  }
  for (std::size_t i = 0; i < n; ++i) {
    QuadGen::Quad q = gen.next();
    TermId o = q.kind == QuadGen::kClass    ? klass[q.o]
               : q.kind == QuadGen::kEntity ? entity[q.o]
                                            : literal[q.o];
    b.insert_quad(entity[q.s], predicate[q.p], o, 0);
  }

  auto start = Clock::now();
  auto built = dataset_builder_build(std::move(b));
  double build_s = seconds_since(start);
  if (!built) {
    std::printf("dataset build failed: %s\n", built.error().message.c_str());
    return;
  }
  const RdfDataset& ds = **built;
  row("frozen dataset: quads", static_cast<double>(ds.quad_count()) / 1e6, "M", "");
  row("  build (validate, sort, freeze)", build_s, "s", "");

  start = Clock::now();
  std::size_t perm = quad_index_get(ds, QuadOrder::POS).size();
  row("  POS permutation build", seconds_since(start), "s", "");
  if (perm != ds.quad_count()) std::printf("warning: permutation of %zu rows\n", perm);

  // The most frequent predicate covers more than a quarter of the quads, so its scan is the
  // linear pass over the table; every other predicate walks the permutation. Best of three.
  std::uint64_t checksum = 0;
  auto scan = [&](std::span<const TermId> predicates) {
    double best = 0;
    for (int round = 0; round < 3; ++round) {
      std::uint64_t rows = 0;
      const double begin = cpu_now();
      for (TermId p : predicates) {
        QuadMatches m = rdf_dataset_quads_for_pattern(ds, 0, p, 0, GraphMode::AllGraphs, 0);
        while (const QuadRow* r = quad_matches_next(m)) {
          ++rows;
          checksum += r->o;
        }
      }
      best = std::max(best, rows / (cpu_now() - begin) / 1e6);
    }
    return best;
  };
  row("  scan (?s <p> ?o), 19 predicates, permutation", scan(std::span(predicate).subspan(1)),
      "M rows/s", ">= 100 M rows/s");
  row("  scan (?s <p> ?o), top predicate, linear pass", scan(std::span(predicate).first(1)),
      "M rows/s", ">= 100 M rows/s");
  if (checksum == 1) std::printf("\n");  // keeps the loop's reads alive
}

// ---- (c) mutable store: bulk inserts, one checkpoint, freeze of an empty delta ----

// The quads of `QuadGen` in batches as a loader hands them over: each batch its distinct terms
// and rows naming them by position.
struct QuadBatch {
  std::vector<RdfTerm> terms;
  std::vector<QuadRow> rows;
};

class BatchMaker {
 public:
  explicit BatchMaker(QuadGen& gen) : gen_(gen) {}

  void next(std::size_t count, QuadBatch& batch) {
    batch.terms.clear();
    batch.rows.clear();
    positions_.clear();
    for (std::size_t i = 0; i < count; ++i) {
      QuadGen::Quad q = gen_.next();
      const uint64_t okind = q.kind == QuadGen::kClass ? 2 : q.kind == QuadGen::kEntity ? 0 : 3;
      batch.rows.push_back(
          {position(batch, 0, q.s), position(batch, 1, q.p), position(batch, okind, q.o), 0});
    }
  }

  void release() { positions_ = {}; }

 private:
  uint32_t position(QuadBatch& batch, uint64_t kind, uint32_t k) {
    auto [it, added] = positions_.try_emplace(kind << 32 | k, 0);
    if (added) {
      batch.terms.push_back(kind == 0   ? RdfTerm::iri(QuadGen::entity(k))
                            : kind == 1 ? RdfTerm::iri(QuadGen::predicate(k))
                            : kind == 2
                                ? RdfTerm::iri(QuadGen::klass(k))
                                : RdfTerm::literal(QuadGen::literal(k), std::string(kXsdString)));
      it->second = static_cast<uint32_t>(batch.terms.size());
    }
    return it->second;
  }

  QuadGen& gen_;
  std::unordered_map<uint64_t, uint32_t> positions_;
};

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Fills a store with `n` quads in batches of 100000, then checkpoints once. Batches are made
// outside the clock: the store's work starts at the insert.
void bench_mutable(std::size_t n) {
  constexpr std::size_t kBatch = 100000;
  QuadGen gen(n);
  BatchMaker maker(gen);
  double base_rss = current_rss();
  MutableDatasetState state;
  QuadBatch batch;
  double insert_s = 0, insert_cpu = 0;
  std::size_t inserted = 0;
  for (std::size_t done = 0; done < n; done += kBatch) {
    maker.next(std::min(kBatch, n - done), batch);
    auto start = Clock::now();
    double cpu = cpu_seconds();
    auto added = state.insert_batch(batch.terms, batch.rows);
    insert_cpu += cpu_seconds() - cpu;
    insert_s += seconds_since(start);
    if (!added) {
      std::printf("insert failed: %s\n", added.error().message().c_str());
      return;
    }
    inserted += *added;
  }
  batch = {};
  maker.release();
  auto start = Clock::now();
  double cpu = cpu_seconds();
  auto ok = mutable_dataset_checkpoint(state);
  double checkpoint_cpu = cpu_seconds() - cpu;
  double checkpoint_s = seconds_since(start);
  if (!ok) {
    std::printf("checkpoint failed: %s\n", ok.error().message.c_str());
    return;
  }

  const RdfDataset& base = *state.base();
  std::size_t text = base.terms().arena().size();
  row("mutable store: quads inserted (batches of 100k)", inserted / 1e6, "M", "");
  row("  insert", inserted / insert_s / 1e6, "M quads/s", "");
  row("  insert, CPU time", insert_cpu, "s", "");
  row("  one checkpoint", checkpoint_s, "s", "");
  row("  one checkpoint, CPU time", checkpoint_cpu, "s", "");
  row("  insert + checkpoint, end to end", inserted / (insert_s + checkpoint_s) / 1e6, "M quads/s",
      ">= 3 M quads/s");
  row("  insert + checkpoint, end to end, by CPU time",
      inserted / (insert_cpu + checkpoint_cpu) / 1e6, "M quads/s", ">= 3 M quads/s");
  row("  peak RSS per quad, beyond term text", (peak_rss() - base_rss - text) / inserted, "B/quad",
      "< 64 B");
  row("  RSS per quad at the end, beyond term text", (current_rss() - base_rss - text) / inserted,
      "B/quad", "< 64 B");
  row("  (term text per quad)", static_cast<double>(text) / inserted, "B/quad", "");

  start = Clock::now();
  cpu = cpu_seconds();
  auto frozen = mutable_dataset_freeze(state);
  row("  freeze, empty delta", seconds_since(start), "s", "< 1 s");
  row("  freeze, empty delta, CPU time", cpu_seconds() - cpu, "s", "< 1 s");
  if (!frozen || (*frozen)->quad_count() != base.quad_count()) {
    std::printf("warning: freeze differs\n");
  }
}

// ---- (d) pattern scans over a base with a delta against the same scans frozen ----

// A base of `n` quads and a delta of n / 10 changes (half removed base quads, half new quads);
// bound-predicate scans of the delta view's asserted layer against the same scans over the
// frozen equivalent.
void bench_delta_scan(std::size_t n) {
  QuadGen gen(n);
  BatchMaker maker(gen);
  MutableDatasetState state;
  QuadBatch batch;
  for (std::size_t done = 0; done < n; done += 100000) {
    maker.next(std::min<std::size_t>(100000, n - done), batch);
    if (!state.insert_batch(batch.terms, batch.rows)) return;
  }
  if (!mutable_dataset_checkpoint(state)) return;
  const std::size_t changes = n / 10;
  // Removals: every 20th base quad.
  const std::span<const QuadRow> base_quads = state.base()->quads();
  std::vector<OwnedQuad> removals;
  for (std::size_t i = 0; i < base_quads.size() && removals.size() < changes / 2; i += 20) {
    const QuadRow& q = base_quads[i];
    const RdfDataset& b = *state.base();
    removals.push_back({*rdf_dataset_export_term(b.terms(), q.s),
                        *rdf_dataset_export_term(b.terms(), q.p),
                        *rdf_dataset_export_term(b.terms(), q.o), std::nullopt});
  }
  for (const OwnedQuad& q : removals) state.remove_quad(q);
  removals = {};
  std::size_t added = 0;
  while (added < changes / 2) {
    maker.next(std::min<std::size_t>(100000, changes / 2 - added), batch);
    added += batch.rows.size();
    if (!state.insert_batch(batch.terms, batch.rows)) return;
  }
  auto view = delta_view_build(state, kDefaultViewRetentionLimits);
  auto frozen = mutable_dataset_freeze(state);
  if (!view || !frozen) {
    std::printf("view or freeze failed\n");
    return;
  }
  row("layered scans: base quads", state.base()->quad_count() / 1e6, "M", "");
  row("  delta: inserted + suppressed",
      (state.change_size().inserted + state.change_size().suppressed) / 1e6, "M", "");

  std::vector<std::string> predicates;
  for (uint32_t k = 0; k < QuadGen::kPredicates; ++k) predicates.push_back(QuadGen::predicate(k));
  std::uint64_t checksum = 0;
  // One scan of every predicate, in million rows per second of CPU time.
  auto rate = [&](auto&& scan_one) {
    std::uint64_t rows = 0;
    const double begin = cpu_now();
    for (const std::string& p : predicates) rows += scan_one(p);
    return rows / (cpu_now() - begin) / 1e6;
  };
  auto layered_scan = [&](const std::string& p) {
    const LocalSlot slot = delta_view_lookup_term(*view, RdfTerm::iri(p));
    DeltaViewQuadMatches m = delta_view_quads_for_pattern(
        *view, {LocalSlot::unbound(), slot, LocalSlot::unbound(), LocalSlot::unbound()});
    std::uint64_t rows = 0;
    LocalQuad q;
    while (m.next(q)) {
      ++rows;
      checksum += q.o.id;
    }
    return rows;
  };
  const RdfDataset& f = **frozen;
  auto flat_scan = [&](const std::string& p) {
    QuadMatches m = rdf_dataset_quads_for_pattern(f, 0, rdf_dataset_find_iri(f.terms(), p), 0,
                                                  GraphMode::AllGraphs, 0);
    std::uint64_t rows = 0;
    while (const QuadRow* r = quad_matches_next(m)) {
      ++rows;
      checksum += r->o;
    }
    return rows;
  };
  // The two alternate round by round, so that both meet the same machine; each keeps its best.
  double layered = 0, flat = 0;
  for (int round = 0; round < 7; ++round) {
    const double a = rate(layered_scan), b = rate(flat_scan);
    layered = std::max(layered, a);
    flat = std::max(flat, b);
  }
  row("  scan (?s <p> ?o), 20 predicates, delta view", layered, "M rows/s", "");
  row("  the same, frozen equivalent", flat, "M rows/s", "");
  row("  frozen / delta view", flat / layered, "x", "<= 1.5 x");
  if (checksum == 1) std::printf("\n");
}

// Runs one stage in a child process and waits for it.
void run_stage(void (*stage)(std::size_t), std::size_t n) {
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    stage(n);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::printf("stage failed (status %d)\n", status);
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments: optional --quick, then optional stage names (intern, frozen, mutable, scan).
  std::size_t scale = 1;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      scale = 20;
    } else {
      only.emplace_back(argv[i]);
    }
  }
  auto wanted = [&](const char* name) {
    return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
  };
  std::printf("| %-48s | %23s | %-16s |\n", "measure", "figure", "target");
  std::printf("|%s|%s|%s|\n", std::string(50, '-').c_str(), std::string(25, '-').c_str(),
              std::string(18, '-').c_str());
  if (wanted("intern")) run_stage(bench_intern, 5'000'000 / scale);
  if (wanted("frozen")) run_stage(bench_frozen, 10'000'000 / scale);
  if (wanted("mutable")) run_stage(bench_mutable, 10'000'000 / scale);
  if (wanted("scan")) run_stage(bench_delta_scan, 10'000'000 / scale);
}
