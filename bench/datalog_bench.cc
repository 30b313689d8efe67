// The native stage of bench_datalog.py: fills a Datalog store from a fact file, schedules one of
// the benchmark programs and runs it to its least model, on a given number of threads.
//
//   korvan_datalog_bench <program> <facts.tsv> <threads>
//   korvan_datalog_bench <program> <facts.tsv> profile
//
// Programs: tc (transitive closure), sg (same generation over mother and father), pt (Andersen
// points-to with the field in the graph position). Fact lines are "subject<TAB>predicate<TAB>
// object<TAB>graph" (graph empty for the default graph). Prints one JSON object: the wall and CPU
// seconds of the fill, of scheduling and of the evaluation, the input and final fact counts, the
// join steps and the peak resident kilobytes of the process.
//
// `profile` runs the evaluation on one thread through the round steps themselves, timing every
// job's firing, the fold of the job outputs and the commit of each round. It prints the sums and
// the bound they put on the all-cores time: a round's jobs run side by side but one rule's
// firing is never divided, so a round takes at least its longest firing, and the fold and the
// commit are counted as if serial (their sorts and sharded folds do run on the pool). On a
// machine shared with other work this shows what the cores could give where the measured
// speed-up cannot.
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

#include "datalog/round.h"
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
    rules.push_back(rule(t("?v", "pt", "?o"), {t("?w", "pt", "?p"), q("?v", "load", "?w", "?f"),
                                               q("?p", "hpt", "?o", "?f")}));
    // A store x.f = y makes every object of y reachable from every object of x through f; the
    // join goes through sv (y, p, f): "y is stored into field f of p".
    rules.push_back(
        rule(q("?y", "sv", "?p", "?f"), {t("?x", "pt", "?p"), q("?x", "store", "?y", "?f")}));
    rules.push_back(
        rule(q("?p", "hpt", "?o", "?f"), {t("?y", "pt", "?o"), q("?y", "sv", "?p", "?f")}));
  }
  return rules;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The driver's rounds, one thread, with every step timed (see the file comment).
void profile(const ScheduledProgram& program, DatalogStore store, const EvalOptions& options,
             double fill) {
  const std::vector<FiringPlan> firing = datalog_build_firing_plans(program);
  EvalState state = datalog_eval_state_new(std::move(store), options);
  state.store.refresh_name_order();
  std::vector<LevelCounts> counts(program.rules.size());
  DefaultGuardEvaluator guards;
  double fire_sum = 0, fire_longest = 0, fold = 0, commit = 0, sum_over_cores = 0;
  uint64_t rounds = 0;
  const double cores = 8;
  for (const std::vector<uint64_t>& stratum : program.strata) {
    bool first = true;
    uint64_t lo = 0, hi = state.store.fact_count();
    while (true) {
      std::vector<RoundJob> jobs;
      for (const uint64_t r : stratum) {
        if (!first && program.plans[r].positive.empty()) continue;
        jobs.push_back(
            RoundJob{&program.rules[r], &program.plans[r], &firing[r], r, lo, hi, &counts[r]});
      }
      if (jobs.empty()) break;
      ++rounds;
      const RoundContext context{&state, {}};
      const uint64_t budget = datalog_round_budget(state.join_step_limit, state.join_steps);
      std::vector<RoundOutput> outputs;
      double round_sum = 0, round_longest = 0;
      for (const RoundJob& job : jobs) {
        const auto start = Clock::now();
        auto output = datalog_fire_rule(job, context, budget, guards);
        const double t = seconds_since(start);
        if (!output) {
          std::fprintf(stderr, "%s\n", output.error().message().c_str());
          std::exit(1);
        }
        outputs.push_back(std::move(*output));
        round_sum += t;
        round_longest = std::max(round_longest, t);
      }
      fire_sum += round_sum;
      fire_longest += round_longest;
      sum_over_cores += std::max(round_longest, round_sum / cores);
      auto start = Clock::now();
      RoundOutput accumulator;
      for (RoundOutput& output : outputs)
        merge_job_output(accumulator, std::move(output), state.store);
      fold += seconds_since(start);
      if (!accumulator.has_candidates()) break;
      lo = state.store.fact_count();
      start = Clock::now();
      if (auto ok = commit_round(state, std::move(accumulator)); !ok) {
        std::fprintf(stderr, "%s\n", ok.error().message().c_str());
        std::exit(1);
      }
      commit += seconds_since(start);
      hi = state.store.fact_count();
      first = false;
    }
  }
  const auto start = Clock::now();
  const EvalOutcome outcome = datalog_eval_finish(std::move(state));
  const double finish = seconds_since(start);
  const double total = fill + fire_sum + fold + commit + finish;
  const double bound = fill + sum_over_cores + fold + commit + finish;
  std::printf(
      "{\"rounds\": %lu, \"fill\": %.3f, \"fire_sum\": %.3f, \"fire_longest\": %.3f, "
      "\"fold\": %.3f, \"commit\": %.3f, \"finish\": %.3f, \"total\": %.3f, "
      "\"bound_8\": %.3f, \"speedup_bound_8\": %.2f, \"facts\": %lu}\n",
      static_cast<unsigned long>(rounds), fill, fire_sum, fire_longest, fold, commit, finish, total,
      bound, total / bound, static_cast<unsigned long>(outcome.store().fact_count()));
}

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: korvan_datalog_bench <tc|sg|pt> <facts.tsv> <threads|profile>\n");
    return 2;
  }
  const std::string name = argv[1];
  const bool profiling = std::string(argv[3]) == "profile";
  const int threads = profiling ? 1 : std::stoi(argv[3]);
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
    if (profiling) {
      profile(*scheduled, std::move(store), options, fill_wall);
      return;
    }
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
