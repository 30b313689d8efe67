#include "rdf-core/query/governor.h"

#include <limits>

namespace korvan::rdf_core {
namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > kMax - b ? kMax : a + b; }

}  // namespace

uint8_t governor_stop_rank(const GovernorStop& stop) {
  static constexpr uint8_t kAdmissionRank[kGovernorDimensions] = {3, 4, 2, 5, 6, 7, 8, 9};
  static constexpr uint8_t kExhaustedRank[kGovernorDimensions] = {11, 12, 10, 13,
                                                                  14, 15, 16, 17};
  switch (stop.family) {
    case GovernorStop::kInterrupted:
      return stop.kind == kProbeCancelled ? 0 : 1;
    case GovernorStop::kAdmission:
      return stop.kind < kGovernorDimensions ? kAdmissionRank[stop.kind] : 255;
    case GovernorStop::kExhausted:
      return stop.kind < kGovernorDimensions ? kExhaustedRank[stop.kind] : 255;
    default:
      return 255;
  }
}

GovernorStop GovernorState::first_stop() const {
  if (!has_first_.load(std::memory_order_acquire)) return GovernorStop::none();
  std::lock_guard<std::mutex> lock(first_mutex_);
  return first_;
}

GovernorStop GovernorState::record_first(const GovernorStop& stop) {
  {
    std::lock_guard<std::mutex> lock(first_mutex_);
    if (!has_first_.load(std::memory_order_relaxed) && !stop.is_none()) {
      first_ = stop;
      has_first_.store(true, std::memory_order_release);
    }
  }
  if (!stop.is_none()) stopped_.store(true, std::memory_order_release);
  return first_stop();
}

uint64_t GovernorState::add_consumed(uint8_t dimension, uint64_t amount) {
  std::atomic<uint64_t>& counter = consumed_[dimension];
  uint64_t old = counter.load(std::memory_order_relaxed);
  uint64_t next;
  do {
    next = saturating_add(old, amount);
  } while (!counter.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return next;
}

void GovernorState::raise_peak(uint8_t dimension, uint64_t reading) {
  std::atomic<uint64_t>& peak = peaks_[dimension];
  uint64_t old = peak.load(std::memory_order_relaxed);
  while (old < reading && !peak.compare_exchange_weak(old, reading, std::memory_order_relaxed)) {
  }
}

uint64_t GovernorState::take_pending(uint64_t extra) {
  return saturating_add(pending_.exchange(0, std::memory_order_relaxed), extra);
}

void GovernorState::add_pending(uint64_t amount) {
  if (amount == 0) return;
  uint64_t old = pending_.load(std::memory_order_relaxed);
  while (!pending_.compare_exchange_weak(old, saturating_add(old, amount),
                                         std::memory_order_relaxed)) {
  }
}

uint8_t GovernorState::ask_probe(uint8_t kind, uint64_t extra) {
  if (!probe) return kProbeContinue;
  uint64_t steps = take_pending(extra);
  if (steps == 0) steps = 1;
  const uint8_t answer = probe(steps, kind);
  if (answer != kProbeContinue) record_first({GovernorStop::kInterrupted, answer, 0, 0});
  return answer;
}

GovernorStop governor_charge(GovernorState& g, uint8_t dimension, uint64_t amount) {
  if (GovernorStop held = g.first_stop(); !held.is_none()) return held;
  const uint64_t now = g.add_consumed(dimension, amount);
  const uint64_t before = now == kMax ? kMax - amount : now - amount;
  if (now > g.limits[dimension]) {
    return governor_merge_stop(
        g, {GovernorStop::kExhausted, dimension, g.limits[dimension], now});
  }
  if (dimension == kDimFuel && g.probe) {
    if (before / kProbeFuelPeriod != now / kProbeFuelPeriod) {
      if (g.ask_probe(0, amount) == kProbeContinue) return GovernorStop::none();
      return g.first_stop();
    }
    g.add_pending(amount);
  }
  return GovernorStop::none();
}

GovernorStop governor_merge_stop(GovernorState& g, const GovernorStop& candidate) {
  GovernorStop kept = candidate;
  if (g.probe) {
    uint64_t steps = g.take_pending();
    if (steps == 0) steps = 1;
    const uint8_t answer = g.probe(steps, 0);
    if (answer != kProbeContinue) {
      const GovernorStop probed{GovernorStop::kInterrupted, answer, 0, 0};
      const bool ranked = candidate.family <= GovernorStop::kAdmission;
      kept = ranked && governor_stop_rank(candidate) < governor_stop_rank(probed) ? candidate
                                                                                  : probed;
    }
  }
  if (kept.is_none()) return g.first_stop();
  return g.record_first(kept);
}

uint8_t governor_poll(GovernorState& g) { return g.ask_probe(0); }

GovernorStop governor_observe_peak(GovernorState& g, uint8_t dimension, uint64_t reading) {
  if (GovernorStop held = g.first_stop(); !held.is_none()) return held;
  g.raise_peak(dimension, reading);
  if (reading > g.limits[dimension]) {
    return governor_merge_stop(
        g, {GovernorStop::kExhausted, dimension, g.limits[dimension], reading});
  }
  return GovernorStop::none();
}

BatchChargeOutcome governor_charge_batch(GovernorState& g, std::span<const BatchChargeItem> items) {
  BatchChargeOutcome out;
  for (uint64_t i = 0; i < items.size(); ++i) {
    const uint64_t reading = g.add_consumed(kDimFuel, items[i].amount);
    if (reading > g.limits[kDimFuel]) {
      GovernorStop stop = governor_merge_stop(
          g, {GovernorStop::kExhausted, kDimFuel, g.limits[kDimFuel], reading});
      if (!stop.is_none()) {
        out.item = i;
        out.stop = stop;
        return out;
      }
    }
    out.rows_before = saturating_add(out.rows_before, items[i].rows);
  }
  out.item = items.size();
  return out;
}

}  // namespace korvan::rdf_core
