#include "bindings/python/py_store/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "lex/text/byte_scan.h"

namespace korvan::py {
namespace {

bool starts_character(char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }

// Follows the lines of a text read piece by piece and tells when one reaches the limit. A line
// cannot have more characters than bytes, so nothing is looked at before the text has `limit`
// bytes; after that, line ends are found with the vectorised scan and characters are counted
// only in lines that have `limit` bytes.
class LineLengthGuard {
 public:
  explicit LineLengthGuard(uint64_t limit) : limit_(limit) {}

  // Takes the text read so far (its earlier bytes unchanged since the last call): true when a
  // line has reached the limit; line() is then its number.
  bool reached(std::string_view text) {
    if (text.size() < limit_) return false;
    while (scanned_ < text.size()) {
      const std::optional<size_t> found =
          lex::scan_find_byte_pair(text.substr(scanned_), '\r', '\n');
      const size_t end = found ? scanned_ + *found : text.size();
      if (end - line_start_ >= limit_) {
        for (; counted_ < end; ++counted_) characters_ += starts_character(text[counted_]);
        if (characters_ >= limit_) return true;
      }
      if (!found) {
        scanned_ = end;
        break;
      }
      // A CR directly followed by LF ends one line.
      if (!(text[end] == '\n' && end > 0 && text[end - 1] == '\r')) ++line_;
      line_start_ = counted_ = scanned_ = end + 1;
      characters_ = 0;
    }
    return false;
  }

  uint64_t line() const { return line_; }

 private:
  uint64_t limit_;
  uint64_t line_ = 1;
  size_t line_start_ = 0;
  size_t scanned_ = 0;
  size_t counted_ = 0;
  uint64_t characters_ = 0;
};

DocumentReadFailure system_failure(int error) {
  return DocumentReadFailure{DocumentReadFailure::Kind::kSystem, std::strerror(error)};
}

}  // namespace

[[nodiscard]] std::expected<std::string, DocumentReadFailure> read_document_file(
    const std::string& path, std::optional<uint64_t> line_character_limit) {
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(DocumentReadFailure{DocumentReadFailure::Kind::kNulInPath, {}});
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_failure(errno));
  // Read straight into the result, sized by the file's length when it has one; a file that
  // is longer than it said (or has no length) is read on until its end.
  std::string bytes;
  struct stat info;
  size_t size_hint = 65536;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    size_hint = static_cast<size_t>(info.st_size) + 1;  // + 1: the end is seen without growing
  }
  bytes.resize(size_hint);
  std::optional<LineLengthGuard> guard;
  if (line_character_limit) guard.emplace(*line_character_limit);
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return std::unexpected(system_failure(error));
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
    if (guard && guard->reached(std::string_view(bytes.data(), used))) {
      ::close(fd);
      return std::unexpected(
          DocumentReadFailure{DocumentReadFailure::Kind::kLineTooLong, {}, guard->line()});
    }
  }
  bytes.resize(used);
  ::close(fd);
  return bytes;
}

}  // namespace korvan::py
