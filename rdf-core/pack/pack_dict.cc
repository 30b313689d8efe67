#include "rdf-core/pack/pack_dict.h"

#include <algorithm>
#include <compare>

#include "base/internal_failure.h"
#include "base/try.h"
#include "iri/literal_shape.h"
#include "iri/parsed_iri.h"
#include "lex/text/text_format.h"
#include "lex/text/utf8.h"
#include "lex/walk.h"
#include "rdf-core/pack/internal/bytes.h"
#include "rdf-core/pack/succinct.h"
#include "rdf-core/terms/term_fold.h"
#include "rdf-core/terms/internal/text_order.h"
#include "rdf-core/terms/term_ops.h"

namespace korvan::rdf_core {

struct PackDictAccess {
  static std::string& arena(PackDict& d) { return d.arena_; }
  static std::vector<PackDictEntry>& entries(PackDict& d) { return d.entries_; }
  static bool& holds_triple_term(PackDict& d) { return d.holds_triple_term_; }
};

namespace {

using internal::compare_text;
using internal::kind_rank;
using pack_internal::load_u64;

PackDictError malformed(std::string_view message) { return PackDictError::malformed(message); }

[[nodiscard]] std::expected<uint64_t, PackDictError> varint(std::span<const uint8_t> bytes,
                                                            size_t& cursor) {
  return KORVAN_TRY_MAP(read_varint(bytes, cursor), PackDictError::from);
}

// A length-prefixed UTF-8 string at `cursor`.
[[nodiscard]] std::expected<std::string_view, PackDictError> read_string(
    std::span<const uint8_t> bytes, size_t& cursor) {
  const uint64_t length = KORVAN_TRY(varint(bytes, cursor));
  if (length > bytes.size() || cursor > bytes.size() - length) {
    const uint64_t end = cursor + length < cursor ? UINT64_MAX : cursor + length;
    return std::unexpected(PackDictError::truncated(end, bytes.size()));
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + cursor, length);
  cursor += length;
  if (!lex::utf8_is_valid(text))
    return std::unexpected(malformed("dict: string is not valid utf-8"));
  return text;
}

[[nodiscard]] std::expected<uint8_t, PackDictError> read_byte(std::span<const uint8_t> bytes,
                                                              size_t& cursor) {
  if (cursor >= bytes.size())
    return std::unexpected(PackDictError::truncated(cursor + 1, bytes.size()));
  return bytes[cursor++];
}

[[nodiscard]] std::expected<PackSpan, PackDictError> append_string(std::string& arena,
                                                                   std::string_view text) {
  if (arena.size() > kU32Max)
    return std::unexpected(malformed("dict: term arena exceeds u32::MAX bytes"));
  if (text.size() > kU32Max)
    return std::unexpected(malformed("dict: term string exceeds u32::MAX bytes"));
  if (arena.size() + text.size() > kU32Max) {
    return std::unexpected(malformed("dict: term arena exceeds u32::MAX bytes"));
  }
  const PackSpan span{static_cast<uint32_t>(arena.size()), static_cast<uint32_t>(text.size())};
  arena.append(text);
  return span;
}

std::optional<iri::BaseDirection> shape_direction(uint8_t byte) {
  if (byte == 1) return iri::BaseDirection::kLtr;
  if (byte == 2) return iri::BaseDirection::kRtl;
  return std::nullopt;
}

// The canonical order of two entries of one dictionary, ids compared numerically.
std::strong_ordering entry_cmp(const PackDict& dict, const PackDictEntry& a,
                               const PackDictEntry& b) {
  if (a.kind != b.kind) return kind_rank(a.kind) <=> kind_rank(b.kind);
  switch (a.kind) {
    case TermKind::Iri:
      return compare_text(dict.text(a.text), dict.text(b.text));
    case TermKind::Literal:
      if (auto c = a.datatype <=> b.datatype; c != 0) return c;
      if (a.has_language != b.has_language) return a.has_language <=> b.has_language;
      if (a.has_language) {
        if (auto c = compare_text(dict.text(a.language), dict.text(b.language)); c != 0) return c;
      }
      if (auto c = compare_text(dict.text(a.text), dict.text(b.text)); c != 0) return c;
      return a.direction <=> b.direction;
    case TermKind::Blank:
      if (auto c = compare_text(dict.text(a.text), dict.text(b.text)); c != 0) return c;
      return a.scope <=> b.scope;
    case TermKind::Triple:
      break;
  }
  if (auto c = a.s <=> b.s; c != 0) return c;
  if (auto c = a.p <=> b.p; c != 0) return c;
  return a.o <=> b.o;
}

[[nodiscard]] std::expected<void, PackDictError> check_entries(const PackDict& dict) {
  const uint64_t n = dict.term_count();
  for (uint64_t id = 1; id <= n; ++id) {
    const PackDictEntry& e = dict.entry(id);
    if (e.kind == TermKind::Literal) {
      if (e.datatype == 0 || e.datatype > n) {
        return std::unexpected(malformed("dict: literal datatype id out of range"));
      }
      const PackDictEntry& datatype = dict.entry(e.datatype);
      if (datatype.kind != TermKind::Iri) {
        return std::unexpected(malformed("dict: literal datatype id does not reference an IRI"));
      }
      std::optional<std::string_view> language;
      if (e.has_language) language = dict.text(e.language);
      if (auto message = iri::literal_shape_message(dict.text(datatype.text), language,
                                                    shape_direction(e.direction))) {
        return std::unexpected(malformed(*message));
      }
      if (language && std::ranges::any_of(*language, [](char c) { return c >= 'A' && c <= 'Z'; })) {
        return std::unexpected(malformed("dict: language tag is not lowercase"));
      }
    } else if (e.kind == TermKind::Triple) {
      for (uint64_t part : {e.s, e.p, e.o}) {
        if (part == 0 || part > n) {
          return std::unexpected(malformed("dict: triple component id out of range"));
        }
      }
    }
  }
  return {};
}

// Depth of every triple term, on explicit stacks: cycles and nesting beyond the ceiling fail.
[[nodiscard]] std::expected<void, PackDictError> check_nesting(const PackDict& dict) {
  const uint64_t n = dict.term_count();
  struct Memo {
    bool done = false;
    bool on_path = false;
    uint32_t depth = 0;
  };
  std::vector<Memo> memo(n + 1);
  struct Frame {
    uint64_t id;
    uint32_t budget;
    bool exit;
  };
  std::vector<Frame> work;
  std::vector<uint32_t> depths;
  const PackDictError too_deep = malformed("dict: triple-term nesting exceeds the depth ceiling");
  for (uint64_t root = 1; root <= n; ++root) {
    if (memo[root].done) continue;
    work.push_back({root, kPackTripleDepthCeiling, false});
    while (!work.empty()) {
      const Frame frame = work.back();
      work.pop_back();
      Memo& m = memo[frame.id];
      const PackDictEntry& e = dict.entry(frame.id);
      if (frame.exit) {
        if (depths.size() < 3) base::throw_internal_failure("a triple's subject is searched");
        const uint32_t depth = 1 + std::max({depths[depths.size() - 1], depths[depths.size() - 2],
                                             depths[depths.size() - 3]});
        depths.resize(depths.size() - 3);
        if (depth > kPackTripleDepthCeiling) return std::unexpected(too_deep);
        m.done = true;
        m.on_path = false;
        m.depth = depth;
        depths.push_back(depth);
        continue;
      }
      if (m.done) {
        depths.push_back(m.depth);
        continue;
      }
      if (e.kind != TermKind::Triple) {
        m.done = true;
        depths.push_back(0);
        continue;
      }
      if (m.on_path) return std::unexpected(malformed("dict: cyclic triple-term reference"));
      if (frame.budget == 0) return std::unexpected(too_deep);
      m.on_path = true;
      work.push_back({frame.id, frame.budget, true});
      work.push_back({e.o, frame.budget - 1, false});
      work.push_back({e.p, frame.budget - 1, false});
      work.push_back({e.s, frame.budget - 1, false});
    }
    if (depths.empty())
      base::throw_internal_failure("the root entry's depth is the last one recorded");
    depths.clear();
  }
  return {};
}

[[nodiscard]] std::expected<void, PackDictError> check_order(const PackDict& dict) {
  for (uint64_t id = 1; id < dict.term_count(); ++id) {
    if (entry_cmp(dict, dict.entry(id), dict.entry(id + 1)) != std::strong_ordering::less) {
      return std::unexpected(malformed("dict: entries are not in strict canonical term order"));
    }
  }
  return {};
}

}  // namespace

const PackDictEntry& PackDict::entry(uint64_t id) const {
  if (id == 0) base::throw_internal_failure("PackDict: id 0 is never a valid unified id");
  if (id > entries_.size()) {
    base::throw_internal_failure(lex::str_cat("index out of bounds: the len is ", entries_.size(),
                                              " but the index is ", id - 1));
  }
  return entries_[id - 1];
}

[[nodiscard]] std::expected<std::pair<PackDictRecord, size_t>, PackDictError> pack_dict_read_record(
    std::span<const uint8_t> bytes) {
  if (bytes.empty()) return std::unexpected(PackDictError::truncated(1, 0));
  const uint8_t tag = bytes[0];
  if (tag > 3) return std::unexpected(malformed("dict: unknown term tag"));
  PackDictRecord record;
  record.kind = static_cast<TermKind>(tag);
  size_t cursor = 1;
  switch (record.kind) {
    case TermKind::Iri:
      record.text = KORVAN_TRY(read_string(bytes, cursor));
      break;
    case TermKind::Blank:
      record.text = KORVAN_TRY(read_string(bytes, cursor));
      record.scope = KORVAN_TRY(varint(bytes, cursor));
      if (record.scope > kU32Max)
        return std::unexpected(malformed("dict: blank scope exceeds u32"));
      break;
    case TermKind::Literal: {
      record.text = KORVAN_TRY(read_string(bytes, cursor));
      record.datatype = KORVAN_TRY(varint(bytes, cursor));
      const uint8_t flag = KORVAN_TRY(read_byte(bytes, cursor));
      if (flag > 1) return std::unexpected(malformed("dict: bad literal language flag"));
      if (flag == 1) record.language = KORVAN_TRY(read_string(bytes, cursor));
      record.direction = KORVAN_TRY(read_byte(bytes, cursor));
      if (record.direction > 2)
        return std::unexpected(malformed("dict: bad literal direction byte"));
      break;
    }
    case TermKind::Triple:
      record.s = KORVAN_TRY(varint(bytes, cursor));
      record.p = KORVAN_TRY(varint(bytes, cursor));
      record.o = KORVAN_TRY(varint(bytes, cursor));
      break;
  }
  return std::pair{record, cursor};
}

[[nodiscard]] std::expected<void, PackDictError> pack_dict_admit(PackDict& dict,
                                                                 const PackDictRecord& record) {
  std::string& arena = PackDictAccess::arena(dict);
  PackDictEntry entry;
  entry.kind = record.kind;
  switch (record.kind) {
    case TermKind::Iri: {
      if (record.text.empty()) {
        return std::unexpected(PackDictError::iri_record(
            std::string(record.text), iri::IriError::relative_no_base(record.text)));
      }
      std::expected<iri::IriPositions, iri::IriError> parsed =
          iri::iri_parse_components(record.text);
      if (!parsed) {
        return std::unexpected(PackDictError::iri_record(std::string(record.text), parsed.error()));
      }
      if (!parsed->scheme) {
        return std::unexpected(PackDictError::iri_record(
            std::string(record.text), iri::IriError::relative_no_base(record.text)));
      }
      entry.text = KORVAN_TRY(append_string(arena, record.text));
      break;
    }
    case TermKind::Blank:
      entry.text = KORVAN_TRY(append_string(arena, record.text));
      entry.scope = static_cast<uint32_t>(record.scope);
      break;
    case TermKind::Literal:
      entry.text = KORVAN_TRY(append_string(arena, record.text));
      if (record.language) {
        entry.has_language = true;
        entry.language = KORVAN_TRY(append_string(arena, *record.language));
      }
      entry.datatype = record.datatype;
      entry.direction = record.direction;
      break;
    case TermKind::Triple:
      entry.s = record.s;
      entry.p = record.p;
      entry.o = record.o;
      PackDictAccess::holds_triple_term(dict) = true;
      break;
  }
  PackDictAccess::entries(dict).push_back(entry);
  return {};
}

[[nodiscard]] std::expected<PackDict, PackDictError> pack_dict_section_parse(
    std::span<const uint8_t> section) {
  if (section.empty()) return std::unexpected(PackDictError::truncated(1, 0));
  if (section[0] != 1) return std::unexpected(malformed("dict: unsupported format version"));
  const std::span<const uint8_t> body = section.subspan(1);
  if (body.size() < 8) return std::unexpected(PackDictError::truncated(8, body.size()));
  return pack_dict_body_parse(body, load_u64(body.data()));
}

[[nodiscard]] std::expected<PackDict, PackDictError> pack_dict_body_parse(
    std::span<const uint8_t> body, uint64_t expected_terms) {
  if (body.size() < 8) return std::unexpected(PackDictError::truncated(8, body.size()));
  if (body.size() < 16) return std::unexpected(PackDictError::truncated(16, body.size()));
  const uint64_t n_terms = load_u64(body.data());
  const uint64_t n_buckets = load_u64(body.data() + 8);
  const IntVectorRef offsets =
      KORVAN_TRY_MAP(IntVectorRef::from_bytes(body.subspan(16)), PackDictError::from);
  if (offsets.count() != n_buckets) {
    return std::unexpected(malformed("dict: bucket offset count disagrees with section header"));
  }
  const std::span<const uint8_t> area = body.subspan(16 + offsets.byte_size());
  const uint64_t area_size = area.size();
  // Every record a writer produces takes at least two bytes of the area, and a bucket's strings
  // at most eight times its bytes: a header or offsets that promise more would only make the
  // reader allocate for records that cannot be there.
  if (n_terms > area_size) {
    return std::unexpected(malformed("dict: term count exceeds what the records area can hold"));
  }
  const uint64_t arena_bound = 8 * area_size;

  PackDict dict;
  PackDictAccess::entries(dict).reserve(std::min(n_terms, area_size));
  PackDictAccess::arena(dict).reserve(area_size);
  std::vector<uint8_t> previous;
  std::vector<uint8_t> current;
  uint64_t decoded = 0;
  for (uint64_t k = 0; k < n_buckets && decoded != n_terms; ++k) {
    const uint64_t records = std::min<uint64_t>(n_terms - decoded, 8);
    decoded += records;
    const uint64_t start = offsets.get(k);
    if (start > area_size) return std::unexpected(malformed("dict: bucket offset out of range"));
    const auto [first, first_length] = KORVAN_TRY(pack_dict_read_record(area.subspan(start)));
    KORVAN_TRY(pack_dict_admit(dict, first));
    previous.assign(area.begin() + start, area.begin() + start + first_length);
    size_t cursor = start + first_length;
    for (uint64_t r = 1; r < records; ++r) {
      const uint64_t shared = KORVAN_TRY(varint(area, cursor));
      const uint64_t suffix = KORVAN_TRY(varint(area, cursor));
      if (suffix > area_size || cursor > area_size - suffix) {
        const uint64_t end = cursor + suffix < cursor ? UINT64_MAX : cursor + suffix;
        return std::unexpected(PackDictError::truncated(end, area_size));
      }
      if (shared > previous.size()) {
        return std::unexpected(
            malformed("dict: front-coded shared-prefix length exceeds previous record"));
      }
      current.assign(previous.begin(), previous.begin() + shared);
      current.insert(current.end(), area.begin() + cursor, area.begin() + cursor + suffix);
      cursor += suffix;
      const auto [record, length] = KORVAN_TRY(pack_dict_read_record(current));
      if (length != current.size()) {
        return std::unexpected(malformed("dict: front-coded record has trailing garbage"));
      }
      KORVAN_TRY(pack_dict_admit(dict, record));
      std::swap(previous, current);
    }
    if (PackDictAccess::arena(dict).size() > arena_bound) {
      return std::unexpected(malformed("dict: term strings exceed what the records area can hold"));
    }
  }
  if (decoded != expected_terms || PackDictAccess::entries(dict).size() != expected_terms) {
    return std::unexpected(malformed("dict: decoded term count disagrees with the header"));
  }
  PackDictAccess::arena(dict).shrink_to_fit();
  KORVAN_TRY(check_entries(dict));
  if (dict.holds_triple_term()) KORVAN_TRY(check_nesting(dict));
  KORVAN_TRY(check_order(dict));
  return dict;
}

namespace {

std::strong_ordering compare_language(std::optional<std::string_view> a,
                                      const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return a.has_value() <=> b.has_value();
  if (!a) return std::strong_ordering::equal;
  return compare_text(*a, *b);
}

std::optional<BaseDirection> entry_direction(uint8_t byte) {
  if (byte == 1) return BaseDirection::Ltr;
  if (byte == 2) return BaseDirection::Rtl;
  return std::nullopt;
}

// The canonical order of entry `id` and `term`, leaves compared in place.
std::strong_ordering entry_cmp_term(const PackDict& dict, uint64_t id, const RdfTerm& term) {
  const PackDictEntry& e = dict.entry(id);
  if (e.kind != term.kind()) return kind_rank(e.kind) <=> kind_rank(term.kind());
  switch (e.kind) {
    case TermKind::Iri:
      return compare_text(dict.text(e.text), term.as_iri().text);
    case TermKind::Blank:
      if (auto c = compare_text(dict.text(e.text), term.as_blank().label); c != 0) return c;
      return e.scope <=> term.as_blank().scope;
    case TermKind::Literal: {
      const RdfLiteral& l = term.as_literal();
      if (auto c = compare_text(dict.text(dict.entry(e.datatype).text), l.datatype); c != 0) {
        return c;
      }
      std::optional<std::string_view> language;
      if (e.has_language) language = dict.text(e.language);
      if (auto c = compare_language(language, l.language); c != 0) return c;
      if (auto c = compare_text(dict.text(e.text), l.lexical_form); c != 0) return c;
      return entry_direction(e.direction) <=> l.direction;
    }
    case TermKind::Triple:
      break;
  }
  return rdf_term_cmp(pack_dict_materialize(dict, id), term);
}

}  // namespace

std::optional<uint64_t> pack_dict_lookup(const PackDict& dict, const RdfTerm& term) {
  uint64_t lo = 0;
  uint64_t hi = dict.term_count();
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    const std::strong_ordering c = entry_cmp_term(dict, mid + 1, term);
    if (c == std::strong_ordering::equal) return mid + 1;
    if (c == std::strong_ordering::greater) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return std::nullopt;
}

RdfTerm pack_dict_materialize(const PackDict& dict, uint64_t id) {
  auto enter = [&](uint64_t at) -> FoldEnter<uint64_t, RdfTerm> {
    const PackDictEntry& e = dict.entry(at);
    switch (e.kind) {
      case TermKind::Iri:
        return FoldEnter<uint64_t, RdfTerm>::leaf(RdfTerm::iri(std::string(dict.text(e.text))));
      case TermKind::Blank:
        return FoldEnter<uint64_t, RdfTerm>::leaf(
            RdfTerm::blank(std::string(dict.text(e.text)), e.scope));
      case TermKind::Literal: {
        const PackDictEntry& datatype = dict.entry(e.datatype);
        if (datatype.kind != TermKind::Iri) {
          base::throw_internal_failure(
              "internal error: entered unreachable code: dict: a literal's datatype entry must "
              "be an IRI");
        }
        std::optional<std::string> language;
        if (e.has_language) language = std::string(dict.text(e.language));
        return FoldEnter<uint64_t, RdfTerm>::leaf(
            RdfTerm::literal(std::string(dict.text(e.text)), std::string(dict.text(datatype.text)),
                             std::move(language), entry_direction(e.direction)));
      }
      case TermKind::Triple:
        break;
    }
    return FoldEnter<uint64_t, RdfTerm>::descend(e.s, e.p, e.o);
  };
  auto assemble = [](uint64_t, RdfTerm s, RdfTerm p,
                     RdfTerm o) -> std::expected<RdfTerm, NeverStops> {
    return RdfTerm::triple(std::move(s), std::move(p), std::move(o));
  };
  return term_fold_total<uint64_t, RdfTerm>(id, enter, assemble);
}

}  // namespace korvan::rdf_core
