// Language tag validation; see language_tag.h.
#include "iri/language_tag.h"

#include <cstring>

#include "base/try.h"

namespace korvan::iri {
namespace {

constexpr std::string_view kLabels[] = {
    "langtag-subtag-length-zero",
    "langtag-subtag-length-over-eight",
    "langtag-language-production-unmatched",
    "langtag-extlang-repetition-exceeded",
    "langtag-singleton-without-subtag",
    "langtag-private-use-without-subtag",
    "langtag-unconsumed-subtag",
    "langtag-terminal-primary-not-alpha",
    "langtag-terminal-subtag-not-alphanum",
};

constexpr std::string_view kMessages[] = {
    "language tag has a zero-length subtag",
    "language-tag subtag longer than 8 characters",
    "first subtag matches no alternative of the RFC 5646 `language` production",
    "more than three `extlang` subtags (the repetition is bounded at two)",
    "extension singleton with no following subtag",
    "private-use marker with no following subtag",
    "subtag left over after the RFC 5646 `langtag` production",
    "first subtag of the `LANGTAG` terminal is not one or more ASCII letters",
    "`LANGTAG` subtag after the first holds a character outside [a-zA-Z0-9]",
};

constexpr std::string_view kGrandfathered[] = {
    "en-GB-oed", "i-ami",     "i-bnn",     "i-default",  "i-enochian",  "i-hak",  "i-klingon",
    "i-lux",     "i-mingo",   "i-navajo",  "i-pwn",      "i-tao",       "i-tay",  "i-tsu",
    "sgn-BE-FR", "sgn-BE-NL", "sgn-CH-DE", "art-lojban", "cel-gaulish", "no-bok", "no-nyn",
    "zh-guoyu",  "zh-hakka",  "zh-min",    "zh-min-nan", "zh-xiang",
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

bool all_of(std::string_view s, bool (*pred)(char)) {
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_x(std::string_view s) { return s.size() == 1 && (s[0] == 'x' || s[0] == 'X'); }

// Walks the '-'-separated subtags of a tag, one at a time.
class Subtags {
 public:
  explicit Subtags(std::string_view text) : text_(text) {}

  bool done() const { return done_; }
  // The next subtag; only when !done().
  SubtagRange peek() const {
    const void* dash = std::memchr(text_.data() + pos_, '-', text_.size() - pos_);
    const size_t end =
        dash ? static_cast<size_t>(static_cast<const char*>(dash) - text_.data()) : text_.size();
    return {pos_, end};
  }
  std::string_view peek_text() const {
    const SubtagRange r = peek();
    return text_.substr(r.begin, r.end - r.begin);
  }
  SubtagRange next() {
    const SubtagRange r = peek();
    if (r.end == text_.size()) {
      done_ = true;
    } else {
      pos_ = r.end + 1;
    }
    return r;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  bool done_ = false;
};

// The shape checks on every subtag that both productions share: none empty, none longer than 8
// unless `long_after_x` and a lone 'x' came before.
[[nodiscard]] std::expected<void, LanguageTagError> check_lengths(std::string_view text,
                                                                  bool long_after_x,
                                                                  bool check_empty) {
  Subtags it(text);
  bool after_x = false;
  while (!it.done()) {
    const std::string_view s = it.peek_text();
    it.next();
    if (check_empty && s.empty()) return std::unexpected(LanguageTagError::SubtagLengthZero);
    if (s.size() > 8 && !(long_after_x && after_x)) {
      return std::unexpected(LanguageTagError::SubtagLengthOverEight);
    }
    if (is_x(s)) after_x = true;
  }
  return {};
}

// Takes the subtags of a private-use sequence after its 'x': one or more runs of letters and
// digits. Returns the end of the last one, or none when there is none.
std::optional<size_t> take_private_use_subtags(Subtags& it) {
  std::optional<size_t> end;
  while (!it.done()) {
    const std::string_view s = it.peek_text();
    if (s.empty() || !all_of(s, is_alnum)) break;
    end = it.next().end;
  }
  return end;
}

[[nodiscard]] std::expected<LanguageTag, LanguageTagError> parse_bcp47(std::string_view text,
                                                                       bool long_mode) {
  LanguageTag tag;
  tag.text = text;
  if (text.size() >= 5 && text.size() <= 11) {
    for (std::string_view g : kGrandfathered) {
      if (equals_ignoring_case(text, g)) {
        tag.kind = LanguageTagKind::Grandfathered;
        return tag;
      }
    }
  }
  KORVAN_TRY(check_lengths(text, long_mode, true));

  Subtags it(text);
  if (is_x(it.peek_text())) {
    const SubtagRange x = it.next();
    const auto end = take_private_use_subtags(it);
    if (!end) return std::unexpected(LanguageTagError::PrivateUseWithoutSubtag);
    if (!it.done()) return std::unexpected(LanguageTagError::UnconsumedSubtag);
    tag.kind = LanguageTagKind::PrivateUse;
    tag.private_use = SubtagRange{x.begin, *end};
    return tag;
  }

  // language: 2 to 8 letters.
  std::string_view s = it.peek_text();
  if (s.size() < 2 || !all_of(s, is_alpha)) {
    return std::unexpected(LanguageTagError::LanguageProductionUnmatched);
  }
  tag.language = it.next();
  // extlang: up to three subtags of 3 letters after a language of 2 or 3 letters.
  if (s.size() <= 3) {
    int count = 0;
    while (!it.done()) {
      const std::string_view e = it.peek_text();
      if (e.size() != 3 || !all_of(e, is_alpha)) break;
      if (count == 3) return std::unexpected(LanguageTagError::ExtlangRepetitionExceeded);
      tag.extlang[count++] = it.next();
    }
  }
  // script: 4 letters.
  if (!it.done()) {
    s = it.peek_text();
    if (s.size() == 4 && all_of(s, is_alpha)) tag.script = it.next();
  }
  // region: 2 letters or 3 digits.
  if (!it.done()) {
    s = it.peek_text();
    if ((s.size() == 2 && all_of(s, is_alpha)) || (s.size() == 3 && all_of(s, is_digit))) {
      tag.region = it.next();
    }
  }
  // variants: 5 to 8 letters or digits, or a digit and three letters or digits.
  while (!it.done()) {
    s = it.peek_text();
    const bool variant = all_of(s, is_alnum) &&
                         ((s.size() >= 5 && s.size() <= 8) || (s.size() == 4 && is_digit(s[0])));
    if (!variant) break;
    const SubtagRange r = it.next();
    tag.variants = SubtagRange{tag.variants ? tag.variants->begin : r.begin, r.end};
  }
  // extensions: a singleton other than 'x' and one or more subtags of 2 to 8 letters or digits.
  while (!it.done()) {
    s = it.peek_text();
    if (s.size() != 1 || !is_alnum(s[0]) || is_x(s)) break;
    const SubtagRange singleton = it.next();
    std::optional<size_t> end;
    while (!it.done()) {
      const std::string_view e = it.peek_text();
      if (e.size() < 2 || e.size() > 8 || !all_of(e, is_alnum)) break;
      end = it.next().end;
    }
    if (!end) return std::unexpected(LanguageTagError::SingletonWithoutSubtag);
    tag.extensions = SubtagRange{tag.extensions ? tag.extensions->begin : singleton.begin, *end};
  }
  // private use.
  if (!it.done() && is_x(it.peek_text())) {
    const SubtagRange x = it.next();
    const auto end = take_private_use_subtags(it);
    if (!end) return std::unexpected(LanguageTagError::PrivateUseWithoutSubtag);
    tag.private_use = SubtagRange{x.begin, *end};
  }
  if (!it.done()) return std::unexpected(LanguageTagError::UnconsumedSubtag);
  tag.kind = LanguageTagKind::Langtag;
  return tag;
}

// The LANGTAG terminal of the RDF text syntaxes: [a-zA-Z]+ ('-' [a-zA-Z0-9]+)*.
[[nodiscard]] std::expected<void, LanguageTagError> check_terminal(std::string_view text) {
  Subtags it(text);
  bool first = true;
  while (!it.done()) {
    const std::string_view s = it.peek_text();
    it.next();
    if (s.empty()) return std::unexpected(LanguageTagError::SubtagLengthZero);
    if (first && !all_of(s, is_alpha)) {
      return std::unexpected(LanguageTagError::TerminalPrimaryNotAlpha);
    }
    if (!first && !all_of(s, is_alnum)) {
      return std::unexpected(LanguageTagError::TerminalSubtagNotAlphanum);
    }
    first = false;
  }
  return {};
}

}  // namespace

std::string_view language_tag_error_label(LanguageTagError error) {
  return kLabels[static_cast<size_t>(error)];
}

std::string_view language_tag_error_message(LanguageTagError error) {
  return kMessages[static_cast<size_t>(error)];
}

[[nodiscard]] std::expected<LanguageTag, LanguageTagError> language_tag_parse(
    std::string_view text, LanguageTagMode mode) {
  if (mode != LanguageTagMode::Lenient) {
    return parse_bcp47(text, mode == LanguageTagMode::LongPrivateUse);
  }
  if (auto tag = parse_bcp47(text, true)) return tag;
  KORVAN_TRY(check_terminal(text));
  KORVAN_TRY(check_lengths(text, true, false));
  LanguageTag tag;
  tag.text = text;
  tag.kind = LanguageTagKind::LangtagTerminal;
  return tag;
}

std::string ascii_lowercase_copy(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = lower(c);
  return out;
}

}  // namespace korvan::iri
