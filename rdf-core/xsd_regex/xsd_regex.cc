// XSD regular-expression compilation; see xsd_regex.h.
#include "rdf-core/xsd_regex/xsd_regex.h"

#include <vector>

#include "base/internal_failure.h"
#include "base/try.h"
#include "lex/text/utf8.h"
#include "rdf-core/xsd_regex/xsd_regex_classes.h"
#include "rdf-core/xsd_regex/xsd_regex_scanner.h"

namespace korvan::rdf_core {
namespace {

using K = XsdRegexTokenKind;

// Shape classes of the tokens read outside character classes, used to decide whether a literal
// matcher is worth deriving.
enum class Shape : uint8_t {
  StartAnchor,
  EndAnchor,
  Alternation,
  Quantifier,
  CountedOpener,
  Opener,
  Closer,
  Wide,
  Single,
};

struct ShapeRecord {
  std::vector<Shape> shapes;
  std::vector<uint32_t> depth_before;
  uint32_t depth = 0;
  bool top_alternation = false;
  bool has_atom = false;

  void add(Shape s) {
    shapes.push_back(s);
    depth_before.push_back(depth);
    if (s == Shape::Alternation && depth == 0) top_alternation = true;
    if (s == Shape::Opener) ++depth;
    if (s == Shape::Closer && depth > 0) --depth;
  }

  // True: no matcher; false: derive one.
  bool no_matcher(bool multi_line) const {
    if (!has_atom) return true;
    if (multi_line || top_alternation) return false;
    const size_t n = shapes.size();
    auto at = [&](size_t i) -> std::optional<Shape> {
      return i < n ? std::optional<Shape>(shapes[i]) : std::nullopt;
    };
    const auto first = at(0), second = at(1);
    const bool s = first == Shape::StartAnchor &&
                   !(second == Shape::Quantifier || second == Shape::CountedOpener);
    const bool e = n > 0 && shapes[n - 1] == Shape::EndAnchor && n > (s ? 1u : 0u);
    if (!s && !e) return false;
    bool b = true;
    if (s && second) {
      switch (*second) {
        case Shape::EndAnchor:
        case Shape::Wide:
          b = true;
          break;
        case Shape::Opener:
        case Shape::Single: {
          size_t after = 2;
          if (*second == Shape::Opener) {
            after = n;
            for (size_t j = 2; j < n; ++j) {
              if (shapes[j] == Shape::Closer && depth_before[j] == depth_before[1] + 1) {
                after = j + 1;
                break;
              }
            }
          }
          b = at(after) == Shape::Quantifier;
          break;
        }
        default:  // start anchor, alternation, closer
          return false;
      }
    }
    if (e && n >= 2) {
      const Shape before_last = shapes[n - 2];
      return b && (before_last == Shape::StartAnchor || before_last == Shape::Quantifier ||
                   before_last == Shape::Wide);
    }
    return b;
  }
};

struct Flags {
  bool i = false, m = false, s = false, x = false, q = false;
};

// Copies the pattern without the whitespace (#x9, #xA, #xD, #x20) that lies outside classes.
std::string strip_whitespace(std::string_view pattern) {
  XsdRegexScanner scanner = XsdRegexScanner::with_x_state(pattern);
  std::string out;
  while (true) {
    auto t = scanner.next_token();
    const XsdRegexSpan span = scanner.last_span();
    const auto& inside = scanner.source_chars();
    for (size_t k = scanner.char_index_at(span.begin); k < scanner.char_index_at(span.end); ++k) {
      const char32_t c = scanner.chars()[k];
      const bool space = c == 0x9 || c == 0xA || c == 0xD || c == 0x20;
      if (space && !inside[k]) continue;
      lex::utf8_append(out, c);
    }
    if (t && !*t) break;
    if (span.begin == span.end) break;  // no progress: the end
  }
  return out;
}

void append_escaped_literal(std::string& out, std::string_view pattern) {
  static constexpr std::string_view kSpecial = "#$&()*+-.?[\\]^{|}~";
  for (char c : pattern) {
    if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
}

char32_t escape_value(char32_t e) { return e == 'n' ? 0xA : e == 'r' ? 0xD : e == 't' ? 0x9 : e; }

}  // namespace

const XsdRegexMatcher& CompiledXsdRegex::matcher() const {
  std::call_once(matcher_once_, [&] {
    auto tree = parse_regex_tree(translated_, {case_insensitive_, multi_line_, dot_all_});
    matcher_ = tree ? xsd_regex_matcher_build(*tree) : XsdRegexMatcher(NoMatcher{});
    matcher_set_.store(true, std::memory_order_release);
  });
  return *matcher_;
}

const XsdRegexEngine& CompiledXsdRegex::engine() const {
  std::call_once(engine_once_, [&] {
    auto built = XsdRegexEngine::build(translated_, {case_insensitive_, multi_line_, dot_all_});
    if (!built) base::throw_internal_failure("a deferred literal engine builds");
    engine_ = std::move(*built);
    engine_set_.store(true, std::memory_order_release);
  });
  return *engine_;
}

bool CompiledXsdRegex::matcher_ready() const {
  return matcher_set_.load(std::memory_order_acquire);
}

bool CompiledXsdRegex::engine_ready() const { return engine_set_.load(std::memory_order_acquire); }

[[nodiscard]] std::expected<std::shared_ptr<const CompiledXsdRegex>, XsdRegexError>
xsd_regex_compile(std::string_view pattern, std::string_view flag_text) {
  if (pattern.size() > kXsdRegexMaxPatternBytes) {
    return std::unexpected(
        XsdRegexError::pattern_too_long(pattern.size(), kXsdRegexMaxPatternBytes));
  }
  Flags flags;
  for (size_t i = 0; i < flag_text.size();) {
    const lex::Utf8Decoded d = lex::utf8_decode(flag_text.substr(i));
    switch (d.c) {
      case 'i':
        flags.i = true;
        break;
      case 'm':
        flags.m = true;
        break;
      case 's':
        flags.s = true;
        break;
      case 'x':
        flags.x = true;
        break;
      case 'q':
        flags.q = true;
        break;
      default:
        return std::unexpected(XsdRegexError::unsupported_flag(d.c));
    }
    i += d.length;
  }

  auto re = std::make_shared<CompiledXsdRegex>(CompiledXsdRegex::Key{});
  re->case_insensitive_ = flags.i;

  if (flags.q) {
    std::string translated;
    append_escaped_literal(translated, pattern);
    if (translated.size() > kXsdRegexMaxTranslatedBytes) {
      return std::unexpected(
          XsdRegexError::pattern_too_long(translated.size(), kXsdRegexMaxTranslatedBytes));
    }
    re->literal_mode_ = true;
    re->translated_ = std::move(translated);
    if (!flags.i) {
      re->matcher_ = xsd_regex_matcher_for_literal(pattern);
      std::call_once(re->matcher_once_, [] {});
      re->matcher_set_ = true;
      re->engine_pattern_ = re->translated_;
      return re;
    }
    auto engine = KORVAN_TRY_MAP(XsdRegexEngine::build(re->translated_, {true, false, false}),
                                 XsdRegexError::engine_rejected);
    re->engine_ = std::move(engine);
    std::call_once(re->engine_once_, [] {});
    re->engine_set_ = true;
    return re;
  }

  std::string stripped;
  if (flags.x) {
    stripped = strip_whitespace(pattern);
    pattern = stripped;
  }

  XsdRegexScanner scanner(pattern);
  std::string out;
  size_t class_depth = 0;
  size_t folded_name_escapes = 0;
  std::string literal;
  bool literal_valid = true;
  ShapeRecord shape;

  while (true) {
    const auto next = KORVAN_TRY(scanner.next_token());
    if (!next) break;
    const XsdRegexToken& t = *next;
    const bool outside = class_depth == 0;

    // Literal text.
    if (outside && t.kind == K::Char &&
        std::u32string_view(U"^$|*+?{}").find(t.c) == std::u32string_view::npos) {
      lex::utf8_append(literal, t.c);
    } else if (outside && t.kind == K::SingleCharEscape && t.c != 'd' && t.c != 'D') {
      lex::utf8_append(literal, escape_value(t.c));
    } else {
      literal_valid = false;
    }

    // Atom mark and shape record.
    switch (t.kind) {
      case K::Char:
        if (outside && std::u32string_view(U"^$|*+?{}").find(t.c) == std::u32string_view::npos) {
          shape.has_atom = true;
        }
        break;
      case K::ClassOperatorChar:
      case K::PropertyEscape:
      case K::ClassOpen:
        shape.has_atom = true;
        break;
      case K::SingleCharEscape:
        if (t.c != 'd' && t.c != 'D') shape.has_atom = true;
        break;
      case K::SpaceEscape:
        if (!t.negated) shape.has_atom = true;
        break;
      default:
        break;
    }
    if (outside || (t.kind == K::ClassClose && class_depth == 1)) {
      Shape s = Shape::Single;
      switch (t.kind) {
        case K::Char:
          s = t.c == '^'                                 ? Shape::StartAnchor
              : t.c == '$'                               ? Shape::EndAnchor
              : t.c == '|'                               ? Shape::Alternation
              : (t.c == '*' || t.c == '+' || t.c == '?') ? Shape::Quantifier
              : t.c == '{'                               ? Shape::CountedOpener
                                                         : Shape::Single;
          break;
        case K::GroupOpen:
        case K::ClassOpen:
          s = Shape::Opener;
          break;
        case K::GroupClose:
        case K::ClassClose:
          s = Shape::Closer;
          break;
        case K::NameEscape:
        case K::WordEscape:
        case K::AnyChar:
          s = Shape::Wide;
          break;
        case K::SpaceEscape:
          s = t.negated ? Shape::Wide : Shape::Single;
          break;
        case K::SingleCharEscape:
          s = t.c == 'd' || t.c == 'D' ? Shape::Wide : Shape::Single;
          break;
        default:
          break;
      }
      shape.add(s);
    }

    // Translation.
    switch (t.kind) {
      case K::Char:
        lex::utf8_append(out, t.c);
        break;
      case K::ClassOperatorChar:
      case K::SingleCharEscape:
        out.push_back('\\');
        lex::utf8_append(out, t.c);
        break;
      case K::NameEscape: {
        if (!flags.i) {
          out += t.negated ? "[^" : "[";
          out += t.name_char ? xml_name_char_class_body() : xml_name_start_class_body();
          out += "]";
          break;
        }
        const std::string& body =
            t.name_char ? case_closed_name_char_body() : case_closed_name_start_body();
        if (outside) {
          out += t.negated ? "(?-i:[^" : "(?-i:[";
          out += body;
          out += "])";
        } else {
          out += t.negated ? "[^" : "[";
          out += body;
          out += "]";
          ++folded_name_escapes;
        }
        break;
      }
      case K::SpaceEscape:
        out += t.negated ? "[^\\u{9}\\u{a}\\u{d}\\u{20}]" : "[\\u{9}\\u{a}\\u{d}\\u{20}]";
        break;
      case K::WordEscape:
        out += t.negated ? "[\\p{P}\\p{Z}\\p{C}]" : "[^\\p{P}\\p{Z}\\p{C}]";
        break;
      case K::PropertyEscape: {
        const auto text = KORVAN_TRY(lookup_property_name(t.name, t.negated));
        out += text;
        break;
      }
      case K::AnyChar:
        out += flags.s ? "." : "[^\\u{a}\\u{d}]";
        break;
      case K::ClassOpen:
        out += t.negated ? "[[^" : "[";
        ++class_depth;
        break;
      case K::ClassClose:
        out += t.negated && !t.has_subtraction ? "]]" : "]";
        if (class_depth > 0) --class_depth;
        break;
      case K::ClassSubtraction:
        out += t.negated ? "]--" : "--";
        break;
      case K::GroupOpen:
        out += t.capturing ? "(" : "(?:";
        break;
      case K::GroupClose:
        out += ")";
        break;
      case K::BackReference:
        return std::unexpected(XsdRegexError::backreference_unsupported(t.group));
    }
  }

  if (flags.i && folded_name_escapes > kXsdRegexMaxFoldedNameEscapes) {
    return std::unexpected(XsdRegexError::too_many_folded_name_escapes(
        folded_name_escapes, kXsdRegexMaxFoldedNameEscapes));
  }
  if (out.size() > kXsdRegexMaxTranslatedBytes) {
    return std::unexpected(
        XsdRegexError::pattern_too_long(out.size(), kXsdRegexMaxTranslatedBytes));
  }
  re->translated_ = std::move(out);
  re->dot_all_ = flags.s;
  re->multi_line_ = flags.m;
  if (literal_valid && !flags.i) {
    // Literal plan: the matcher now, the engine when a text needs it.
    re->matcher_ = xsd_regex_matcher_for_literal(literal);
    std::call_once(re->matcher_once_, [] {});
    re->matcher_set_ = true;
    re->engine_pattern_ = re->translated_;
    return re;
  }
  auto engine = KORVAN_TRY_MAP(XsdRegexEngine::build(re->translated_, {flags.i, flags.m, flags.s}),
                               XsdRegexError::engine_rejected);
  re->engine_ = std::move(engine);
  std::call_once(re->engine_once_, [] {});
  re->engine_set_ = true;
  if (shape.no_matcher(flags.m)) {
    re->matcher_ = NoMatcher{};
    std::call_once(re->matcher_once_, [] {});
    re->matcher_set_ = true;
  }
  return re;
}

}  // namespace korvan::rdf_core
