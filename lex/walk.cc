#include "lex/walk.h"

#include <charconv>

#include "lex/escape/quote.h"
#include "lex/text/utf8.h"

namespace korvan::lex {
namespace {

void write_quoted_leaf(const DebugEvent& event, DebugWalkWriter& out) {
  debug_write_quoted(out, event.text);
}

void write_number_leaf(const DebugEvent& event, DebugWalkWriter& out) {
  char digits[20];
  auto end = std::to_chars(digits, digits + sizeof digits, event.number).ptr;
  out.write_str(std::string_view(digits, static_cast<size_t>(end - digits)));
}

}  // namespace

DebugEvent DebugEvent::quoted(std::string_view text) {
  return leaf(write_quoted_leaf, nullptr, text);
}

DebugEvent DebugEvent::unsigned_number(uint64_t value) {
  return leaf(write_number_leaf, nullptr, {}, value);
}

void DebugWalkWriter::write_str(std::string_view text) {
  while (!text.empty()) {
    size_t cut = text.find('\n');
    size_t len = cut == std::string_view::npos ? text.size() : cut + 1;
    if (at_line_start_) {
      for (uint64_t i = 0; i < indent_level_; ++i) out_.append("    ");
    }
    at_line_start_ = text[len - 1] == '\n';
    out_.append(text.substr(0, len));
    text.remove_prefix(len);
  }
}

void DebugWalkWriter::write_char(char32_t c) {
  std::string bytes;
  utf8_append(bytes, c);
  write_str(bytes);
}

void DebugWalkWriter::begin_element() {
  if (frames_.empty()) return;
  Frame& top = frames_.top();
  if (top.kind == FrameKind::Struct) return;
  if (top.kind == FrameKind::List) {
    if (alternate_) {
      if (top.count == 0) {
        write_str("\n");
        ++indent_level_;
      }
    } else if (top.count > 0) {
      write_str(", ");
    }
  } else if (alternate_) {
    if (top.count == 0) {
      write_str("(\n");
      ++indent_level_;
    }
  } else {
    write_str(top.count == 0 ? "(" : ", ");
  }
  ++top.count;
}

void DebugWalkWriter::close_frame(const Frame& frame) {
  bool list = frame.kind == FrameKind::List;
  if (frame.count == 0) {
    if (list) write_str("]");
    return;
  }
  if (alternate_) --indent_level_;
  switch (frame.kind) {
    case FrameKind::Struct:
      write_str(alternate_ ? "}" : " }");
      break;
    case FrameKind::UnnamedTuple:
      write_str(!alternate_ && frame.count == 1 ? ",)" : ")");
      break;
    case FrameKind::Tuple:
      write_str(")");
      break;
    case FrameKind::List:
      write_str("]");
      break;
  }
}

void DebugWalkWriter::value_end() {
  if (alternate_ && !frames_.empty()) write_str(",\n");
}

void DebugWalkWriter::apply(const DebugEvent& event) {
  using Kind = DebugEvent::Kind;
  switch (event.kind) {
    case Kind::OpenStruct:
      begin_element();
      write_str(event.text);
      frames_.push({0, FrameKind::Struct});
      return;
    case Kind::Field: {
      if (frames_.empty()) base::throw_internal_failure(kFieldInsideStructSentence);
      Frame& top = frames_.top();
      if (alternate_) {
        if (top.count == 0) {
          write_str(" {\n");
          ++indent_level_;
        }
      } else {
        write_str(top.count == 0 ? " { " : ", ");
      }
      ++top.count;
      write_str(event.text);
      write_str(": ");
      return;
    }
    case Kind::OpenTuple:
      begin_element();
      write_str(event.text);
      frames_.push({0, event.text.empty() ? FrameKind::UnnamedTuple : FrameKind::Tuple});
      return;
    case Kind::Raw:
      begin_element();
      write_str(event.text);
      value_end();
      return;
    case Kind::OpenList:
      begin_element();
      write_str("[");
      frames_.push({0, FrameKind::List});
      return;
    case Kind::Value:
      begin_element();
      event.write_leaf(event, *this);
      value_end();
      return;
    case Kind::CloseStruct:
    case Kind::CloseTuple:
    case Kind::CloseList: {
      std::optional<Frame> frame = frames_.pop();
      if (!frame) base::throw_internal_failure(kContainerClosesSentence);
      close_frame(*frame);
      value_end();
      return;
    }
    case Kind::Nested:
      break;
  }
  base::throw_internal_failure("a nested node is expanded before it is written");
}

void debug_write_quoted(DebugWalkWriter& out, std::string_view text) {
  std::string quoted;
  append_quoted_text(quoted, text);
  out.write_str(quoted);
}

}  // namespace korvan::lex
