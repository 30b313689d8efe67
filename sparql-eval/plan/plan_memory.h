// Plan-memory accounting: a shared tally of how many prepared plans (and other retained planning
// state) are alive, how many bytes they are estimated to hold, and how many of them a cache
// currently keeps. Each holder takes a reservation of its bytes; the reservation gives them back
// when it is dropped.
//
//   auto accounting = std::make_shared<PlanMemoryAccounting>();
//   std::unique_ptr<PlanMemoryReservation> r = plan_memory_reserve(accounting, 120);
//   plan_memory_mark_cached(*r);        // cached plans 1, cached bytes 120
//   r.reset();                          // everything back to 0
//
// Every thread also has an accounting of its own (`thread_plan_accounting`), which per-thread
// planning state such as the variable-name interner charges.
#ifndef KORVAN_SPARQL_EVAL_PLAN_PLAN_MEMORY_H_
#define KORVAN_SPARQL_EVAL_PLAN_PLAN_MEMORY_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace korvan::sparql_eval {

class PlanMemoryReservation;

struct PlanMemoryTotals {
  unsigned __int128 live_plans = 0;
  unsigned __int128 live_bytes = 0;
  unsigned __int128 cached_plans = 0;
  unsigned __int128 cached_bytes = 0;
};

class PlanMemoryAccounting {
 public:
  PlanMemoryTotals totals() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return totals_;
  }

 private:
  friend class PlanMemoryReservation;
  friend std::unique_ptr<PlanMemoryReservation> plan_memory_reserve(
      std::shared_ptr<PlanMemoryAccounting> accounting, uint64_t bytes);
  friend void plan_memory_mark_cached(PlanMemoryReservation& reservation);
  friend void plan_memory_unmark_cached(PlanMemoryReservation& reservation);

  mutable std::mutex mutex_;
  PlanMemoryTotals totals_;
};

// The bytes of one holder charged to an accounting; released (`plan_memory_release`) when
// destroyed.
class PlanMemoryReservation {
 public:
  PlanMemoryReservation(std::shared_ptr<PlanMemoryAccounting> accounting, uint64_t bytes)
      : accounting_(std::move(accounting)), bytes_(bytes) {}
  PlanMemoryReservation(const PlanMemoryReservation&) = delete;
  PlanMemoryReservation& operator=(const PlanMemoryReservation&) = delete;
  ~PlanMemoryReservation();

  uint64_t bytes() const { return bytes_; }
  bool cached() const { return cached_.load(std::memory_order_acquire); }

 private:
  friend void plan_memory_mark_cached(PlanMemoryReservation& reservation);
  friend void plan_memory_unmark_cached(PlanMemoryReservation& reservation);

  std::shared_ptr<PlanMemoryAccounting> accounting_;
  uint64_t bytes_;
  std::atomic<bool> cached_{false};
};

// Counts one more live holder of `bytes` (`plan_memory_reserve`).
std::unique_ptr<PlanMemoryReservation> plan_memory_reserve(
    std::shared_ptr<PlanMemoryAccounting> accounting, uint64_t bytes);

// Counts the reservation as cached (`plan_memory_mark_cached`); marking twice counts once.
void plan_memory_mark_cached(PlanMemoryReservation& reservation);

// Stops counting it as cached (`plan_memory_unmark_cached`); a no-op when it is not.
void plan_memory_unmark_cached(PlanMemoryReservation& reservation);

// The calling thread's own accounting, created on first use (`thread_plan_accounting`).
std::shared_ptr<PlanMemoryAccounting> thread_plan_accounting();

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_PLAN_PLAN_MEMORY_H_
