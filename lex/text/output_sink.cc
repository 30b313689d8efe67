#include "lex/text/output_sink.h"

namespace korvan::lex {

void BufferedSink::hand_over(std::string_view bytes) {
  auto result = writer_(bytes);
  if (!result) {
    pending_error_ = std::move(result).error();
    // Every later piece now takes the slow path, which ignores it.
    threshold_ = 0;
    return;
  }
  if (__builtin_add_overflow(written_, static_cast<uint64_t>(bytes.size()), &written_)) {
    written_ = std::numeric_limits<uint64_t>::max();
  }
}

void BufferedSink::buffered_sink_write(std::string_view bytes) {
  if (pending_error_) return;
  if (!writer_) {
    buffer_.append(bytes);
    return;
  }
  if (!buffer_.empty()) {
    hand_over(buffer_);
    buffer_.clear();
    if (pending_error_) return;
  }
  if (bytes.size() < threshold_) {
    buffer_.append(bytes);
  } else {
    hand_over(bytes);
  }
}

void BufferedSink::flush() {
  if (pending_error_ || !writer_ || buffer_.empty()) return;
  hand_over(buffer_);
  buffer_.clear();
}

[[nodiscard]] std::expected<uint64_t, OutputWriteError> BufferedSink::finish() {
  flush();
  if (pending_error_) return std::unexpected(*pending_error_);
  return written_;
}

}  // namespace korvan::lex
