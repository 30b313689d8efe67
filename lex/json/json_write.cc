#include "lex/json/json_write.h"

#include "lex/json/json_escape.h"

namespace korvan::lex {
namespace {

void write_string(std::string& out, std::string_view s) {
  out.push_back('"');
  json_write_escaped_string(s, out);
  out.push_back('"');
}

void write_indent(std::string& out, const std::string& indent, size_t depth) {
  out.push_back('\n');
  for (size_t i = 0; i < depth; ++i) out += indent;
}

}  // namespace

void json_write_scalar(std::string& out, const JsonValue& value,
                       std::vector<JsonWriteFrame>& frames) {
  switch (value.kind()) {
    case JsonKind::Null:
      out += "null";
      return;
    case JsonKind::Bool:
      out += value.as_bool() ? "true" : "false";
      return;
    case JsonKind::Number:
      out += value.number_text();
      return;
    case JsonKind::String:
      write_string(out, value.as_string());
      return;
    case JsonKind::Array:
      if (value.as_array().empty()) {
        out += "[]";
      } else {
        out.push_back('[');
        frames.push_back(JsonWriteFrame{&value});
      }
      return;
    case JsonKind::Object:
      if (value.as_object().empty()) {
        out += "{}";
      } else {
        out.push_back('{');
        frames.push_back(JsonWriteFrame{&value});
      }
      return;
  }
}

void json_write_value(std::string& out, const JsonValue& value, const JsonWriteOptions& options) {
  std::vector<JsonWriteFrame> frames;
  json_write_scalar(out, value, frames);
  while (!frames.empty()) {
    JsonWriteFrame& top = frames.back();
    const size_t depth = frames.size();
    const JsonArray* array = top.container->if_array();
    const size_t count = array ? array->size() : top.container->as_object().size();
    if (top.next_child == count) {
      const bool is_array = array != nullptr;
      frames.pop_back();
      if (options.indent) write_indent(out, *options.indent, depth - 1);
      out.push_back(is_array ? ']' : '}');
      continue;
    }
    const size_t i = top.next_child++;
    if (top.wrote_child) out.push_back(',');
    top.wrote_child = true;
    if (options.indent) write_indent(out, *options.indent, depth);
    const JsonValue* child;
    if (array) {
      child = &(*array)[i];
    } else {
      const JsonMember& m = top.container->as_object()[i];
      write_string(out, m.key);
      out += options.indent ? ": " : ":";
      child = &m.value;
    }
    json_write_scalar(out, *child, frames);  // may invalidate `top`
  }
}

std::string json_to_vec_compact(const JsonValue& value) {
  std::string out;
  json_write_value(out, value, JsonWriteOptions{});
  return out;
}

}  // namespace korvan::lex
