#include "lex/text/output_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan::lex {
namespace {

struct Recorder {
  std::vector<std::string> calls;
  int fail_on_call = -1;
  OutputWriteAll writer() {
    return [this](std::string_view bytes) -> std::expected<void, OutputWriteError> {
      if (static_cast<int>(calls.size()) == fail_on_call) {
        calls.emplace_back("<failed>");
        return std::unexpected(OutputWriteError{"disk full"});
      }
      calls.emplace_back(bytes);
      return {};
    };
  }
};

TEST(BufferedSinkTest, GathersUntilTheThreshold) {
  Recorder r;
  BufferedSink sink(r.writer(), 8);
  sink.write("abc");
  sink.write("def");
  EXPECT_TRUE(r.calls.empty());
  sink.write("ghi");
  EXPECT_EQ(r.calls, (std::vector<std::string>{"abcdef"}));
  EXPECT_EQ(sink.buffer(), "ghi");
  // A piece as large as the threshold goes straight to the writer, after the buffered bytes.
  sink.write("0123456789");
  EXPECT_EQ(r.calls, (std::vector<std::string>{"abcdef", "ghi", "0123456789"}));
  sink.put('!');
  EXPECT_EQ(sink.finish(), 20u);
  EXPECT_EQ(r.calls.back(), "!");
}

TEST(BufferedSinkTest, FirstFailureStaysPending) {
  Recorder r;
  r.fail_on_call = 0;
  BufferedSink sink(r.writer(), 4);
  sink.write("ab");
  sink.write("cdef");  // flushing "ab" fails; "cdef" is dropped
  sink.write("more than the threshold");
  sink.write("x");
  EXPECT_EQ(r.calls, (std::vector<std::string>{"<failed>"}));
  EXPECT_TRUE(sink.buffer().empty());
  EXPECT_EQ(sink.finish(), std::unexpected(OutputWriteError{"disk full"}));
  EXPECT_EQ(sink.written(), 0u);
}

TEST(BufferedSinkTest, InMemoryKeepsEverythingInOrder) {
  BufferedSink sink;
  std::string want;
  for (int i = 0; i < 1000; ++i) {
    std::string piece(static_cast<size_t>(i % 17), static_cast<char>('a' + i % 26));
    sink.write(piece);
    want += piece;
  }
  sink.buffered_sink_write("tail");
  want += "tail";
  EXPECT_EQ(sink.finish(), 0u);
  EXPECT_EQ(sink.take_buffer(), want);
}

}  // namespace
}  // namespace korvan::lex
