// The governor of a query run: the limits, running counters and peak readings of eight
// dimensions, the first stop recorded, and the interrupt probe of a governed call.
//
// One `GovernorState` is shared (by reference count) between every evaluation context of one
// governed call, worker copies included; all its counters are atomic, and the first stop any
// thread records wins. A stop is never an error: it is recorded once, every later charge or
// poll sees it, and the evaluation winds down with the rows it has.
//
//   auto g = std::make_shared<GovernorState>();
//   g->limits[kDimFuel] = 1000;
//   GovernorStop s = governor_charge(*g, kDimFuel, 1);    // family 255 while within the limit
//   if (!s.is_none()) ... // the run stops
//
// Dimensions, in order: fuel, answer-rows, intermediate-cells, scratch-bytes, remote-requests,
// udf-depth, pages, bytes. A limit of 2^64 - 1 means no limit.
#ifndef KORVAN_RDF_CORE_QUERY_GOVERNOR_H_
#define KORVAN_RDF_CORE_QUERY_GOVERNOR_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

namespace korvan::rdf_core {

inline constexpr uint8_t kDimFuel = 0;
inline constexpr uint8_t kDimAnswerRows = 1;
inline constexpr uint8_t kDimIntermediateCells = 2;
inline constexpr uint8_t kDimScratchBytes = 3;
inline constexpr uint8_t kDimRemoteRequests = 4;
inline constexpr uint8_t kDimUdfDepth = 5;
inline constexpr uint8_t kDimPages = 6;
inline constexpr uint8_t kDimBytes = 7;
inline constexpr size_t kGovernorDimensions = 8;

inline constexpr uint64_t kNoLimit = ~uint64_t{0};

// What the interrupt probe answers.
inline constexpr uint8_t kProbeCancelled = 0;
inline constexpr uint8_t kProbeDeadline = 1;
inline constexpr uint8_t kProbeContinue = 2;

// How often, in fuel units, a governor with a fuel limit asks its probe.
inline constexpr uint64_t kProbeFuelPeriod = 4093;

// Why a run stopped: family 0 a limit was exhausted (kind = the dimension), 1 the call was
// interrupted (kind 0 cancelled, 1 deadline exceeded), 2 an admission was refused (kind = the
// dimension); family 255 is "no stop".
struct GovernorStop {
  static constexpr uint8_t kExhausted = 0;
  static constexpr uint8_t kInterrupted = 1;
  static constexpr uint8_t kAdmission = 2;
  static constexpr uint8_t kNone = 255;

  uint8_t family = kNone;
  uint8_t kind = 0;
  uint64_t limit = 0;
  uint64_t reading = 0;

  static constexpr GovernorStop none() { return {}; }
  constexpr bool is_none() const { return family == kNone; }
  friend constexpr bool operator==(const GovernorStop&, const GovernorStop&) = default;
};

// The severity rank of a stop (lower is more severe): interruptions first, then refused
// admissions, then exhausted limits; within a family intermediate-cells, fuel, answer-rows,
// scratch-bytes, remote-requests, udf-depth, pages, bytes. A family without a rank gives 255.
uint8_t governor_stop_rank(const GovernorStop& stop);

// Called with the steps since its last call (at least 1) and a poll-site kind; answers
// `kProbeCancelled`, `kProbeDeadline` or `kProbeContinue`.
using InterruptProbe = std::function<uint8_t(uint64_t steps, uint8_t kind)>;

class GovernorState {
 public:
  GovernorState() {
    limits.fill(kNoLimit);
    for (auto& c : consumed_) c.store(0, std::memory_order_relaxed);
    for (auto& p : peaks_) p.store(0, std::memory_order_relaxed);
  }
  GovernorState(const GovernorState&) = delete;
  GovernorState& operator=(const GovernorState&) = delete;

  // Set before the run starts, read-only afterwards.
  std::array<uint64_t, kGovernorDimensions> limits;
  InterruptProbe probe;
  // Whether the governor keeps accounts ("metering"); a governor that does not only reports the
  // stop it already holds.
  bool metering = true;

  bool has_limit(uint8_t dimension) const { return limits[dimension] != kNoLimit; }
  uint64_t consumed(uint8_t dimension) const {
    return consumed_[dimension].load(std::memory_order_relaxed);
  }
  uint64_t peak(uint8_t dimension) const { return peaks_[dimension].load(std::memory_order_relaxed); }
  bool stopped() const { return stopped_.load(std::memory_order_acquire); }

  // The first stop recorded, or family 255.
  GovernorStop first_stop() const;
  // Records `stop` when no stop is recorded yet, marks the governor stopped, and answers the
  // stop held afterwards.
  GovernorStop record_first(const GovernorStop& stop);

  // Saturating atomic addition to a counter; answers the value after the addition.
  uint64_t add_consumed(uint8_t dimension, uint64_t amount);
  // Atomic maximum of a peak.
  void raise_peak(uint8_t dimension, uint64_t reading);
  // Takes the pending step count (set to 0) and adds `extra`, saturating.
  uint64_t take_pending(uint64_t extra = 0);
  void add_pending(uint64_t amount);

  // Calls the probe with the pending steps plus `extra` (at least 1); a stopping answer is
  // recorded as the interruption stop. Answers the probe's answer (`kProbeContinue` without a
  // probe).
  uint8_t ask_probe(uint8_t kind, uint64_t extra = 0);

 private:
  std::array<std::atomic<uint64_t>, kGovernorDimensions> consumed_;
  std::array<std::atomic<uint64_t>, kGovernorDimensions> peaks_;
  std::atomic<uint64_t> pending_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> has_first_{false};
  mutable std::mutex first_mutex_;
  GovernorStop first_;
};

// Counts `amount` units of `dimension` (`governor_charge`): a recorded stop is answered at once
// (nothing is charged); a reading above the limit merges an exhaustion stop. For fuel with a
// probe, the probe is asked whenever the counter crosses a multiple of 4093.
GovernorStop governor_charge(GovernorState& g, uint8_t dimension, uint64_t amount);

// Records a candidate stop (`governor_merge_stop`): a stopping probe answer competes with it by
// severity; the first stop recorded wins. Answers the stop held afterwards.
GovernorStop governor_merge_stop(GovernorState& g, const GovernorStop& candidate);

// Asks the probe once (`governor_poll`): `kProbeContinue` without a probe.
uint8_t governor_poll(GovernorState& g);

// Records a momentary reading of a dimension (`governor_observe_peak`): a recorded stop is
// answered unchanged; otherwise the peak is raised and a reading above the limit merges an
// exhaustion stop.
GovernorStop governor_observe_peak(GovernorState& g, uint8_t dimension, uint64_t reading);

// One work item of a batch fuel charge.
struct BatchChargeItem {
  uint64_t amount = 0;
  uint64_t rows = 0;
};
struct BatchChargeOutcome {
  uint64_t item = 0;         // index of the item at which the stop was recorded
  uint64_t rows_before = 0;  // rows of the items before it
  GovernorStop stop;         // family 255 when the whole batch was charged
};

// Charges items in order to the fuel counter (`governor_charge_batch`); the item that trips
// stays charged.
BatchChargeOutcome governor_charge_batch(GovernorState& g, std::span<const BatchChargeItem> items);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_QUERY_GOVERNOR_H_
