#include "rdf/codec/parse_entry.h"

#include <cstdint>
#include <cstring>

#include "base/try.h"
#include "iri/iri_error.h"
#include "iri/parsed_iri.h"
#include "iri/resolve.h"
#include "lex/text/source_position.h"
#include "rdf/codec/codec_error.h"
#include "rdf/codec/parse_driver.h"
#include "rdf/hextuples/hextuples_codec.h"
#include "rdf/jsonld/jsonld_codec.h"
#include "rdf/rdfxml/rdfxml_parser.h"
#include "rdf/rdfxml/rdfxml_writer.h"
#include "rdf/statements/parsed_fold.h"
#include "rdf/trix/trix_codec.h"
#include "rdf/turtle/turtle_family_writer.h"

namespace korvan::rdf {
namespace {

class LineCodec final : public RdfCodec {
 public:
  explicit constexpr LineCodec(RdfSyntax syntax) : syntax_(syntax) {}
  [[nodiscard]] DatasetResult parse(std::string_view text, CodecOptions& options,
                                    bool sequential) const override {
    return line_codec_parse(syntax_, text, options, sequential);
  }
  [[nodiscard]] SerializeResult serialize(const ParsedStatements& set,
                                          lex::BufferedSink& sink) const override {
    return line_codec_serialize(syntax_, set, sink);
  }

 private:
  RdfSyntax syntax_;
};

class HexTuplesCodec final : public RdfCodec {
 public:
  [[nodiscard]] DatasetResult parse(std::string_view text, CodecOptions& options,
                                    bool) const override {
    return hextuples_parse(text, options);
  }
  [[nodiscard]] SerializeResult serialize(const ParsedStatements& set,
                                          lex::BufferedSink& sink) const override {
    return hextuples_serialize(set, sink);
  }
};

class RdfXmlCodec final : public RdfCodec {
 public:
  [[nodiscard]] DatasetResult parse(std::string_view text, CodecOptions& options,
                                    bool) const override {
    return parse_rdfxml(text, options.bases, nullptr);
  }
  [[nodiscard]] SerializeResult serialize(const ParsedStatements& set,
                                          lex::BufferedSink& sink) const override {
    return serialize_rdfxml(set, sink);
  }
};

class TrixCodec final : public RdfCodec {
 public:
  [[nodiscard]] DatasetResult parse(std::string_view text, CodecOptions& options,
                                    bool) const override {
    return parse_trix(text, options.bases);
  }
  [[nodiscard]] SerializeResult serialize(const ParsedStatements& set,
                                          lex::BufferedSink& sink) const override {
    return serialize_trix(set, sink);
  }
};

class JsonLdCodec final : public RdfCodec {
 public:
  [[nodiscard]] DatasetResult parse(std::string_view text, CodecOptions& options,
                                    bool) const override {
    return parse_jsonld_codec(text, options);
  }
  [[nodiscard]] SerializeResult serialize(const ParsedStatements& set,
                                          lex::BufferedSink& sink) const override {
    return jsonld_serialize(set, sink);
  }
};

class YamlLdCodec final : public RdfCodec {
 public:
  [[nodiscard]] DatasetResult parse(std::string_view text, CodecOptions& options,
                                    bool) const override {
    return parse_yamlld(text, options);
  }
  [[nodiscard]] SerializeResult serialize(const ParsedStatements& set,
                                          lex::BufferedSink& sink) const override {
    return yamlld_serialize(set, sink);
  }
};

const LineCodec kTurtle(RdfSyntax::Turtle);
const LineCodec kTrig(RdfSyntax::TriG);
const LineCodec kNTriples(RdfSyntax::NTriples);
const LineCodec kNQuads(RdfSyntax::NQuads);
const RdfXmlCodec kRdfXml;
const TrixCodec kTrix;
const HexTuplesCodec kHexTuples;
const JsonLdCodec kJsonLd;
const YamlLdCodec kYamlLd;

}  // namespace

const RdfCodec& codec_for_syntax(RdfSyntax syntax) {
  switch (syntax_row(syntax).syntax) {
    case RdfSyntax::Turtle:
      return kTurtle;
    case RdfSyntax::TriG:
      return kTrig;
    case RdfSyntax::NTriples:
      return kNTriples;
    case RdfSyntax::NQuads:
      return kNQuads;
    case RdfSyntax::RdfXml:
      return kRdfXml;
    case RdfSyntax::TriX:
      return kTrix;
    case RdfSyntax::HexTuples:
      return kHexTuples;
    case RdfSyntax::JsonLd:
      return kJsonLd;
    case RdfSyntax::YamlLd:
      return kYamlLd;
  }
  return kYamlLd;
}

[[nodiscard]] DatasetResult line_codec_parse(RdfSyntax syntax, std::string_view text,
                                             CodecOptions& options, bool sequential) {
  std::vector<std::pair<std::string, std::string>> prefixes;
  const auto set =
      KORVAN_TRY(text_parse_document(syntax, text, options.bases, sequential, prefixes));
  return fold_parsed_statements(set);
}

[[nodiscard]] std::expected<CodecOptions, lex::RdfDiagnostic> parse_options_from_base(
    const std::optional<std::string_view>& base) {
  CodecOptions options;
  if (!base) return options;
  auto refuse = [](const iri::IriError& e) {
    return std::unexpected(
        codec_plain_error(std::string(e.code()), "invalid base IRI: " + e.message()));
  };
  auto parsed = iri::iri_parse(*base);
  if (!parsed) return refuse(parsed.error());
  auto absolute = iri::iri_require_absolute_base(std::move(*parsed));
  if (!absolute) return refuse(absolute.error());
  options.bases.push_back(
      iri::ScopedBase{std::move(*absolute), iri::BaseSource::caller_supplied()});
  return options;
}

namespace {

// The refusal of bytes that stop being UTF-8 at `index`, with the line and column of that
// byte (the text before it is UTF-8, so its characters can be counted).
lex::RdfDiagnostic utf8_error_at(std::string_view bytes, size_t index,
                                 std::optional<uint64_t> length) {
  lex::RdfDiagnostic d = utf8_error_diagnostic(index, length);
  const std::string_view before = bytes.substr(0, index);
  if (auto at = lex::line_index_locate(lex::line_index_new(before), before, index)) {
    return located(std::move(d), at->line, at->column);
  }
  return d;  // a column beyond 32 bits: the offset alone says where
}

}  // namespace

std::optional<lex::RdfDiagnostic> utf8_check(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // Runs of ASCII, the bulk of most documents, are passed over eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return utf8_error_at(bytes, i, 1);
    }
    // The valid prefix of the sequence: the second byte has its own range, the rest 80..BF.
    size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      unsigned char c = p[i + k];
      unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      if (c < l || c > h) break;
    }
    if (k == len) {
      i += len;
      continue;
    }
    if (i + k >= n) return utf8_error_at(bytes, i, std::nullopt);
    return utf8_error_at(bytes, i, k);
  }
  return std::nullopt;
}

[[nodiscard]] DatasetResult native_codecs_parse_bytes(std::string_view bytes,
                                                      std::string_view media_type,
                                                      const std::optional<std::string_view>& base) {
  const RdfSyntax syntax = KORVAN_TRY(media_type_lookup(media_type));
  CodecOptions options = KORVAN_TRY(parse_options_from_base(base));
  if (auto bad = utf8_check(bytes)) return std::unexpected(std::move(*bad));
  return codec_for_syntax(syntax).parse(bytes, options, false);
}

[[nodiscard]] std::expected<ParsedDocument, std::unique_ptr<ParseFailure>> parse_bytes_with_context(
    std::string_view bytes, std::string_view media_type,
    const std::optional<std::string_view>& base) {
  auto fail = [&](lex::RdfDiagnostic d) {
    auto failure = std::make_unique<ParseFailure>();
    failure->diagnostic = std::move(d);
    if (auto options = parse_options_from_base(base); options && !options->bases.empty()) {
      failure->base = options->bases.back().iri;
    }
    return std::unexpected(std::move(failure));
  };
  auto syntax = media_type_lookup(media_type);
  if (!syntax) return fail(std::move(syntax.error()));
  ParsedDocument doc;
  CodecOptions options;
  if (*syntax == RdfSyntax::RdfXml) {
    if (auto bad = utf8_check(bytes)) return fail(std::move(*bad));
    auto opts = parse_options_from_base(base);
    if (!opts) return fail(std::move(opts.error()));
    options = std::move(*opts);
    auto dataset = parse_rdfxml(bytes, options.bases, &doc.prefixes);
    if (!dataset) return fail(std::move(dataset.error()));
    doc.dataset = std::move(*dataset);
  } else if (syntax_row(*syntax).turtle_family) {
    if (auto bad = utf8_check(bytes)) return fail(std::move(*bad));
    auto opts = parse_options_from_base(base);
    if (!opts) return fail(std::move(opts.error()));
    options = std::move(*opts);
    auto set = text_parse_document(*syntax, bytes, options.bases, false, doc.prefixes);
    if (!set) return fail(std::move(set.error()));
    auto dataset = fold_parsed_statements(*set);
    if (!dataset) return fail(std::move(dataset.error()));
    doc.dataset = std::move(*dataset);
  } else {
    auto opts = parse_options_from_base(base);
    if (!opts) return fail(std::move(opts.error()));
    options = std::move(*opts);
    if (auto bad = utf8_check(bytes)) return fail(std::move(*bad));
    auto dataset = codec_for_syntax(*syntax).parse(bytes, options, false);
    if (!dataset) return fail(std::move(dataset.error()));
    doc.dataset = std::move(*dataset);
    doc.prefixes.clear();
  }
  if (!options.bases.empty()) doc.base = options.bases.back().iri;
  return doc;
}

[[nodiscard]] std::expected<ParsedDocument, lex::RdfDiagnostic> parse_bytes_with_context_or_error(
    std::string_view bytes, std::string_view media_type,
    const std::optional<std::string_view>& base) {
  auto r = parse_bytes_with_context(bytes, media_type, base);
  if (!r) return std::unexpected(std::move(r.error()->diagnostic));
  return std::move(*r);
}

}  // namespace korvan::rdf
