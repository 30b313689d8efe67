#include "sparql-eval/plan/plan_memory.h"

#include <utility>

namespace korvan::sparql_eval {

std::unique_ptr<PlanMemoryReservation> plan_memory_reserve(
    std::shared_ptr<PlanMemoryAccounting> accounting, uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(accounting->mutex_);
    accounting->totals_.live_plans += 1;
    accounting->totals_.live_bytes += bytes;
  }
  return std::make_unique<PlanMemoryReservation>(std::move(accounting), bytes);
}

void plan_memory_mark_cached(PlanMemoryReservation& reservation) {
  if (reservation.cached_.exchange(true, std::memory_order_acq_rel)) return;
  PlanMemoryAccounting& a = *reservation.accounting_;
  std::lock_guard<std::mutex> lock(a.mutex_);
  a.totals_.cached_plans += 1;
  a.totals_.cached_bytes += reservation.bytes_;
}

void plan_memory_unmark_cached(PlanMemoryReservation& reservation) {
  if (!reservation.cached_.exchange(false, std::memory_order_acq_rel)) return;
  PlanMemoryAccounting& a = *reservation.accounting_;
  std::lock_guard<std::mutex> lock(a.mutex_);
  a.totals_.cached_plans -= 1;
  a.totals_.cached_bytes -= reservation.bytes_;
}

PlanMemoryReservation::~PlanMemoryReservation() {
  std::lock_guard<std::mutex> lock(accounting_->mutex_);
  accounting_->totals_.live_plans -= 1;
  accounting_->totals_.live_bytes -= bytes_;
  if (cached_.load(std::memory_order_acquire)) {
    accounting_->totals_.cached_plans -= 1;
    accounting_->totals_.cached_bytes -= bytes_;
  }
}

std::shared_ptr<PlanMemoryAccounting> thread_plan_accounting() {
  thread_local std::shared_ptr<PlanMemoryAccounting> accounting =
      std::make_shared<PlanMemoryAccounting>();
  return accounting;
}

}  // namespace korvan::sparql_eval
