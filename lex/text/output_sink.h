// Buffered output for serializers: many small pieces in, few large writes out.
//
// A `BufferedSink` gathers the pieces a serializer produces in one buffer and hands them to its
// writer (for instance a Python file-like object) in large blocks; an in-memory sink, made
// without a writer, simply keeps everything in its buffer. The first failure of the writer is set
// aside as the pending error and every later piece is ignored, so a serializer's many small
// writes need no error handling: it asks once, when it finishes.
//
//   korvan::lex::BufferedSink sink(write_to_file, 64 * 1024);
//   sink.write("<http://example.org/a> ");
//   sink.put('.');
//   std::expected<uint64_t, OutputWriteError> done = sink.finish();  // flushes, bytes written
#ifndef KORVAN_LEX_TEXT_OUTPUT_SINK_H_
#define KORVAN_LEX_TEXT_OUTPUT_SINK_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace korvan::lex {

// A failure reported by a sink's writer. A writer that carries a richer failure (a live Python
// exception) keeps it itself and reports its message here.
struct OutputWriteError {
  std::string message;
  bool operator==(const OutputWriteError&) const = default;
};

// Writes all of the given bytes, or fails.
using OutputWriteAll = std::function<std::expected<void, OutputWriteError>(std::string_view)>;

class BufferedSink {
 public:
  // An in-memory sink: every piece is kept in the buffer, which is the result.
  BufferedSink() = default;
  // A sink that hands its bytes to `writer` once `threshold` bytes are gathered.
  BufferedSink(OutputWriteAll writer, size_t threshold)
      : writer_(std::move(writer)), threshold_(threshold) {}

  BufferedSink(const BufferedSink&) = delete;
  BufferedSink& operator=(const BufferedSink&) = delete;

  // Gathers a piece: one bounds check and one copy while it fits below the threshold.
  void write(std::string_view piece) {
    if (buffer_.size() + piece.size() < threshold_) {
      buffer_.append(piece);
    } else {
      buffered_sink_write(piece);
    }
  }
  void put(char c) { write(std::string_view(&c, 1)); }

  // The slow path of `write`: flushes the buffer and writes or buffers `bytes`.
  void buffered_sink_write(std::string_view bytes);

  // Hands the buffered bytes to the writer (nothing for an in-memory sink).
  void flush();

  // Flushes, then reports the first failure or the number of bytes handed to the writer.
  [[nodiscard]] std::expected<uint64_t, OutputWriteError> finish();

  const std::optional<OutputWriteError>& pending_error() const { return pending_error_; }
  // Bytes handed to the writer so far, saturating at the largest 64-bit value.
  uint64_t written() const { return written_; }
  bool has_writer() const { return static_cast<bool>(writer_); }

  // The bytes not yet handed to a writer: the whole result of an in-memory sink.
  const std::string& buffer() const { return buffer_; }
  std::string take_buffer() { return std::move(buffer_); }

 private:
  void hand_over(std::string_view bytes);

  std::string buffer_;
  std::optional<OutputWriteError> pending_error_;
  OutputWriteAll writer_;
  size_t threshold_ = std::numeric_limits<size_t>::max();
  uint64_t written_ = 0;
};

}  // namespace korvan::lex

#endif  // KORVAN_LEX_TEXT_OUTPUT_SINK_H_
