// XPath-style replacement; see xsd_regex_replace.h.
#include "rdf-core/xsd_regex/xsd_regex_replace.h"

#include "base/try.h"
#include "lex/text/utf8.h"
#include "rdf-core/xsd_regex/xsd_regex_match.h"

namespace korvan::rdf_core {
namespace {

// Calls `on_match(groups)` for each successive match, leftmost-first and without overlap; an
// empty match starting where the previous match ended is skipped. Returns whether any matched.
template <typename OnMatch>
bool for_each_match(const XsdRegexEngine& engine, std::string_view input, OnMatch on_match) {
  std::vector<RegexSpan> groups;
  std::optional<size_t> last_end;
  size_t pos = 0;
  bool any = false;
  while (pos <= input.size()) {
    if (!engine.find(input, pos, groups)) break;
    const RegexSpan m = groups[0];
    if (m.start == m.end && last_end && m.start == *last_end) {
      if (m.start >= input.size()) break;
      pos = m.start + lex::utf8_decode(input.substr(m.start)).length;
      continue;
    }
    on_match(groups);
    any = true;
    last_end = m.end;
    pos = m.end;
  }
  return any;
}

}  // namespace

[[nodiscard]] std::expected<std::vector<ReplacementPiece>, ReplacementError> parse_replacement(
    std::string_view r, uint32_t groups) {
  std::vector<ReplacementPiece> pieces;
  std::string text;
  auto flush = [&] {
    if (!text.empty()) pieces.push_back({false, 0, std::move(text)});
    text.clear();
  };
  for (size_t i = 0; i < r.size();) {
    const char c = r[i];
    if (c == '\\') {
      if (i + 1 < r.size() && (r[i + 1] == '\\' || r[i + 1] == '$')) {
        text.push_back(r[i + 1]);
        i += 2;
        continue;
      }
      return std::unexpected(ReplacementError{ReplacementError::Kind::BadBackslash, i});
    }
    if (c != '$') {
      text.push_back(c);
      ++i;
      continue;
    }
    size_t k = 0;
    while (i + 1 + k < r.size() && r[i + 1 + k] >= '0' && r[i + 1 + k] <= '9') ++k;
    if (k == 0) return std::unexpected(ReplacementError{ReplacementError::Kind::BadDollar, i});
    const std::string_view digits = r.substr(i + 1, k);
    for (size_t j = k; j >= 1; --j) {
      // The value of the first j digits, skipped when it does not fit in 64 bits.
      uint64_t n = 0;
      bool fits = true;
      for (size_t d = 0; d < j && fits; ++d) {
        const uint64_t digit = static_cast<uint64_t>(digits[d] - '0');
        if (n > (UINT64_MAX - digit) / 10) fits = false;
        n = n * 10 + digit;
      }
      if (!fits) continue;
      if (n == 0 || n <= groups || n < 10) {
        if (n <= groups) {
          flush();
          pieces.push_back({true, static_cast<uint32_t>(n), {}});
        }
        text.append(digits.substr(j));
        break;
      }
    }
    i += 1 + k;
  }
  flush();
  return pieces;
}

[[nodiscard]] std::expected<std::optional<std::string>, ReplacementError> xsd_regex_replace(
    const CompiledXsdRegex& re, std::string_view input, std::string_view replacement) {
  const bool may_match = xsd_regex_may_match(re.matcher(), input);
  std::string out;
  size_t copied = 0;
  if (re.literal_mode()) {
    if (!may_match) return std::nullopt;
    const bool any = for_each_match(re.engine(), input, [&](const std::vector<RegexSpan>& g) {
      out.append(input.substr(copied, g[0].start - copied));
      out.append(replacement);
      copied = g[0].end;
    });
    if (!any) return std::nullopt;
    out.append(input.substr(copied));
    return out;
  }
  const XsdRegexEngine& engine = re.engine();
  const auto pieces = KORVAN_TRY(parse_replacement(replacement, engine.capture_count()));
  if (!may_match) return std::nullopt;
  const bool any = for_each_match(engine, input, [&](const std::vector<RegexSpan>& g) {
    out.append(input.substr(copied, g[0].start - copied));
    for (const ReplacementPiece& p : pieces) {
      if (!p.is_group) {
        out.append(p.text);
      } else if (g[p.group].start != RegexSpan::kNoSpan) {
        out.append(input.substr(g[p.group].start, g[p.group].end - g[p.group].start));
      }
    }
    copied = g[0].end;
  });
  if (!any) return std::nullopt;
  out.append(input.substr(copied));
  return out;
}

namespace {

// The literal when `term` is a string literal (xsd:string, rdf:langString, rdf:dirLangString).
const RdfLiteral* string_literal(const RdfTerm* term) {
  if (term == nullptr || !term->is_literal()) return nullptr;
  const RdfLiteral& lit = term->as_literal();
  if (lit.datatype != kXsdString && lit.datatype != kRdfLangString &&
      lit.datatype != kRdfDirLangString) {
    return nullptr;
  }
  return &lit;
}

}  // namespace

std::optional<RdfTerm> sparql_replace(
    const RdfTerm* input, const RdfTerm* pattern, const RdfTerm* replacement,
    std::optional<const RdfTerm*> flags, const XsdRegexCompileFn& compile,
    const std::optional<std::shared_ptr<const CompiledXsdRegex>>& precompiled) {
  const RdfLiteral* in = string_literal(input);
  const RdfLiteral* pat = string_literal(pattern);
  const RdfLiteral* rep = string_literal(replacement);
  if (in == nullptr || pat == nullptr || rep == nullptr) return std::nullopt;
  // A flags argument that is given must be a string literal like the others; reading any other
  // term as "no flags" would silently run a different expression than the one written.
  const RdfLiteral* fl = nullptr;
  if (flags) {
    fl = string_literal(*flags);
    if (fl == nullptr) return std::nullopt;
  }
  std::shared_ptr<const CompiledXsdRegex> re;
  if (precompiled) {
    re = *precompiled;
  } else {
    re = compile(pat->lexical_form, fl != nullptr ? std::string_view(fl->lexical_form) : "");
  }
  if (re == nullptr) return std::nullopt;
  auto result = xsd_regex_replace(*re, in->lexical_form, rep->lexical_form);
  if (!result) return std::nullopt;
  std::string text = result->has_value() ? std::move(**result) : in->lexical_form;
  if (in->language) {
    return RdfTerm::literal(std::move(text), std::string(kRdfLangString), in->language);
  }
  return RdfTerm::literal(std::move(text), std::string(kXsdString));
}

}  // namespace korvan::rdf_core
