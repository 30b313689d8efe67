#include "rdf/jsonld/carrier/carrier_output.h"

#include <utility>

#include "base/try.h"
#include "lex/json/json_write.h"
#include "lex/yaml/yaml_write.h"
#include "rdf/jsonld/carrier/carrier_json.h"

namespace korvan::rdf {
namespace {

using lex::JsonValue;

// The placeholder of counter k: U+E000 and the decimal digits of k.
std::string placeholder(uint64_t k) { return "\xEE\x80\x80" + std::to_string(k); }

// Whether `needle` occurs exactly once in `text`.
bool occurs_once(std::string_view text, std::string_view needle) {
  const size_t first = text.find(needle);
  return first != std::string_view::npos && text.find(needle, first + 1) == std::string_view::npos;
}

// A rendered skeleton cut at its placeholder line.
struct SkeletonCut {
  std::string prefix;
  std::string suffix;
  uint64_t column = 0;
};

// Renders `doc` with its "@graph" member replaced by [placeholder], trying counters until the
// placeholder occurs once, and cuts the text at the placeholder's line.
SkeletonCut cut_skeleton(const JsonValue& doc, bool yaml, bool wrap) {
  for (uint64_t k = 0;; ++k) {
    const std::string p = placeholder(k);
    JsonValue skeleton = lex::json_value_clone(doc);
    for (lex::JsonMember& m : skeleton.as_object()) {
      if (m.key == "@graph") m.value = JsonValue::array({JsonValue::string(p)});
    }
    const std::string text = render_json_or_yaml(skeleton, yaml, wrap);
    if (!occurs_once(text, p)) continue;
    const size_t h = text.find(p);
    const size_t last_lf = h == 0 ? std::string::npos : text.rfind('\n', h - 1);
    const size_t v = last_lf == std::string::npos ? 0 : last_lf + 1;
    size_t w = text.find('\n', h);
    if (w == std::string::npos) w = text.size();
    SkeletonCut cut;
    while (v + cut.column < text.size() && text[v + cut.column] == ' ') ++cut.column;
    cut.prefix = text.substr(0, v);
    if (!yaml) {
      cut.suffix = text.substr(w);
    } else if (w + 1 <= text.size()) {
      cut.suffix = text.substr(w + 1);
    }
    return cut;
  }
}

// Length of the UTF-8 line break at `i` for the format, or 0.
size_t line_break_at(std::string_view s, size_t i, bool yaml) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == '\n') return 1;
  if (!yaml) return 0;
  if (c == '\r') return 1;
  if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return 2;
  if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
       static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
    return 3;
  }
  return 0;
}

// The byte length of the UTF-8 character starting at `i`.
size_t char_length(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::min(n, s.size() - i);
}

struct SavedState {
  std::optional<std::string> pending;
  uint64_t indent;
  bool item_mode;
  bool item_written;
};

SavedState save(CarrierOutputState& state) {
  return {std::move(state.pending), state.indent, state.item_mode, state.item_written};
}

void restore(CarrierOutputState& state, SavedState saved) {
  state.pending = std::move(saved.pending);
  state.indent = saved.indent;
  state.item_mode = saved.item_mode;
  state.item_written = saved.item_written;
}

JsonValue with_empty_graph(const JsonValue& doc) {
  JsonValue out = lex::json_value_clone(doc);
  for (lex::JsonMember& m : out.as_object()) {
    if (m.key == "@graph") m.value = JsonValue::array();
  }
  return out;
}

// Writes the items of one sequence under a cut skeleton: sets up the state, runs `items`, and
// writes either the suffix or, when no item went out, the whole object with an empty "@graph".
template <class Items>
[[nodiscard]] JsonLdResult<void> write_sequence(CarrierOutputState& state, const JsonValue& doc,
                                                bool wrap, Items&& items) {
  SkeletonCut cut = cut_skeleton(doc, state.yaml, wrap);
  const uint64_t entry_indent = state.indent;
  SavedState saved = save(state);
  state.pending = indent_lines(cut.prefix, state.indent, true, state.yaml);
  state.indent = state.indent + cut.column;
  state.item_mode = true;
  state.item_written = false;
  auto done = items();
  const bool wrote = state.item_written;
  restore(state, std::move(saved));
  KORVAN_TRY(std::move(done));
  if (!wrote) {
    return output_write_text(state.sink, state.yaml,
                             render_json_or_yaml(with_empty_graph(doc), state.yaml, wrap),
                             entry_indent, true);
  }
  return output_write_text(state.sink, state.yaml, cut.suffix, entry_indent, state.yaml);
}

}  // namespace

[[nodiscard]] std::expected<void, std::string> limited_sink_write(LimitedOutputSink& sink,
                                                                  std::string_view bytes) {
  if (bytes.empty()) return {};
  uint64_t total = 0;
  if (__builtin_add_overflow(sink.written, bytes.size(), &total)) {
    return std::unexpected(std::string("JSON-LD output length overflow"));
  }
  if (total > sink.limit) {
    return std::unexpected("JSON-LD output exceeds " + std::to_string(sink.limit) + " bytes");
  }
  sink.sink.write(bytes);
  sink.written = total;
  return {};
}

std::string indent_lines(std::string_view text, uint64_t n, bool at_line_start, bool yaml) {
  if (n == 0) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8 * n);
  bool start = at_line_start;
  for (size_t i = 0; i < text.size();) {
    const size_t br = line_break_at(text, i, yaml);
    if (br > 0) {
      out.append(text.substr(i, br));
      i += br;
      start = true;
      continue;
    }
    if (start) out.append(n, ' ');
    const size_t len = char_length(text, i);
    out.append(text.substr(i, len));
    i += len;
    start = false;
  }
  return out;
}

[[nodiscard]] JsonLdResult<void> output_write_text(LimitedOutputSink& sink, bool yaml,
                                                   std::string_view text, uint64_t n,
                                                   bool at_line_start) {
  auto written = n == 0 ? limited_sink_write(sink, text)
                        : limited_sink_write(sink, indent_lines(text, n, at_line_start, yaml));
  if (!written) {
    return decode_failure(std::string(yaml ? "YAML-LD" : "JSON-LD") +
                          " serialization: " + written.error());
  }
  return {};
}

[[nodiscard]] JsonLdResult<void> output_begin_item(CarrierOutputState& state) {
  JsonLdResult<void> done;
  if (state.pending) {
    std::string pending = std::move(*state.pending);
    state.pending.reset();
    done = output_write_text(state.sink, state.yaml, pending, 0, true);
  } else if (state.item_written && !state.yaml) {
    done = output_write_text(state.sink, state.yaml, ",\n", 0, false);
  }
  state.item_written = true;
  return done;
}

std::string render_json_or_yaml(const JsonValue& value, bool yaml, bool wrap) {
  if (!yaml) {
    std::string out;
    lex::json_write_value(out, value, lex::JsonWriteOptions{.indent = std::string("  ")});
    return out;
  }
  if (!wrap) return lex::yaml_write_document(value);
  JsonValue wrapped = JsonValue::array();
  wrapped.as_array().push_back(lex::json_value_clone(value));
  return lex::yaml_write_document(wrapped);
}

[[nodiscard]] JsonLdResult<void> output_write_value(CarrierOutputState& state, JsonValue value) {
  if (state.item_mode) {
    KORVAN_TRY(output_begin_item(state));
    lex::json_value_sort_members(value);
  }
  return output_write_text(state.sink, state.yaml,
                           render_json_or_yaml(value, state.yaml, state.item_mode), state.indent,
                           true);
}

[[nodiscard]] JsonLdResult<void> write_carrier_document(const CarrierTree& tree,
                                                        CarrierOutputState& state,
                                                        const JsonValue& context) {
  JsonValue doc = JsonValue::object({{"@context", lex::json_value_clone(context)}});
  if (tree.default_nodes.empty() && tree.graphs.empty()) {
    return output_write_value(state, std::move(doc));
  }
  doc.as_object().push_back({"@graph", JsonValue()});
  const bool wrap = state.item_mode;
  if (state.item_mode) KORVAN_TRY(output_begin_item(state));
  return write_sequence(state, doc, wrap, [&]() -> JsonLdResult<void> {
    size_t n = 0, g = 0;
    while (n < tree.default_nodes.size() || g < tree.graphs.size()) {
      const bool graph_first =
          g < tree.graphs.size() &&
          (n == tree.default_nodes.size() || tree.graphs[g].name < tree.default_nodes[n].id);
      if (!graph_first) {
        KORVAN_TRY(output_write_value(state, carrier_node_to_json(tree.default_nodes[n++])));
        continue;
      }
      const CarrierGraph& graph = tree.graphs[g++];
      KORVAN_TRY(output_begin_item(state));
      JsonValue gdoc =
          JsonValue::object({{"@graph", JsonValue()}, {"@id", JsonValue::string(graph.name)}});
      KORVAN_TRY(write_sequence(state, gdoc, true, [&]() -> JsonLdResult<void> {
        for (const CarrierNode& node : graph.nodes) {
          KORVAN_TRY(output_write_value(state, carrier_node_to_json(node)));
        }
        return {};
      }));
    }
    return {};
  });
}

[[nodiscard]] JsonLdResult<void> write_carrier_without_context(const CarrierTree& tree,
                                                               lex::BufferedSink& sink) {
  LimitedOutputSink limited{sink};
  CarrierOutputState state{std::nullopt, limited};
  return write_carrier_document(tree, state, JsonValue::object());
}

}  // namespace korvan::rdf
