#include "rdf-core/query/stop_watch.h"

namespace korvan::rdf_core {

namespace {

std::chrono::steady_clock::time_point epoch() {
  static const std::chrono::steady_clock::time_point instant = std::chrono::steady_clock::now();
  return instant;
}

}  // namespace

double stop_watch_now_ms() {
  const auto start = epoch();
  const auto now = std::chrono::steady_clock::now();
  if (now < start) return 0.0;
  return std::chrono::duration<double, std::milli>(now - start).count();
}

StopWatch::StopWatch(std::shared_ptr<const CancellationToken> cancel,
                     std::optional<uint64_t> deadline_ms, SignalPoll poll_signals, Clock clock)
    : cancel_(std::move(cancel)), poll_signals_(std::move(poll_signals)), clock_(std::move(clock)) {
  if (deadline_ms) {
    window_start_ = stop_watch_now_ms();
    window_end_ = *window_start_ + static_cast<double>(*deadline_ms);
  }
}

uint8_t StopWatch::latch(uint8_t verdict) {
  uint8_t expected = kUnset;
  // The first verdict latched wins; concurrent checks agree on it.
  if (!latched_.compare_exchange_strong(expected, verdict, std::memory_order_acq_rel)) {
    return expected;
  }
  return verdict;
}

uint8_t StopWatch::check() {
  if (const uint8_t v = latched_.load(std::memory_order_acquire); v != kUnset) return v;
  if (interrupted_.load(std::memory_order_acquire)) return latch(kProbeCancelled);
  if (cancel_ != nullptr && cancel_->cancelled()) return latch(kProbeCancelled);
  if (poll_signals_) {
    bool poll = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      const auto now = clock_();
      if (!checked_at_ || now < *checked_at_ || now - *checked_at_ >= kSignalPollInterval) {
        checked_at_ = now;
        poll = true;
      }
    }
    // The lock is not held while the signal handlers run.
    if (poll && poll_signals_()) {
      interrupted_.store(true, std::memory_order_release);
      return latch(kProbeCancelled);
    }
  }
  if (!window_end_) return kProbeContinue;
  if (exceeded_.load(std::memory_order_acquire)) return latch(kProbeDeadline);
  const double now = stop_watch_now_ms();
  if (now >= *window_end_ || now < *window_start_) {
    exceeded_.store(true, std::memory_order_release);
    return latch(kProbeDeadline);
  }
  return kProbeContinue;
}

}  // namespace korvan::rdf_core
