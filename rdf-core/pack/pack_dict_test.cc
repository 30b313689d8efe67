#include "rdf-core/pack/pack_dict.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rdf-core/pack/internal/bytes.h"
#include "rdf-core/pack/succinct.h"

namespace korvan::rdf_core {
namespace {

using Bytes = std::vector<uint8_t>;
using pack_internal::put_u64;
using pack_internal::put_varint;

constexpr std::string_view kXsdString = "http://www.w3.org/2001/XMLSchema#string";
constexpr std::string_view kLangString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";
constexpr std::string_view kDirLangString =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#dirLangString";

void put_string(Bytes& out, std::string_view text) {
  put_varint(out, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

Bytes iri(std::string_view text) {
  Bytes out{0};
  put_string(out, text);
  return out;
}
Bytes blank(std::string_view label, uint64_t scope = 0) {
  Bytes out{1};
  put_string(out, label);
  put_varint(out, scope);
  return out;
}
Bytes literal(std::string_view lexical, uint64_t datatype,
              std::optional<std::string_view> language = std::nullopt, uint8_t direction = 0) {
  Bytes out{2};
  put_string(out, lexical);
  put_varint(out, datatype);
  out.push_back(language ? 1 : 0);
  if (language) put_string(out, *language);
  out.push_back(direction);
  return out;
}
Bytes triple(uint64_t s, uint64_t p, uint64_t o) {
  Bytes out{3};
  put_varint(out, s);
  put_varint(out, p);
  put_varint(out, o);
  return out;
}

// A dictionary section of `records` written as a writer does: buckets of eight, front-coded.
Bytes section(const std::vector<Bytes>& records, std::optional<uint64_t> n_buckets = std::nullopt) {
  Bytes area;
  std::vector<uint64_t> offsets;
  for (size_t i = 0; i < records.size(); ++i) {
    if (i % 8 == 0) {
      offsets.push_back(area.size());
      area.insert(area.end(), records[i].begin(), records[i].end());
      continue;
    }
    const Bytes& prev = records[i - 1];
    size_t shared = 0;
    while (shared < prev.size() && shared < records[i].size() &&
           prev[shared] == records[i][shared]) {
      ++shared;
    }
    put_varint(area, shared);
    put_varint(area, records[i].size() - shared);
    area.insert(area.end(), records[i].begin() + shared, records[i].end());
  }
  if (n_buckets) offsets.resize(*n_buckets, 0);
  Bytes out{1};
  put_u64(out, records.size());
  put_u64(out, offsets.size());
  IntVector::from_values(offsets).append_bytes(out);
  out.insert(out.end(), area.begin(), area.end());
  return out;
}

PackDict read(const Bytes& bytes) {
  auto dict = pack_dict_section_parse(bytes);
  EXPECT_TRUE(dict.has_value()) << (dict ? "" : pack_dict_error_display(dict.error()));
  return dict ? std::move(*dict) : PackDict();
}

TEST(PackDict, EmptySectionAndShortInput) {
  const Bytes empty = section({});
  EXPECT_EQ(empty.size(), 29u);
  const PackDict dict = read(empty);
  EXPECT_EQ(dict.term_count(), 0u);
  EXPECT_FALSE(pack_dict_lookup(dict, RdfTerm::iri("http://e/a")).has_value());
  EXPECT_EQ(pack_dict_section_parse(Bytes{}).error(), PackDictError::truncated(1, 0));
  EXPECT_EQ(pack_dict_section_parse(Bytes{1}).error(), PackDictError::truncated(8, 0));
}

TEST(PackDict, EveryKindLooksUpAndMaterializesBothWays) {
  // Ids: 1-4 IRIs, 5-8 literals, 9-10 blank nodes, 11-12 triple terms (11 nests 12).
  const std::vector<Bytes> records = {
      iri("http://e/a"),        iri("http://e/ab"),       iri(kDirLangString), iri(kXsdString),
      literal("b", 3, "en", 1), literal("b", 3, "en", 2), literal("", 4),      literal("x\ny", 4),
      blank("b0", 0),           blank("b0", 4294967295),  triple(1, 2, 12),    triple(9, 1, 7),
  };
  const PackDict dict = read(section(records));
  ASSERT_EQ(dict.term_count(), 12u);
  const RdfTerm inner = RdfTerm::triple(RdfTerm::blank("b0"), RdfTerm::iri("http://e/a"),
                                        RdfTerm::literal("", std::string(kXsdString)));
  const std::vector<RdfTerm> terms = {
      RdfTerm::iri("http://e/a"),
      RdfTerm::iri("http://e/ab"),
      RdfTerm::iri(std::string(kDirLangString)),
      RdfTerm::iri(std::string(kXsdString)),
      RdfTerm::literal("b", std::string(kDirLangString), "en", BaseDirection::Ltr),
      RdfTerm::literal("b", std::string(kDirLangString), "en", BaseDirection::Rtl),
      RdfTerm::literal("", std::string(kXsdString)),
      RdfTerm::literal("x\ny", std::string(kXsdString)),
      RdfTerm::blank("b0", 0),
      RdfTerm::blank("b0", 4294967295u),
      RdfTerm::triple(RdfTerm::iri("http://e/a"), RdfTerm::iri("http://e/ab"), inner),
      inner,
  };
  for (uint64_t id = 1; id <= terms.size(); ++id) {
    EXPECT_EQ(pack_dict_materialize(dict, id), terms[id - 1]) << id;
    EXPECT_EQ(pack_dict_lookup(dict, terms[id - 1]), id);
  }
  for (const RdfTerm& absent : {RdfTerm::iri("http://e/"), RdfTerm::blank("b0", 1),
                                RdfTerm::literal("b", std::string(kLangString), "en"),
                                RdfTerm::triple(RdfTerm::blank("b0"), RdfTerm::iri("http://e/a"),
                                                RdfTerm::iri("http://e/a"))}) {
    EXPECT_FALSE(pack_dict_lookup(dict, absent).has_value());
  }
}

Bytes with_byte(Bytes bytes, size_t at, uint8_t value) {
  bytes[at] = value;
  return bytes;
}

// A chain of `depth` triple terms, each the object of the next.
std::vector<Bytes> chain(uint64_t depth) {
  std::vector<Bytes> records = {iri("http://e/a")};
  records.push_back(triple(1, 1, 1));
  for (uint64_t d = 2; d <= depth; ++d) records.push_back(triple(1, 1, d));
  return records;
}

TEST(PackDict, RefusesEveryMalformedSection) {
  const PackDictError relative_empty =
      PackDictError::iri_record("", iri::IriError::relative_no_base(""));
  const PackDictError relative_text =
      PackDictError::iri_record("e/a", iri::IriError::relative_no_base("e/a"));
  // A two-record section whose second record is front-coded with P = 0, S = bytes.
  auto front_coded = [](const Bytes& first, const Bytes& second_stored) {
    Bytes out{1};
    put_u64(out, 2);
    put_u64(out, 1);
    IntVector::from_values(std::vector<uint64_t>{0}).append_bytes(out);
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second_stored.begin(), second_stored.end());
    return out;
  };
  Bytes garbage = {0, 3};  // P = 0, S = 3: an IRI "x" record plus one byte
  garbage.insert(garbage.end(), {0, 1, 'x'});
  garbage[1] = 4;
  garbage.push_back('!');
  const Bytes shared_too_long = {40, 0};
  struct Case {
    const char* name;
    Bytes bytes;
    PackDictError error;
  };
  const Case cases[] = {
      {"version", with_byte(section({}), 0, 2),
       PackDictError::malformed("dict: unsupported format version")},
      {"tag", section({Bytes{4}}), PackDictError::malformed("dict: unknown term tag")},
      {"utf8", section({iri("http://e/\xFF")}),
       PackDictError::malformed("dict: string is not valid utf-8")},
      {"string past end", section({Bytes{0, 9, 'a'}}), PackDictError::truncated(11, 3)},
      {"scope", section({blank("b", uint64_t{1} << 32)}),
       PackDictError::malformed("dict: blank scope exceeds u32")},
      {"flag", section({iri(kXsdString), with_byte(literal("a", 1), 4, 2)}),
       PackDictError::malformed("dict: bad literal language flag")},
      {"direction", section({iri(kXsdString), with_byte(literal("a", 1), 5, 3)}),
       PackDictError::malformed("dict: bad literal direction byte")},
      {"empty iri", section({iri("")}), relative_empty},
      {"relative iri", section({iri("e/a")}), relative_text},
      {"datatype range", section({iri(kXsdString), literal("a", 3)}),
       PackDictError::malformed("dict: literal datatype id out of range")},
      {"datatype kind", section({iri(kXsdString), literal("a", 1), literal("b", 2)}),
       PackDictError::malformed("dict: literal datatype id does not reference an IRI")},
      {"upper case", section({iri(kLangString), literal("a", 1, "en-US")}),
       PackDictError::malformed("dict: language tag is not lowercase")},
      {"direction without language", section({iri(kXsdString), literal("a", 1, std::nullopt, 1)}),
       PackDictError::malformed("a base direction requires a language tag")},
      {"triple range", section({iri("http://e/a"), triple(1, 1, 3)}),
       PackDictError::malformed("dict: triple component id out of range")},
      {"cycle", section({iri("http://e/a"), triple(1, 1, 2)}),
       PackDictError::malformed("dict: cyclic triple-term reference")},
      {"too deep", section(chain(129)),
       PackDictError::malformed("dict: triple-term nesting exceeds the depth ceiling")},
      {"order", section({iri("http://e/b"), iri("http://e/a")}),
       PackDictError::malformed("dict: entries are not in strict canonical term order")},
      {"repeat", section({iri("http://e/a"), iri("http://e/a")}),
       PackDictError::malformed("dict: entries are not in strict canonical term order")},
      {"direction order",
       section({iri(kDirLangString), literal("b", 1, "en", 2), literal("b", 1, "en", 1)}),
       PackDictError::malformed("dict: entries are not in strict canonical term order")},
      {"trailing garbage", front_coded(iri("http://e/a"), garbage),
       PackDictError::malformed("dict: front-coded record has trailing garbage")},
      {"shared prefix", front_coded(iri("http://e/a"), shared_too_long),
       PackDictError::malformed("dict: front-coded shared-prefix length exceeds previous record")},
      {"too few buckets", section(std::vector<Bytes>(9, iri("http://e/a")), 1),
       PackDictError::malformed("dict: decoded term count disagrees with the header")},
      {"bucket count", with_byte(section({iri("http://e/a")}), 9, 2),
       PackDictError::malformed("dict: bucket offset count disagrees with section header")},
  };
  for (const Case& c : cases) {
    const auto got = pack_dict_section_parse(c.bytes);
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name << ": " << pack_dict_error_display(got.error());
  }
}

TEST(PackDict, LenientWhereTheFormatAllowsIt) {
  // 128 nested triple terms read; buckets beyond the term count are never looked at.
  EXPECT_EQ(read(section(chain(128))).term_count(), 129u);
  EXPECT_EQ(read(section({iri("http://e/a")}, 3)).term_count(), 1u);
  EXPECT_EQ(read(section({iri(kLangString), literal("a", 1, "en-us")})).term_count(), 2u);
  // A bucket offset equal to the records area's length fails as a record cut at its tag.
  const Bytes record = iri("http://e/a");
  Bytes at_end{1};
  put_u64(at_end, 1);
  put_u64(at_end, 1);
  IntVector::from_values(std::vector<uint64_t>{record.size()}).append_bytes(at_end);
  at_end.insert(at_end.end(), record.begin(), record.end());
  const auto got = pack_dict_section_parse(at_end);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), PackDictError::truncated(1, 0));
}

// A forged header cannot make the reader allocate beyond what the bytes can hold.
TEST(PackDict, ForgedCountsAreRefusedBeforeAnyAllocation) {
  Bytes forged{1};
  put_u64(forged, uint64_t{1} << 40);
  put_u64(forged, uint64_t{1} << 37);
  put_u64(forged, uint64_t{1} << 37);  // offsets vector: that many zeros of width 0
  pack_internal::put_u32(forged, 0);
  const Bytes record = iri("http://e/a");
  forged.insert(forged.end(), record.begin(), record.end());
  const auto got = pack_dict_section_parse(forged);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(),
            PackDictError::malformed("dict: term count exceeds what the records area can hold"));
}

}  // namespace
}  // namespace korvan::rdf_core
