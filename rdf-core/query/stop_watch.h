// The stop watch of a governed call: whether the call should go on, asked by the governor
// between units of work from whatever thread evaluates.
//
// It answers from a cancellation token that any thread may set, from a deadline window, and
// from a signal poll supplied by the caller (the Python surface runs the interpreter's pending
// signal handlers there, at most once every 20 milliseconds). "cancelled" and "deadline
// exceeded" are final once answered; "continue" is never kept.
//
//   auto token = std::make_shared<CancellationToken>();
//   StopWatch watch(token, /*deadline_ms=*/250, poll_signals);
//   governor.probe = [&watch](uint64_t, uint8_t) { return watch.check(); };
//   token->cancel();  // from another thread: the next check answers kProbeCancelled
#ifndef KORVAN_RDF_CORE_QUERY_STOP_WATCH_H_
#define KORVAN_RDF_CORE_QUERY_STOP_WATCH_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "rdf-core/query/governor.h"

namespace korvan::rdf_core {

// A flag any thread may set; setting it cannot be undone.
class CancellationToken {
 public:
  void cancel() { cancelled_.store(true, std::memory_order_release); }
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};

// Signal polls are at least this far apart.
inline constexpr std::chrono::milliseconds kSignalPollInterval{20};

// Milliseconds since the process-wide epoch (one monotonic instant, taken on first use).
double stop_watch_now_ms();

class StopWatch {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Runs pending signal handlers; true when one of them raised (the caller keeps what it raised).
  using SignalPoll = std::function<bool()>;

  // `deadline_ms`: the window [now, now + deadline_ms) in epoch milliseconds; none: no deadline.
  StopWatch(std::shared_ptr<const CancellationToken> cancel, std::optional<uint64_t> deadline_ms,
            SignalPoll poll_signals, Clock clock = std::chrono::steady_clock::now);

  // kProbeCancelled, kProbeDeadline or kProbeContinue.
  uint8_t check();

  bool interrupted() const { return interrupted_.load(std::memory_order_acquire); }

 private:
  uint8_t latch(uint8_t verdict);

  static constexpr uint8_t kUnset = 255;
  std::atomic<uint8_t> latched_{kUnset};
  std::shared_ptr<const CancellationToken> cancel_;
  std::optional<double> window_start_;
  std::optional<double> window_end_;
  std::atomic<bool> exceeded_{false};
  std::atomic<bool> interrupted_{false};
  SignalPoll poll_signals_;
  Clock clock_;
  std::mutex lock_;  // guards checked_at_
  std::optional<std::chrono::steady_clock::time_point> checked_at_;
};

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_QUERY_STOP_WATCH_H_
