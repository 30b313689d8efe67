// The native stage of bench_datalog.py: fills a Datalog store from a fact file, schedules one of
// the benchmark programs and runs it to its least model, on a given number of threads.
//
//   korvan_datalog_bench <program> <facts.tsv> <threads>
//
// Programs: tc (transitive closure), sg (same generation over mother and father), pt (Andersen
// points-to with the field in the graph position). Fact lines are "subject<TAB>predicate<TAB>
// object<TAB>graph" (graph empty for the default graph). Prints one JSON object: the wall and CPU
// seconds of the fill, of scheduling and of the evaluation, the input and final fact counts, the
// join steps and the peak resident kilobytes of the process.
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "datalog/schedule.h"
#include "datalog/seminaive.h"

namespace {

using namespace korvan::datalog;
using Clock = std::chrono::steady_clock;

DatalogTerm v(const char* name) { return DatalogTerm::var(name); }
DatalogAtom t(const char* s, const char* p, const char* o) {
  return datalog_atom_triple(v(s), p, v(o));
}
DatalogAtom q(const char* s, const char* p, const char* o, const char* g) {
  return DatalogAtom{v(s), DatalogTerm::iri(p), v(o), v(g), false};
}
DatalogRule rule(DatalogAtom head, std::vector<DatalogAtom> body) {
  return datalog_rule_single_head(std::move(head), std::move(body));
}

std::vector<DatalogRule> program(const std::string& name) {
  std::vector<DatalogRule> rules;
  if (name == "tc") {
    rules.push_back(rule(t("?x", "tc", "?y"), {t("?x", "e", "?y")}));
    rules.push_back(rule(t("?x", "tc", "?z"), {t("?x", "tc", "?y"), t("?y", "e", "?z")}));
  } else if (name == "sg") {
    // Siblings and cousins of any degree: children of one parent, and children of parents of
    // the same generation, through mothers and fathers alike.
    for (const char* a : {"mo", "fa"}) {
      rules.push_back(rule(t("?x", "sg", "?y"), {t("?x", a, "?p"), t("?y", a, "?p")}));
    }
    for (const char* a : {"mo", "fa"}) {
      for (const char* b : {"mo", "fa"}) {
        rules.push_back(
            rule(t("?x", "sg", "?y"), {t("?p", "sg", "?q"), t("?x", a, "?p"), t("?y", b, "?q")}));
      }
    }
  } else if (name == "pt") {
    rules.push_back(rule(t("?v", "pt", "?o"), {t("?v", "new", "?o")}));
    rules.push_back(rule(t("?v", "pt", "?o"), {t("?w", "pt", "?o"), t("?v", "assign", "?w")}));
    rules.push_back(rule(t("?v", "pt", "?o"),
                         {t("?w", "pt", "?p"), q("?v", "load", "?w", "?f"), q("?p", "hpt", "?o", "?f")}));
    // A store x.f = y makes every object of y reachable from every object of x through f; the
    // join goes through sv (y, p, f): "y is stored into field f of p".
    rules.push_back(rule(q("?y", "sv", "?p", "?f"), {t("?x", "pt", "?p"), q("?x", "store", "?y", "?f")}));
    rules.push_back(rule(q("?p", "hpt", "?o", "?f"), {t("?y", "pt", "?o"), q("?y", "sv", "?p", "?f")}));
  }
  return rules;
}

double cpu_seconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: korvan_datalog_bench <tc|sg|pt> <facts.tsv> <threads>\n");
    return 2;
  }
  const std::string name = argv[1];
  const int threads = std::stoi(argv[3]);
  std::vector<std::array<std::string, 4>> facts;
  {
    std::ifstream in(argv[2]);
    std::string line;
    while (std::getline(in, line)) {
      std::array<std::string, 4> f;
      size_t start = 0;
      for (int i = 0; i < 4; ++i) {
        const size_t tab = i < 3 ? line.find('\t', start) : line.size();
        f[i] = line.substr(start, tab - start);
        start = tab + 1;
      }
      facts.push_back(std::move(f));
    }
  }
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  tbb::task_arena arena(threads);
  arena.execute([&] {
    auto wall = Clock::now();
    double cpu = cpu_seconds();
    DatalogStore store;
    store.reserve_facts(facts.size());
    for (const auto& f : facts) (void)store.insert_fact(f[0], f[1], f[2], f[3]);
    const double fill_wall = std::chrono::duration<double>(Clock::now() - wall).count();
    const double fill_cpu = cpu_seconds() - cpu;
    const uint64_t input_facts = store.fact_count();

    wall = Clock::now();
    cpu = cpu_seconds();
    auto scheduled = datalog_schedule_program(program(name));
    const double schedule_wall = std::chrono::duration<double>(Clock::now() - wall).count();
    if (!scheduled) {
      std::fprintf(stderr, "%s\n", scheduled.error().message().c_str());
      std::exit(1);
    }
    const EvalOptions options = EvalOptions{}
                                    .with_max_join_steps(uint64_t{1} << 40)
                                    .with_max_stored_facts(uint64_t{1} << 31);
    DefaultGuardEvaluator guards;
    wall = Clock::now();
    cpu = cpu_seconds();
    auto outcome = datalog_run_seminaive(*scheduled, std::move(store), nullptr, guards, options);
    const double run_wall = std::chrono::duration<double>(Clock::now() - wall).count();
    const double run_cpu = cpu_seconds() - cpu;
    if (!outcome) {
      std::fprintf(stderr, "%s\n", outcome.error().message().c_str());
      std::exit(1);
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "{\"fill_wall\": %.4f, \"fill_cpu\": %.4f, \"schedule_wall\": %.6f, \"run_wall\": %.4f, "
        "\"run_cpu\": %.4f, \"input_facts\": %lu, \"facts\": %lu, \"join_steps\": %lu, "
        "\"peak_kb\": %ld}\n",
        fill_wall, fill_cpu, schedule_wall, run_wall, run_cpu,
        static_cast<unsigned long>(input_facts),
        static_cast<unsigned long>(outcome->store().fact_count()),
        static_cast<unsigned long>(outcome->usage().join_steps), usage.ru_maxrss);
  });
  return 0;
}
