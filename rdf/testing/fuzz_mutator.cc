#include "rdf/testing/fuzz_mutator.h"

#include <algorithm>
#include <array>

#include "hash/fixed_hash.h"

namespace korvan::rdf::fuzz {
namespace {

// Pieces of the Turtle-family grammars and of their edges: brackets of every nesting form,
// literal quotes and suffixes, directives, escapes, line ends, IRIs that resolve or fail.
constexpr std::string_view kTokens[] = {
    "<<(",
    ")>>",
    "<<",
    ">>",
    "{|",
    "|}",
    "~",
    "~ _:r ",
    "\"\"\"",
    "'''",
    "\"",
    "'",
    "@en--ltr",
    "@en--rtl",
    "@en--",
    "@--ltr",
    "@EN-gb--LTR",
    "@x-a-b-c-d-e-f-g-h",
    "@",
    "^^",
    "^^<http://www.w3.org/2001/XMLSchema#integer>",
    "^^rdf:langString",
    "^^<http://www.w3.org/1999/02/22-rdf-syntax-ns#dirLangString>",
    "[",
    "]",
    "[]",
    "(",
    ")",
    "()",
    "{",
    "}",
    ".",
    ";",
    ";;",
    ",",
    " ",
    "\t",
    "\n",
    "\r",
    "\r\n",
    "\n\r",
    "#",
    "# comment\n",
    "\\",
    "\\u",
    "\\u0000",
    "\\uD800",
    "\\U0010FFFF",
    "\\U00110000",
    "\\U",
    "\\n",
    "\\>",
    "\\\"",
    "%",
    "%zz",
    "%C3%A9",
    "<",
    ">",
    "<>",
    "<#frag>",
    "<rel/path>",
    "<../../up>",
    "<//host>",
    "<http://example.org/a>",
    "<http://[::1]:8080/x>",
    "<http://a:99999999999999999999/>",
    "<http://ex/\\u0020>",
    "<urn:x>",
    "<http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies>",
    "rdf:reifies",
    "_:b",
    "_:gts_0",
    "_:_gts_",
    "_:",
    "ex:",
    ":",
    ":a",
    "ex:a.b",
    "ex:%41",
    "ex:\\~",
    "@prefix ex: <http://example.org/> .",
    "PREFIX ex: <http://example.org/>",
    "@prefix : <rel#> .",
    "@base <http://example.org/b/> .",
    "BASE <rel/>",
    "VERSION \"1.2\"",
    "@version \"1.2\" .",
    "GRAPH",
    "GRAPH <urn:g> {",
    "a",
    "true",
    "false",
    "-1.5e3",
    "+.5",
    "12345678901234567890123456789",
    "\xEF\xBB\xBF",
};

// Pieces of JSON and of its edges: containers, member names, escapes of every kind, numbers
// beyond every range, keywords cut short.
constexpr std::string_view kJsonTokens[] = {"{",
                                            "}",
                                            "[",
                                            "]",
                                            ":",
                                            ",",
                                            "\"",
                                            "\"a\":",
                                            "{\"a\":",
                                            "\"@id\"",
                                            "\"@context\":",
                                            "\"@value\"",
                                            "\\",
                                            "\\u",
                                            "\\u0000",
                                            "\\uD800",
                                            "\\uDC00",
                                            "\\uD800\\uDC00",
                                            "\\uD800\\u0041",
                                            "\\x",
                                            "\\/",
                                            "1e999",
                                            "-1e-999",
                                            "-0",
                                            "0.0e",
                                            "01",
                                            "1.",
                                            ".5",
                                            "123456789012345678901234567890",
                                            "true",
                                            "tru",
                                            "null",
                                            "nul",
                                            "false",
                                            " ",
                                            "\n",
                                            "\t",
                                            "\r",
                                            "\x01",
                                            "\x7F",
                                            "\xEF\xBB\xBF"};

// Byte sequences that are not UTF-8: stray continuation bytes, overlong forms, surrogates,
// scalars above U+10FFFF, sequences cut short, bytes that never occur.
constexpr std::string_view kBadUtf8[] = {
    "\x80",
    "\xBF",
    "\xC0\xAF",
    "\xC1\xBF",
    "\xE0\x80\xAF",
    "\xED\xA0\x80",
    "\xF4\x90\x80\x80",
    "\xF5\x80\x80\x80",
    "\xE2\x82",
    "\xF0\x9F\x98",
    "\xFE",
    "\xFF",
};

// Openers that each add one level of nesting, and what closes them.
struct NestingForm {
  std::string_view open;
  std::string_view close;
};
constexpr NestingForm kJsonNesting[] = {
    {"[", "]"},
    {"{\"a\":", "}"},
    {"[1,", "]"},
    {"{\"@graph\":[", "]}"},
};
constexpr NestingForm kNesting[] = {
    {"<<( ", " <urn:p> <urn:o> )>>"},
    {"<<( <urn:s> <urn:p> ", " )>>"},
    {"<< ", " <urn:p> <urn:o> >>"},
    {"[ <urn:p> ", " ]"},
    {"( ", " )"},
    {"<urn:s> <urn:p> <urn:o> {| <urn:p> ", " |}"},
    {"<< <urn:s> <urn:p> <<( <urn:s> <urn:p> ", " )>> >>"},
    {"{ ", " }"},
};

}  // namespace

uint64_t fuzz_input_seed(uint64_t run_seed, std::string_view target, uint64_t iteration) {
  hash::FixedHasher h;
  h.write_int(run_seed);
  h.write_text(target);
  h.write_int(iteration);
  return h.finish();
}

uint64_t FuzzMutator::next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint64_t FuzzMutator::below(uint64_t bound) { return bound == 0 ? 0 : next() % bound; }

std::string_view FuzzMutator::token() {
  if (grammar_ == FuzzGrammar::Json) return kJsonTokens[below(std::size(kJsonTokens))];
  return kTokens[below(std::size(kTokens))];
}

// A run of one nesting form around a small core: just below, at or above the 128-level limit,
// or deeper still, closed or left open.
std::string FuzzMutator::nesting_run(size_t max_size) {
  const NestingForm& form = grammar_ == FuzzGrammar::Json
                                ? kJsonNesting[below(std::size(kJsonNesting))]
                                : kNesting[below(std::size(kNesting))];
  static constexpr std::array<size_t, 6> kDepths = {127, 128, 129, 130, 300, 5000};
  size_t depth = one_in(3) ? static_cast<size_t>(below(200)) : kDepths[below(kDepths.size())];
  size_t unit = form.open.size() + form.close.size();
  depth = std::min(depth, max_size / std::max<size_t>(unit, 1));
  std::string run;
  for (size_t i = 0; i < depth; ++i) run += form.open;
  run += grammar_ == FuzzGrammar::Json ? "1" : (one_in(2) ? "<urn:core>" : "\"core\"");
  size_t closes = one_in(4) ? static_cast<size_t>(below(depth + 1)) : depth;
  for (size_t i = 0; i < closes; ++i) run += form.close;
  return run;
}

// A literal of up to `max_size` bytes, of one repeated character or of escapes, sometimes left
// unterminated.
std::string FuzzMutator::huge_literal(size_t max_size) {
  static constexpr std::array<std::string_view, 6> kFill = {"a",    "\\u00e9", "\xC3\xA9",
                                                            "\\\"", "\n",      " "};
  std::string_view quote = one_in(2) ? "\"" : (one_in(2) ? "\"\"\"" : "'''");
  std::string_view fill = kFill[below(kFill.size())];
  size_t budget = max_size > 16 ? static_cast<size_t>(below(max_size - 16)) : 0;
  std::string lit(quote);
  while (lit.size() + fill.size() < budget) lit += fill;
  if (!one_in(4)) lit += quote;
  if (one_in(3)) lit += one_in(2) ? "@en" : "^^<urn:dt>";
  return lit;
}

void FuzzMutator::mutate_once(std::string& doc, std::span<const std::string> seeds,
                              size_t max_size) {
  switch (below(14)) {
    case 0:  // flip one bit, mostly one that keeps an ASCII byte ASCII
      if (!doc.empty()) doc[below(doc.size())] ^= static_cast<char>(1u << below(one_in(8) ? 8 : 7));
      break;
    case 1:  // overwrite one byte, mostly with an ASCII one
      if (!doc.empty()) doc[below(doc.size())] = static_cast<char>(below(one_in(8) ? 256 : 128));
      break;
    case 2:
    case 3:
    case 4:  // insert a grammar token
      doc.insert(position(doc), token());
      break;
    case 5: {  // delete a range
      size_t at = position(doc);
      doc.erase(at, static_cast<size_t>(below(std::min<size_t>(doc.size() - at, 64) + 1)));
      break;
    }
    case 6: {  // duplicate a range
      size_t at = position(doc);
      size_t n = static_cast<size_t>(below(std::min<size_t>(doc.size() - at, 256) + 1));
      std::string piece = doc.substr(at, n);
      doc.insert(position(doc), piece);
      break;
    }
    case 7: {  // splice a range of another seed
      if (seeds.empty()) break;
      const std::string& other = seeds[below(seeds.size())];
      size_t from = static_cast<size_t>(below(other.size() + 1));
      size_t n = static_cast<size_t>(below(std::min<size_t>(other.size() - from, 512) + 1));
      doc.insert(position(doc), other, from, n);
      break;
    }
    case 8:  // truncate
      doc.resize(position(doc));
      break;
    case 9:  // invalid UTF-8, or a character of two to four bytes
      if (one_in(3)) {
        doc.insert(position(doc), kBadUtf8[below(std::size(kBadUtf8))]);
      } else {
        static constexpr std::string_view kChars[] = {"\xC3\xA9",         "\xE2\x80\xAE",
                                                      "\xEF\xBF\xBF",     "\xF0\x9F\x98\x80",
                                                      "\xF4\x8F\xBF\xBF", "\xC2\xA0"};
        doc.insert(position(doc), kChars[below(std::size(kChars))]);
      }
      break;
    case 10:  // deep nesting
      doc.insert(position(doc), nesting_run(max_size));
      break;
    case 11:  // a huge literal
      if (one_in(4)) doc.insert(position(doc), huge_literal(max_size));
      break;
    case 12: {  // change one line end
      size_t at = doc.find_first_of("\r\n", position(doc));
      if (at == std::string::npos) break;
      static constexpr std::array<std::string_view, 4> kEnds = {"\n", "\r", "\r\n", ""};
      doc.replace(at, 1, kEnds[below(kEnds.size())]);
      break;
    }
    default: {  // a run of random bytes
      size_t n = static_cast<size_t>(below(8) + 1);
      uint64_t range = one_in(4) ? 256 : 128;
      std::string bytes;
      for (size_t i = 0; i < n; ++i) bytes += static_cast<char>(below(range));
      doc.insert(position(doc), bytes);
      break;
    }
  }
  if (doc.size() > max_size) doc.resize(max_size);
}

std::string FuzzMutator::mutate(std::span<const std::string> seeds, size_t max_size) {
  std::string doc = seeds.empty() ? std::string() : seeds[below(seeds.size())];
  if (doc.size() > max_size) doc.resize(max_size);
  // Mostly few mutations, which keep most of a document well formed so the parser goes deep;
  // sometimes many.
  size_t rounds = one_in(4) ? static_cast<size_t>(below(8) + 1) : static_cast<size_t>(below(2) + 1);
  for (size_t i = 0; i < rounds; ++i) mutate_once(doc, seeds, max_size);
  return doc;
}

}  // namespace korvan::rdf::fuzz
