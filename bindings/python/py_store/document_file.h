// Reading a document file whole, as the load methods take one by `path`.
//
// The file is opened read-only and its text is used as a path and nothing else (no shell, no
// expansion). A path holding a NUL byte is refused before anything is opened: the system would
// cut it there and read another file than the one named. Reading stops early when a line
// reaches `line_character_limit` characters, the length from which the document's reader would
// refuse it anyway, so an endless single-line source such as /dev/zero ends with that refusal
// instead of filling memory.
//
//   auto text = read_document_file("data.ttl", rdf::kLineCharacterLimit);
//   if (!text && text.error().kind == DocumentReadFailure::Kind::kLineTooLong) ...
#ifndef KORVAN_BINDINGS_PYTHON_PY_STORE_DOCUMENT_FILE_H_
#define KORVAN_BINDINGS_PYTHON_PY_STORE_DOCUMENT_FILE_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace korvan::py {

struct DocumentReadFailure {
  enum class Kind {
    kNulInPath,    // the path holds a NUL byte
    kSystem,       // the system refused to open or read: `system_error` says why
    kLineTooLong,  // line number `line` reached the character limit
  } kind;
  std::string system_error;
  uint64_t line = 0;
};

// The whole file at `path`; with a limit, the first line (lines end at LF, CR or CRLF) that
// reaches `line_character_limit` characters ends the read with kLineTooLong. Runs detached.
[[nodiscard]] std::expected<std::string, DocumentReadFailure> read_document_file(
    const std::string& path, std::optional<uint64_t> line_character_limit);

}  // namespace korvan::py

#endif  // KORVAN_BINDINGS_PYTHON_PY_STORE_DOCUMENT_FILE_H_
